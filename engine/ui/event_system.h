#pragma once
// Event system of the interface toolkit: pointer records, handler kinds, event execution on
// objects, raycasts against graphics, the current selection, and the stand-in input module that
// turns injected pointer events (press, move, release, scroll) into handler calls.
//
// Contract (main thread only):
//  1. EventSystem::current() is the most recently enabled EventSystem component (null if none).
//  2. Handlers run on components that are enabled and on active objects; Execute calls every such
//     component of the kind on one object and answers whether any ran.
//  3. RaycastAll answers hits topmost first: higher canvas sorting order first, then later in the
//     hierarchy (drawn on top) first.
//  4. Injected pointer events (PointerDown, ...) are processed at once, inside the injecting call;
//     queued ones (QueuePointer) at one defined point of the frame: the current event system's
//     Update, in the order queued, before the hover re-check. Both follow mouse rules:
//     the hover (enter/exit) follows the pointer, a click needs press and release on the same
//     handler, a drag starts once the pointer moved more than pixelDragThreshold from the press.
//     Handlers may destroy objects: records keep weak handles.
//  5. Each frame the selected object gets the update-selected notice (text fields drain the
//     frame's key events there, key_event.h). When it does not use the notice, the frame's key
//     presses are routed to it: Return and keypad Enter as submit, Escape as cancel, the arrows
//     as moves.
//  6. Once a frame (in the current event system's Update) the hover of every pointer seen so far is
//     re-checked at its last position, so content that moves, appears or goes under a still
//     pointer gets its exit and enter calls.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

class Camera;
class EventSystem;
class Graphic;

enum class InputButton { Left = 0, Right = 1, Middle = 2 };

struct RaycastResult {
    Ref<GameObject> gameObject;
    Graphic* graphic = nullptr;
    float distance = 0.0f;
    int depth = 0;  // rank from the top (0 = topmost)
    int sortingOrder = 0;
    Vector2 screenPosition;
    Vector3 worldPosition;
    bool isValid() const { return static_cast<bool>(gameObject); }
};

class BaseEventData {
  public:
    virtual ~BaseEventData() = default;
    bool used() const { return used_; }
    void Use() { used_ = true; }
    void Reset() { used_ = false; }
    GameObject* selectedObject() const;

  private:
    bool used_ = false;
};

class PointerEventData : public BaseEventData {
  public:
    int pointerId = 0;
    InputButton button = InputButton::Left;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    Vector2 scrollDelta;
    Camera* pressEventCamera = nullptr;
    Camera* enterEventCamera = nullptr;
    Ref<GameObject> pointerEnter;
    Ref<GameObject> pointerPress;
    Ref<GameObject> lastPress;
    Ref<GameObject> rawPointerPress;
    Ref<GameObject> pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Ref<GameObject>> hovered;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    float clickTime = 0.0f;
};

