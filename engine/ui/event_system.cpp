/*
 * Turns pointer input and key presses into handler calls on scene objects. A pointer event finds
 * its record by pointer id and button, raycasts the registered graphics for the topmost hit, then
 * sends hover, press, drag, click or scroll calls from there. Update, which does its work only in
 * the current system, drains queued pointers, re-checks the hover and then notifies the selection.
 * What a press stores in its record decides what later moves and the release do. Handlers may
 * destroy the system itself, so the press, move and release paths test a Ref to it before using
 * its records again.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/transform.h"
#include "engine/loop/time.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/key_event.h"
#include "engine/ui/rect_transform_utility.h"

namespace engine {

namespace {

// Enabled systems in the order they were enabled; the last one is current, and when it is disabled
// the one before it takes over.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> s;
    return s;
}

// Sibling indices from the scene root down to t: a later path is drawn later (on top).
std::vector<int> DrawPath(Transform* t) {
    std::vector<int> path;
    for (; t; t = t->parent()) path.push_back(t->parent() ? t->GetSiblingIndex() : 0);
    std::reverse(path.begin(), path.end());
    return path;
}

// a's draw path compared with b's (as DrawPath's vectors compare), without allocating for the
// usual depths: > 0 when a is drawn later (on top).
int CompareDrawOrder(Transform* a, Transform* b) {
    constexpr int kMax = 64;
    int pa[kMax], pb[kMax];
    int na = 0, nb = 0;
    for (Transform* t = a; t; t = t->parent()) {
        // Hierarchies deeper than 64 levels do not fit the arrays and fall back to comparing the
        // allocated paths.
        if (na == kMax) return DrawPath(a) > DrawPath(b) ? 1 : (DrawPath(a) == DrawPath(b) ? 0 : -1);
        pa[na++] = t->parent() ? t->GetSiblingIndex() : 0;
    }
    for (Transform* t = b; t; t = t->parent()) {
        if (nb == kMax) return DrawPath(a) > DrawPath(b) ? 1 : (DrawPath(a) == DrawPath(b) ? 0 : -1);
        pb[nb++] = t->parent() ? t->GetSiblingIndex() : 0;
    }
    // Both arrays run from leaf to root, so they are read from their ends. Root-first paths 0,2,1
    // and 0,1,5 differ at the second step, where 2 > 1 puts a on top, whatever follows.
    for (int i = na - 1, j = nb - 1; i >= 0 && j >= 0; --i, --j)
        if (pa[i] != pb[j]) return pa[i] > pb[j] ? 1 : -1;
    // One path is the start of the other: the longer one is a descendant and is drawn over its
    // ancestor.
    return na == nb ? 0 : (na > nb ? 1 : -1);
}

// The hit test shared by RaycastAll and RaycastFirst; fills what the hit needs.
bool HitGraphic(Graphic* g, const PointerEventData& data, RaycastResult& r) {
    // The cheap tests come before the geometry test, and r is left untouched until a hit is
    // certain, since RaycastFirst reuses the same r for every graphic.
    if (!g->alive() || !g->raycastTarget() || !g->IsActive()) return false;
    Canvas* canvas = g->canvas();
    if (!canvas) return false;
    Camera* cam = canvas->eventCamera();
    if (!g->Raycast(data.position, cam)) return false;
    r.gameObject = g->gameObject();
    r.graphic = g;
    r.screenPosition = data.position;
    RectTransformUtility::ScreenPointToWorldPointInRectangle(g->rectTransform(), data.position, cam,
                                                             r.worldPosition);
    // Without a camera there is nothing to measure from, so overlay hits report distance 0.
    r.distance = cam ? Vector3::Distance(cam->transform()->position(), r.worldPosition) : 0.0f;
    // The root canvas decides the order; a sortingOrder set on a nested canvas has no effect on
    // hits.
    r.sortingOrder = canvas->rootCanvas()->sortingOrder;
    return true;
}

}  // namespace

GameObject* BaseEventData::selectedObject() const {
    EventSystem* es = EventSystem::current();
    return es ? es->currentSelectedGameObject() : nullptr;
}

EventSystem* EventSystem::current() {
    return Systems().empty() ? nullptr : Systems().back();
}

void EventSystem::OnEnable() {
    // Erasing first keeps the list free of duplicates and moves a system that is enabled again to
    // the current position.
    std::erase(Systems(), this);
    Systems().push_back(this);
}

void EventSystem::OnDisable() {
    std::erase(Systems(), this);
}

void EventSystem::NotePointer(int pointerId) {
    if (std::find(seenPointers_.begin(), seenPointers_.end(), pointerId) == seenPointers_.end())
        seenPointers_.push_back(pointerId);
}

void EventSystem::ProcessQueuedPointers() {
    if (queued_.empty()) return;
    Ref<EventSystem> self(this);
    auto inputs = std::move(queued_);  // handlers may queue more: those wait for the next frame
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before handlers
    // queue new events into it.
    queued_.clear();
    for (const auto& in : inputs) {
        if (!self) return;
        switch (in.kind) {
            case PointerInput::Kind::Down: PointerDown(in.position, in.button, in.pointerId); break;
            case PointerInput::Kind::Move: PointerMove(in.position, in.pointerId); break;
            case PointerInput::Kind::Up: PointerUp(in.position, in.button, in.pointerId); break;
            case PointerInput::Kind::Scroll: Scroll(in.position, in.scrollDelta, in.pointerId); break;
        }
    }
}

// Hover is kept in the left-button record of each pointer. The loop goes by index and reads the
// size again each time because a handler may inject a new pointer id and grow the list.
void EventSystem::RecheckHover() {
    Ref<EventSystem> self(this);
    for (std::size_t i = 0; i < seenPointers_.size() && self; ++i) {
        PointerEventData& data = GetPointerData(seenPointers_[i], InputButton::Left);
        // A raycast that does not disturb the record's last event beyond the current hit.
        RaycastResult hit = RaycastFirst(data);
        // An unchanged target sends nothing. A destroyed pointerEnter reads as null, so whatever
        // now lies under the pointer gets its enter call.
        if (hit.gameObject.get() != data.pointerEnter.get()) HandlePointerExitAndEnter(data, hit.gameObject.get());
    }
}

void EventSystem::Update() {
    if (current() != this) return;
    Ref<EventSystem> self(this);
    ProcessQueuedPointers();
    if (self) RecheckHover();
    if (!self) return;
    if (GameObject* sel = selected_.get()) {
        BaseEventData data;
        ExecuteEvents::Execute<EventKind::UpdateSelected>(sel, data);
        // A handler that calls Use() on the notice keeps this frame's key presses to itself;
        // otherwise they become submit, cancel and move calls.
        if (!data.used()) RouteKeyEvents();
    }
}

void EventSystem::RouteKeyEvents() {
    struct Move {
        KeyCode key;
        MoveDirection dir;
        Vector2 vector;
    };
    static const Move kMoves[] = {{KeyCode::LeftArrow, MoveDirection::Left, Vector2(-1, 0)},
                                  {KeyCode::RightArrow, MoveDirection::Right, Vector2(1, 0)},
                                  {KeyCode::UpArrow, MoveDirection::Up, Vector2(0, 1)},
                                  {KeyCode::DownArrow, MoveDirection::Down, Vector2(0, -1)}};
    for (const Event& e : Event::PendingEvents()) {
        // A handler may change or destroy the selection: each event goes to the one of its time.
        GameObject* sel = selected_.get();
        if (!sel) return;
        if (e.type != EventType::KeyDown) continue;
        // Each key press gets fresh event data, so using one does not mark the next as used.
        BaseEventData data;
        if (e.keyCode == KeyCode::Return || e.keyCode == KeyCode::KeypadEnter) {
            ExecuteEvents::Execute<EventKind::Submit>(sel, data);
        } else if (e.keyCode == KeyCode::Escape) {
            ExecuteEvents::Execute<EventKind::Cancel>(sel, data);
        }
        for (const Move& m : kMoves) {
            if (m.key != e.keyCode) continue;
            AxisEventData axis;
            axis.moveDir = m.dir;
            axis.moveVector = m.vector;
            ExecuteEvents::Execute<EventKind::Move>(sel, axis);
        }
    }
}

// Deselect runs while selected_ still names the old object, and Select runs once it names the new
// one. selecting_ stays set across both, so a nested call from either handler is ignored.
void EventSystem::SetSelectedGameObject(GameObject* obj, BaseEventData* data) {
    if (selecting_) return;  // a select handler selecting again would recurse
    if (obj == selected_.get()) return;
    Ref<GameObject> target(obj);  // a deselect handler may destroy it at once
    Ref<EventSystem> self(this);
    BaseEventData local;
    BaseEventData& d = data ? *data : local;
    selecting_ = true;
    // Passing the caller's data lets the handlers see the pointer event behind the change; without
    // one they get a blank record.
    if (GameObject* old = selected_.get()) ExecuteEvents::Execute<EventKind::Deselect>(old, d);
    if (!self) return;
    selected_ = target;
    // If the deselect handler destroyed the new target, the handle is null here: nothing is
    // selected and no Select is sent.
    if (GameObject* now = target.get()) ExecuteEvents::Execute<EventKind::Select>(now, d);
    if (self) selecting_ = false;
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) const {
    results.clear();
    struct Hit {
        RaycastResult r;
        int sorting;
        std::vector<int> path;
    };
    std::vector<Hit> hits;
    for (Graphic* g : Graphic::AllRegistered()) {
        Hit h;
        if (!HitGraphic(g, data, h.r)) continue;
        h.sorting = h.r.sortingOrder;
        // The path is stored with the hit so that the sort compares vectors instead of walking the
        // hierarchy for every comparison.
        h.path = DrawPath(g->transform());
        hits.push_back(std::move(h));
    }
    // Sorting order 5 beats 0 whatever the hierarchy says; the path only settles equal orders.
    // Full ties keep the order of registration.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.sorting != b.sorting) return a.sorting > b.sorting;
        return a.path > b.path;
    });
    for (std::size_t i = 0; i < hits.size(); ++i) {
        hits[i].r.depth = static_cast<int>(i);
        results.push_back(hits[i].r);
    }
}

// Map nodes do not move when others are inserted, so a returned reference stays valid while
// handlers cause new records to be created. Pointer 0 with the right button has the key (0, 1).
PointerEventData& EventSystem::GetPointerData(int pointerId, InputButton button) {
    auto key = std::make_pair(pointerId, static_cast<int>(button));
    auto it = pointers_.find(key);
    if (it == pointers_.end()) {
        it = pointers_.emplace(key, PointerEventData{}).first;
        it->second.pointerId = pointerId;
        it->second.button = button;
    }
    return it->second;
}

RaycastResult EventSystem::RaycastFirst(PointerEventData& data) const {
    // The topmost hit as RaycastAll orders them (its stable sort keeps the first of equals),
    // found in one pass that allocates nothing: a pointer move runs it every time.
    RaycastResult best;
    RaycastResult r;
    for (Graphic* g : Graphic::AllRegistered()) {
        if (!HitGraphic(g, data, r)) continue;
        // A later graphic must be strictly on top to replace the best one, which gives the same
        // winner as the stable sort in RaycastAll.
        if (best.graphic) {
            if (r.sortingOrder < best.sortingOrder) continue;
            if (r.sortingOrder == best.sortingOrder &&
                CompareDrawOrder(g->transform(), best.graphic->transform()) <= 0)
                continue;
        }
        best = r;
    }
    best.depth = 0;
    // A miss stores an empty result too, so the record does not keep the previous hit.
    data.pointerCurrentRaycast = best;
    return best;
}

// With no old or no new target, everything hovered is exited and a new target then has its whole
// chain entered. With both, only the branches below their nearest common ancestor change: going
// from A/B/C to A/B/D exits C and enters D, while A and B hear nothing.
void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnterRaw) {
    // Exit and enter handlers may destroy objects at once (the new target, an ancestor, ...):
    // the chains are taken as handles before the first call.
    Ref<GameObject> newEnter(newEnterRaw);
    Ref<EventSystem> self(this);  // data lives in this system's records
    GameObject* oldEnter = data.pointerEnter.get();
    if (!newEnter || !oldEnter) {
        auto hovered = std::move(data.hovered);
        data.hovered.clear();
        data.pointerEnter = nullptr;
        // Enters are recorded from the target upwards, so after entering Button, Panel, Root this
        // backward walk exits Root, Panel, Button.
        for (auto it = hovered.rbegin(); it != hovered.rend() && self; ++it) {
            if (GameObject* h = it->get()) ExecuteEvents::Execute<EventKind::PointerExit>(h, data);
        }
        if (!self || !newEnter) return;
        // With no old target there is no common ancestor, so the code below enters the chain right
        // up to the root.
        oldEnter = nullptr;
    }
    if (oldEnter == newEnter.get()) return;
    // The nearest common ancestor keeps its hover; below it exits and enters are sent.
    Transform* common = nullptr;
    if (oldEnter) {
        for (Transform* t = newEnter->transform(); t && !common; t = t->parent()) {
            for (Transform* o = oldEnter->transform(); o; o = o->parent()) {
                if (o == t) {
                    common = t;
                    break;
                }
            }
        }
    }
    // The raw pointer could dangle once exit handlers run; this handle tells whether the ancestor
    // is still there.
    Ref<Transform> commonRef(common);
    std::vector<Ref<GameObject>> exits;
    for (Transform* o = oldEnter ? oldEnter->transform() : nullptr; o && o != common; o = o->parent())
        exits.emplace_back(o->gameObject());
    for (auto& ref : exits) {
        if (GameObject* go = ref.get()) ExecuteEvents::Execute<EventKind::PointerExit>(go, data);
        if (!self) return;
        // Dead handles are dropped along with the object just exited, so hovered does not collect
        // destroyed objects.
        std::erase_if(data.hovered, [&ref](const Ref<GameObject>& r) { return !r || r == ref; });
    }
    // An exit handler destroyed the new target, so the pointer is over nothing until the next
    // raycast.
    if (!newEnter) {
        data.pointerEnter = nullptr;
        return;
    }
    // The common ancestor destroyed by an exit handler: enter the whole new chain.
    if (common && !commonRef) common = nullptr;
    std::vector<Ref<GameObject>> enters;
    for (Transform* t = newEnter->transform(); t && t != common; t = t->parent()) enters.emplace_back(t->gameObject());
    // Set before the enter calls, so handlers already see the new target in the record.
    data.pointerEnter = newEnter;
    for (auto& ref : enters) {
        GameObject* go = ref.get();
        if (!go) continue;
        ExecuteEvents::Execute<EventKind::PointerEnter>(go, data);
        if (!self) return;
        // An object destroyed by its own enter handler is not recorded as hovered.
        if (ref) data.hovered.push_back(ref);
    }
}

// Starts the drag once the threshold is met, then sends Drag on that move and each later one.
// pointerDrag is read again after BeginDrag because that handler may hand the drag to a parent
// through HandDragToParent.
void EventSystem::ProcessDrag(PointerEventData& data) {
    Ref<EventSystem> self(this);
    if (!data.pointerDrag) return;
    if (!data.dragging) {
        Vector2 moved = data.position - data.pressPosition;
        float th = static_cast<float>(pixelDragThreshold);
        // Squared lengths avoid a square root. With a threshold of 10, a move of (6, 8) gives 36 +
        // 64 = 100 and starts the drag, so reaching the threshold is enough.
        if (!data.useDragThreshold || moved.sqrMagnitude() >= th * th) {
            ExecuteEvents::Execute<EventKind::BeginDrag>(data.pointerDrag.get(), data);
            if (!self) return;
            data.dragging = true;
        }
    }
    if (data.dragging && data.pointerDrag) {
        // A drag taken by another object than the pressed one, such as a scrolling list around a
        // button, ends the press: the pressed object gets its PointerUp now and no click later.
        // When both are the same object the press stands.
        if (GameObject* press = data.pointerPress.get(); press && press != data.pointerDrag.get()) {
            ExecuteEvents::Execute<EventKind::PointerUp>(press, data);
            if (!self) return;
            data.eligibleForClick = false;
            data.pointerPress = nullptr;
            data.rawPointerPress = nullptr;
        }
        if (GameObject* drag = data.pointerDrag.get()) ExecuteEvents::Execute<EventKind::Drag>(drag, data);
    }
}

void EventSystem::PointerDown(Vector2 position, InputButton button, int pointerId) {
    NotePointer(pointerId);
    lastPointerPosition_ = position;
    PointerEventData& data = GetPointerData(pointerId, button);
    data.Reset();
    // Hover handlers see the movement since the last event; delta is zeroed before the press
    // handlers run.
    data.delta = position - data.position;
    data.position = position;
    data.scrollDelta = Vector2();
    RaycastResult hit = RaycastFirst(data);
    // Every handler below may destroy objects at once: hold the hit object by handle and read it
    // again after each call.
    Ref<GameObject> over = hit.gameObject;
    Ref<EventSystem> self(this);
    Camera* cam = hit.graphic && hit.graphic->canvas() ? hit.graphic->canvas()->eventCamera() : nullptr;
    if (button == InputButton::Left) HandlePointerExitAndEnter(data, over.get());
    if (!self) return;
    down_[{pointerId, static_cast<int>(button)}] = true;

    data.eligibleForClick = true;
    data.delta = Vector2();
    data.dragging = false;
    // Restored on every press, so a potential-drag handler that turns the threshold off does so
    // for this press only.
    data.useDragThreshold = true;
    data.pressPosition = position;
    data.pointerPressRaycast = hit;
    data.pressEventCamera = cam;
    data.enterEventCamera = cam;

    // Pressing elsewhere than the selection deselects it.
    if (ExecuteEvents::GetEventHandler<EventKind::Select>(over.get()) != selected_.get())
        SetSelectedGameObject(nullptr, &data);
    if (!self) return;

    Ref<GameObject> pressed = ExecuteEvents::ExecuteHierarchy<EventKind::PointerDown>(over.get(), data);
    if (!self) return;
    // Objects that answer only clicks have no press handler; taking their click handler as the
    // pressed object lets Release match it.
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<EventKind::PointerClick>(over.get());
    const float now = Time::unscaledTime();
    // Presses on the same object at 1.00 and 1.25 s count as 2 clicks; a third at 1.60 s starts
    // again at 1. lastPress is written by Release, so a completed press must come before.
    if (pressed && pressed == data.lastPress && now - data.clickTime < 0.3f) {
        ++data.clickCount;
    } else {
        data.clickCount = 1;
    }
    data.clickTime = now;
    data.pointerPress = pressed;
    data.rawPointerPress = over;
    // The drag handler is looked up separately and may be a different ancestor than the pressed
    // object. It is told at once, before any movement, so it can prepare.
    data.pointerDrag = ExecuteEvents::GetEventHandler<EventKind::Drag>(over.get());
    if (GameObject* drag = data.pointerDrag.get()) {
        ExecuteEvents::Execute<EventKind::InitializePotentialDrag>(drag, data);
    }
}

void EventSystem::PointerMove(Vector2 position, int pointerId) {
    NotePointer(pointerId);
    lastPointerPosition_ = position;
    Ref<EventSystem> self(this);  // handlers may destroy the event system itself
    // Each held button has its own record with its own press and drag, so a move is processed once
    // per held button. Only the left one also updates the hover.
    for (int b = 0; b < 3 && self; ++b) {
        auto key = std::make_pair(pointerId, b);
        if (!down_[key]) continue;
        PointerEventData& data = GetPointerData(pointerId, static_cast<InputButton>(b));
        data.Reset();
        data.delta = position - data.position;
        data.position = position;
        RaycastResult hit = RaycastFirst(data);
        if (b == 0) HandlePointerExitAndEnter(data, hit.gameObject.get());
        if (self) ProcessDrag(data);
    }
    // The hover follows the pointer whatever button is held.
    if (self && !down_[std::make_pair(pointerId, 0)]) {
        PointerEventData& data = GetPointerData(pointerId, InputButton::Left);
        data.Reset();
        data.delta = position - data.position;
        data.position = position;
        RaycastResult hit = RaycastFirst(data);
        HandlePointerExitAndEnter(data, hit.gameObject.get());
    }
}

// Ends a press in a fixed order: PointerUp, then either a click or a drop, then EndDrag. The press
// fields are cleared before EndDrag, but dragging and pointerDrag last until it has run.
void EventSystem::Release(PointerEventData& data, GameObject* currentOverRaw) {
    Ref<GameObject> currentOver(currentOverRaw);
    Ref<EventSystem> self(this);
    if (GameObject* press = data.pointerPress.get())
        ExecuteEvents::Execute<EventKind::PointerUp>(press, data);
    if (!self) return;
    GameObject* upHandler = ExecuteEvents::GetEventHandler<EventKind::PointerClick>(currentOver.get());
    GameObject* press = data.pointerPress.get();
    // A click needs the click handler under the release point to be the pressed object. Otherwise
    // a running drag is dropped on the nearest drop handler there.
    if (press && press == upHandler && data.eligibleForClick) {
        ExecuteEvents::Execute<EventKind::PointerClick>(press, data);
    } else if (data.pointerDrag && data.dragging) {
        ExecuteEvents::ExecuteHierarchy<EventKind::Drop>(currentOver.get(), data);
    }
    if (!self) return;
    data.eligibleForClick = false;
    // Kept for the next PointerDown, which compares against it to count repeated clicks.
    data.lastPress = data.pointerPress;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    if (GameObject* drag = data.pointerDrag.get(); drag && data.dragging) {
        ExecuteEvents::Execute<EventKind::EndDrag>(drag, data);
    }
    if (!self) return;
    data.dragging = false;
    data.pointerDrag = nullptr;
}

void EventSystem::PointerUp(Vector2 position, InputButton button, int pointerId) {
    NotePointer(pointerId);
    Ref<EventSystem> self(this);
    auto key = std::make_pair(pointerId, static_cast<int>(button));
    PointerEventData& data = GetPointerData(pointerId, button);
    lastPointerPosition_ = position;
    // Movement that came without a move event is played first: a press at (0, 0) released at (20,
    // 0) still begins a drag and updates the hover before the release.
    if (down_[key] && position != data.position) PointerMove(position, pointerId);
    if (!self) return;
    // Cleared before the handlers run, so heldPointerCount no longer includes this button during
    // PointerUp or a click.
    down_[key] = false;
    data.Reset();
    data.delta = position - data.position;
    data.position = position;
    RaycastResult hit = RaycastFirst(data);
    Ref<GameObject> over = hit.gameObject;
    Release(data, over.get());
    if (!self) return;
    if (button == InputButton::Left && over.get() != data.pointerEnter.get()) {
        // Release handlers may have changed what lies under the pointer. Passing null first exits
        // everything hovered, so the second call enters the new chain from scratch.
        HandlePointerExitAndEnter(data, nullptr);
        if (self) HandlePointerExitAndEnter(data, over.get());
    }
}

// Uses the left-button record for position and hit but sends no enter or exit calls; the nearest
// scroll handler at or above the hit receives the delta.
void EventSystem::Scroll(Vector2 position, Vector2 delta, int pointerId) {
    NotePointer(pointerId);
    lastPointerPosition_ = position;
    PointerEventData& data = GetPointerData(pointerId, InputButton::Left);
    data.Reset();
    data.position = position;
    data.scrollDelta = delta;
    RaycastResult hit = RaycastFirst(data);
    ExecuteEvents::ExecuteHierarchy<EventKind::Scroll>(hit.gameObject.get(), data);
}

int EventSystem::heldPointerCount() const {
    int n = 0;
    // down_ also holds false entries for released or merely queried buttons, so its size is not
    // the count. One pointer holding two buttons counts twice.
    for (const auto& [key, held] : down_) n += held ? 1 : 0;
    return n;
}

GameObject* ExecuteEvents::HandDragToParent(GameObject* from, PointerEventData& data) {
    if (!IsAlive(from)) return nullptr;
    Transform* p = from->transform()->parent();
    // The search starts at the parent, so the declining object is not chosen again.
    Ref<GameObject> target = p ? GetEventHandler<EventKind::Drag>(p->gameObject()) : nullptr;
    if (!target) return nullptr;
    // Set before the calls so that the new handler can pass the drag further up in its own
    // BeginDrag; the return value then names the last taker.
    data.pointerDrag = target;
    Execute<EventKind::InitializePotentialDrag>(target.get(), data);
    Execute<EventKind::BeginDrag>(target.get(), data);
    return data.pointerDrag.get();
}

}  // namespace engine