enum class MoveDirection { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

// A navigation move of the selection (arrow keys).
class AxisEventData : public BaseEventData {
  public:
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

// Handler interfaces: a component implements the ones it answers.
struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
struct IDropHandler {
    virtual ~IDropHandler() = default;
    virtual void OnDrop(PointerEventData& e) = 0;
};
struct IScrollHandler {
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
struct IUpdateSelectedHandler {
    virtual ~IUpdateSelectedHandler() = default;
    virtual void OnUpdateSelected(BaseEventData& e) = 0;
};
struct ISelectHandler {
    virtual ~ISelectHandler() = default;
    virtual void OnSelect(BaseEventData& e) = 0;
};
struct IDeselectHandler {
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect(BaseEventData& e) = 0;
};
struct ISubmitHandler {
    virtual ~ISubmitHandler() = default;
    virtual void OnSubmit(BaseEventData& e) = 0;
};
struct ICancelHandler {
    virtual ~ICancelHandler() = default;
    virtual void OnCancel(BaseEventData& e) = 0;
};
struct IMoveHandler {
    virtual ~IMoveHandler() = default;
    virtual void OnMove(AxisEventData& e) = 0;
};

// Handler kinds: the type parameter of ExecuteEvents.
#define QM_EVENT_KIND(Kind, Handler, Method, Data)                                          \
    struct Kind {                                                                           \
        using HandlerType = Handler;                                                        \
        static void Call(Handler& h, BaseEventData& d) { h.Method(static_cast<Data&>(d)); } \
    };
namespace EventKind {
QM_EVENT_KIND(PointerDown, IPointerDownHandler, OnPointerDown, PointerEventData)
QM_EVENT_KIND(PointerUp, IPointerUpHandler, OnPointerUp, PointerEventData)
QM_EVENT_KIND(PointerClick, IPointerClickHandler, OnPointerClick, PointerEventData)
QM_EVENT_KIND(PointerEnter, IPointerEnterHandler, OnPointerEnter, PointerEventData)
QM_EVENT_KIND(PointerExit, IPointerExitHandler, OnPointerExit, PointerEventData)
QM_EVENT_KIND(InitializePotentialDrag, IInitializePotentialDragHandler, OnInitializePotentialDrag,
              PointerEventData)
QM_EVENT_KIND(BeginDrag, IBeginDragHandler, OnBeginDrag, PointerEventData)
QM_EVENT_KIND(Drag, IDragHandler, OnDrag, PointerEventData)
QM_EVENT_KIND(EndDrag, IEndDragHandler, OnEndDrag, PointerEventData)
QM_EVENT_KIND(Drop, IDropHandler, OnDrop, PointerEventData)
QM_EVENT_KIND(Scroll, IScrollHandler, OnScroll, PointerEventData)
QM_EVENT_KIND(UpdateSelected, IUpdateSelectedHandler, OnUpdateSelected, BaseEventData)
QM_EVENT_KIND(Select, ISelectHandler, OnSelect, BaseEventData)
QM_EVENT_KIND(Deselect, IDeselectHandler, OnDeselect, BaseEventData)
QM_EVENT_KIND(Submit, ISubmitHandler, OnSubmit, BaseEventData)
QM_EVENT_KIND(Cancel, ICancelHandler, OnCancel, BaseEventData)
QM_EVENT_KIND(Move, IMoveHandler, OnMove, AxisEventData)
}  // namespace EventKind
#undef QM_EVENT_KIND

namespace ExecuteEvents {

template <class Kind>
std::vector<typename Kind::HandlerType*> Handlers(GameObject* target) {
    std::vector<typename Kind::HandlerType*> out;
    if (!IsAlive(target) || !target->activeInHierarchy()) return out;
    for (auto& c : target->components()) {
        auto* h = c->template As<typename Kind::HandlerType>();
        if (h && c->isActiveAndEnabled()) out.push_back(h);
    }
    return out;
}

// Runs the handler kind on every answering component of target; true when one ran. A handler
// may destroy its own or other handlers (or the target) at once: every call is made through a
// handle taken before the first one, and a handler gone or disabled by then is skipped. A few
// handles fit inline, so the usual call allocates nothing.
template <class Kind>
bool Execute(GameObject* target, BaseEventData& data) {
    using H = typename Kind::HandlerType;
    if (!IsAlive(target) || !target->activeInHierarchy()) return false;
    constexpr std::size_t kInline = 4;
    Ref<Component> inlineRefs[kInline];
    std::vector<Ref<Component>> more;
    std::size_t n = 0;
    for (auto& c : target->components()) {
        if (!c->template As<H>() || !c->isActiveAndEnabled()) continue;
        if (n < kInline)
            inlineRefs[n] = Ref<Component>(c.get());
        else
            more.emplace_back(c.get());
        ++n;
    }
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = (i < kInline ? inlineRefs[i] : more[i - kInline]).get();
        if (c && c->isActiveAndEnabled()) Kind::Call(*c->template As<H>(), data);
    }
    return n > 0;
}

template <class Kind>
bool CanHandleEvent(GameObject* go) {
    if (!IsAlive(go) || !go->activeInHierarchy()) return false;
    for (auto& c : go->components())
        if (c->template As<typename Kind::HandlerType>() && c->isActiveAndEnabled()) return true;
    return false;
}

// The first object from root upwards that answers the kind.
template <class Kind>
GameObject* GetEventHandler(GameObject* root) {
    for (GameObject* go = root; IsAlive(go);) {
        if (CanHandleEvent<Kind>(go)) return go;
        Transform* p = go->transform()->parent();
        go = p ? p->gameObject() : nullptr;
    }
    return nullptr;
}

// Executes on the first object from root upwards that answers; returns it (or null, also when
// a handler destroyed it).
template <class Kind>
GameObject* ExecuteHierarchy(GameObject* root, BaseEventData& data) {
    Ref<GameObject> go = GetEventHandler<Kind>(root);
    if (go) Execute<Kind>(go.get(), data);
    return go.get();
}

// Hands a drag that the handler on `from` declines (called from its begin-drag handler) to the
// nearest drag handler above `from`: that one gets the potential-drag and begin-drag calls now,
// and the drag's further moves and its end go to it. Answers the new handler, or null when none
// is above (the drag then stays where it was).
GameObject* HandDragToParent(GameObject* from, PointerEventData& data);

}  // namespace ExecuteEvents

// What the input module offers to text fields (composition and touch support).
struct InputModuleState {
    bool touchSupported = true;
    std::u16string compositionString;
    Vector2 compositionCursorPos;
    enum class CompositionMode { Auto, On, Off } imeCompositionMode = CompositionMode::Auto;
};

class EventSystem final : public UIBehaviour {
  public:
    static EventSystem* current();

    int pixelDragThreshold = 10;
    InputModuleState input;

    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    // Sends Deselect to the old selection and Select to the new one (data may be null).
    void SetSelectedGameObject(GameObject* obj, BaseEventData* data = nullptr);
    bool alreadySelecting() const { return selecting_; }

    // Every graphic hit at the pointer's position, topmost first.
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const;

    // Injected pointer input (see the contract). Screen pixels.
    void PointerDown(Vector2 position, InputButton button = InputButton::Left, int pointerId = 0);
    void PointerMove(Vector2 position, int pointerId = 0);
    void PointerUp(Vector2 position, InputButton button = InputButton::Left, int pointerId = 0);
    void Scroll(Vector2 position, Vector2 delta, int pointerId = 0);
    // A pointer event for the frame's defined point (see the contract).
    struct PointerInput {
        enum class Kind { Down, Move, Up, Scroll } kind = Kind::Move;
        Vector2 position;
        InputButton button = InputButton::Left;
        int pointerId = 0;
        Vector2 scrollDelta;
    };
    void QueuePointer(const PointerInput& input) { queued_.push_back(input); }
    // The record of a pointer and button (created on first use).
    PointerEventData& GetPointerData(int pointerId, InputButton button);
    // How many pointer buttons are held now, and the last injected pointer position.
    int heldPointerCount() const;
    Vector2 pointerPosition() const { return lastPointerPosition_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void RouteKeyEvents();
    RaycastResult RaycastFirst(PointerEventData& data) const;
    void HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter);
    void ProcessDrag(PointerEventData& data);
    void Release(PointerEventData& data, GameObject* currentOver);

    Ref<GameObject> selected_;
    bool selecting_ = false;
    std::map<std::pair<int, int>, PointerEventData> pointers_;
    std::map<std::pair<int, int>, bool> down_;
    Vector2 lastPointerPosition_;
    std::vector<PointerInput> queued_;
    std::vector<int> seenPointers_;  // ids injected so far, for the hover re-check
    void NotePointer(int pointerId);
    void ProcessQueuedPointers();
    void RecheckHover();
};

}  // namespace engine
