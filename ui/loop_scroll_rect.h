#pragma once
// Recycling scroll lists: a scroll view for long lists whose items the scripts fill. Only the
// items in or near the view exist, as the children of the content rectangle, taken from object
// pools when they scroll into range and handed back when they scroll out.
//
// Contract (main thread only, inside the engine's frame and the toolkit's layout pass):
//  1. The window: the content's child at position p shows data index itemTypeStart + p;
//     itemTypeEnd is one past the last. A row is contentConstraintCount items (the content grid's
//     constraint count, else 1). totalCount below 0 means unbounded.
//  2. Every bounds update may add or remove one row at each end (UpdateItems), then forces the
//     canvases to update so the content's layout places the new rows before it is measured.
//  3. Items come from the list's own pools (LoopScrollPrefabSource), one pool per item kind named
//     by its template's asset path; the list's object parks the idle ones. Destroying the list
//     destroys every pooled object.
//  4. Motion: every late update runs inertia (unscaled time) or the elastic return, raises
//     onMoving while the content moves and onMoveEnd once when it stops; the animated scroll-to
//     routine moves by scaled time and stops when a drag begins.
//  5. Callbacks (the fill callback, listeners) may not destroy the list from inside a walk over
//     its children; items they hand back through the list's operations are accounted for.
//
// LoopHorizontalScrollRect and LoopVerticalScrollRect fix the scroll axis; ScalableScrollRect
// (scalable_scroll_rect.h) is a horizontal variant that scales its items.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/loop/routine.h"
#include "engine/math/math.h"
#include "engine/ui/canvas_update_registry.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"
#include "engine/ui/layout_group.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"
#include "host/object_pools.h"

namespace engine {
class RectTransform;
}

namespace QM {

class GridLayoutGroup;

// The item pools of one list. Named pools of template instances, all growing by INCREMENT; the
// default pool is prefabName. A manager of its own per source (the host's manager is process-wide).
class LoopScrollPrefabSource {
  public:
    LoopScrollPrefabSource() = default;
    LoopScrollPrefabSource(std::string name, int size = 5) : prefabName(std::move(name)), poolSize(size) {}
    LoopScrollPrefabSource(const LoopScrollPrefabSource&) = delete;
    LoopScrollPrefabSource& operator=(const LoopScrollPrefabSource&) = delete;

    std::string prefabName;
    int poolSize = 2;
    PoolTemplate prefabObj;
    bool bHasInitPool = false;

    // True when no default template is set or the default pool exists.
    bool CheckHasInitPool() const;
    bool CheckIsDefaultPool(const std::string& name) const { return name == prefabName; }
    void SetRootGameObject(engine::GameObject* root);
    // Creates the default pool from prefabObj (unless prefabName is empty or prefabObj unset).
    void InitPool();
    bool CheckHasPool(const std::string& name) const { return pools_.count(name) != 0; }
    // Creates the pool unless one of that name exists; without a template logs
    // "[ResourceManager] Invalide prefab name for pooling :<name>" and creates none.
    void AddNewPool(const std::string& name, PoolTemplate tmpl, int size);
    // An activated object of the pool (an empty name is the default pool). A pool missing at
    // first use is created with one instance of the template at that asset path; null (logged)
    // when there is no such template.
    engine::GameObject* GetObject(const std::string& poolName);
    // Hands an instance back to the pool its marker names; misuse is logged.
    void ReturnObjectToPool(engine::GameObject* obj);
    // Destroys the idle objects of every pool and forgets the pools.
    void ClearPool();
    void SetDefaultPool(const std::string& name, PoolTemplate tmpl);

    // For tests and tools: the pool of that name, or null.
    Pool* FindPool(const std::string& name) const;
    // Loads an item template by asset path through the resource facade (HostAssets).
    static PoolTemplate LoadTemplate(const std::string& path);

  private:
    std::map<std::string, std::unique_ptr<Pool>> pools_;
    engine::Ref<engine::GameObject> root_;
};

class LoopScrollRect : public engine::UIBehaviour,
                       public engine::ICanvasElement,
                       public engine::ILayoutElement,
                       public engine::ILayoutGroup,
                       public engine::IInitializePotentialDragHandler,
                       public engine::IBeginDragHandler,
                       public engine::IEndDragHandler,
                       public engine::IDragHandler,
                       public engine::IScrollHandler,
                       public engine::IPointerClickHandler {
  public:
    enum class ScrollDirection { HORIZONTAL = 0, VERTICAL = 1 };
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    enum class ScrollbarVisibility { Permanent = 0, AutoHide = 1, AutoHideAndExpandViewport = 2 };

    using DelegateUpdateItem = std::function<void(engine::GameObject* item, int index)>;
    class ScrollRectEvent : public engine::UIEvent<engine::Vector2> {};
    class ScrollClickedEvent : public engine::UIEvent<> {};
    class ScrollMoveEndEvent : public engine::UIEvent<> {};
    class AutoFitSizeEvent : public engine::UIEvent<> {};

    static constexpr int maxScrollPageCnt = 3;

    LoopScrollRect();
    ~LoopScrollRect() override;

    // ---- public fields (the scripts reach them) ----
    LoopScrollPrefabSource prefabPool;
    int totalCount = 0;
    float threshold = 100.0f;
    bool reverseDirection = false;
    float rubberScale = 1.0f;
    float itemUIScale = 1.0f;
    int itemTypeStart = 0;
    int itemTypeEnd = 0;
    ScrollDirection directionSign = ScrollDirection::HORIZONTAL;
    engine::Ref<engine::GameObject> imgUp;
    engine::Ref<engine::GameObject> imgDown;
    DelegateUpdateItem OnUpdateItemForDelegate;
    std::map<int, std::string> mItemPoolNameMap;
    bool mEnableLoopMode = true;
    std::shared_ptr<ScrollClickedEvent> onClickEvent = std::make_shared<ScrollClickedEvent>();
    bool bEnableDrag = true;
    bool bEnableAutoUpdateDragSt = false;
    bool bEnableAutoFitViewSize = false;
    engine::Vector2 autoFitViewMaxSize;
    float autoFitViewMaxSizeValue = 0.0f;
    std::shared_ptr<AutoFitSizeEvent> onAutoFitSizeEvent = std::make_shared<AutoFitSizeEvent>();
    std::shared_ptr<ScrollMoveEndEvent> onMoveEnd = std::make_shared<ScrollMoveEndEvent>();
    std::shared_ptr<ScrollMoveEndEvent> onMoving = std::make_shared<ScrollMoveEndEvent>();
    bool isMoving = false;
    int cacheScrollIndex = -1;
    float cacheScrollSpeed = 0.0f;
    float flexibleWidth_ = -1.0f;

    // ---- scroll-view properties ----
    engine::RectTransform* content() const;
    void SetContent(engine::RectTransform* c);
    bool horizontal() const { return m_Horizontal; }
    void SetHorizontal(bool v) { m_Horizontal = v; }
    bool vertical() const { return m_Vertical; }
    void SetVertical(bool v) { m_Vertical = v; }
    MovementType movementType() const { return m_MovementType; }
    void SetMovementType(MovementType m) { m_MovementType = m; }
    float elasticity() const { return m_Elasticity; }
    void SetElasticity(float v) { m_Elasticity = v; }
    bool inertia() const { return m_Inertia; }
    void SetInertia(bool v) { m_Inertia = v; }
    float decelerationRate() const { return m_DecelerationRate; }
    void SetDecelerationRate(float v) { m_DecelerationRate = v; }
    float scrollSensitivity() const { return m_ScrollSensitivity; }
    void SetScrollSensitivity(float v) { m_ScrollSensitivity = v; }
    engine::RectTransform* viewport() const;
    void SetViewport(engine::RectTransform* v);
    engine::Scrollbar* horizontalScrollbar() const { return m_HorizontalScrollbar.get(); }
    void SetHorizontalScrollbar(engine::Scrollbar* s);
    engine::Scrollbar* verticalScrollbar() const { return m_VerticalScrollbar.get(); }
    void SetVerticalScrollbar(engine::Scrollbar* s);
    ScrollbarVisibility horizontalScrollbarVisibility() const { return m_HorizontalScrollbarVisibility; }
    void SetHorizontalScrollbarVisibility(ScrollbarVisibility v);
    ScrollbarVisibility verticalScrollbarVisibility() const { return m_VerticalScrollbarVisibility; }
    void SetVerticalScrollbarVisibility(ScrollbarVisibility v);
    float horizontalScrollbarSpacing() const { return m_HorizontalScrollbarSpacing; }
    void SetHorizontalScrollbarSpacing(float v);
    float verticalScrollbarSpacing() const { return m_VerticalScrollbarSpacing; }
    void SetVerticalScrollbarSpacing(float v);
    ScrollRectEvent& onValueChanged() { return m_OnValueChanged; }
    engine::Vector2 velocity() const { return m_Velocity; }
    void SetVelocity(engine::Vector2 v) { m_Velocity = v; }
    bool dragging() const { return m_Dragging; }

    // The estimate from the present items (see the motion rules); setting moves the content.
    engine::Vector2 normalizedPosition();
    void SetNormalizedPosition(engine::Vector2 v);
    float horizontalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    float verticalNormalizedPosition();
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }

    // ---- list operations ----
    void SetTotalCount(int count);
    void ClearCells();
    void RefreshCells();
    void RefillCells(int offset = 0);
    void RefillCellsFromEnd(int offset = 0);
    int GetItemTypeStart() const { return itemTypeStart; }
    int GetItemTypeEnd() const { return itemTypeEnd; }
    float GetSizeToFill() const;
    void SetViewSize(engine::Vector2 size);
    void SetAutoFitViewMaxSizeValue(float value);
    // Names the item "item_<index>" and calls the fill callback.
    void OnUpdateItem(engine::GameObject* item, int index);
    void SetEnableDrag(bool v) { bEnableDrag = v; }
    bool IsEnableDrag() const { return bEnableDrag; }
    void SetEnableAutoUpdateDragStatus(bool v) { bEnableAutoUpdateDragSt = v; }
    virtual bool IsScrolledTop();
    virtual bool IsScrolledBottom();
    void AddPrefabTemplate(const std::string& poolName, int poolSize);
    void SetDefaultPool(const std::string& poolName);
    void UpdateItemPoolMapByIndex(int index, const std::string& poolName);
    // Replaces the map; ignored unless both are given with the same length.
    void UpdateItemPoolMap(const std::vector<int>* indices, const std::vector<std::string>* poolNames);
    // Inserts an entry; answers the new (unfilled) item when the index is in or next to the window.
    // An index outside 0 .. totalCount is refused with a warning (nothing changes, nothing answered).
    engine::GameObject* AddItemByPollName(int index, const std::string& poolName);
    // Removes an entry; false (nothing changes) for an index outside 0 .. totalCount - 1.
    bool RemoveItemByIndex(int index);
    bool RemoveItem(engine::GameObject* item);
    int GetItemIndexBytItem(engine::GameObject* item) const;
    engine::GameObject* GetItemByIdx(int index) const;
    void ScrollToItemIdx(int index, bool animation = true);
    void ScrollToTop(bool animation = true) { ScrollToItemIdx(0, animation); }
    void ScrollToBottom(bool animation = true);
    virtual void StopMovement();
    void ForceUpdateLayoutImmediate();
    int contentConstraintCount();
    float contentSpacing();

    // ---- pointer handlers (public: scripts may call them) ----
    void OnInitializePotentialDrag(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnScroll(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;

    // ---- layout ----
    void Rebuild(engine::CanvasUpdate executing) override;
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    engine::Transform* elementTransform() const override;
    bool IsDestroyed() const override { return !alive(); }
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return -1.0f; }
    float preferredWidth() const override { return -1.0f; }
    float flexibleWidth() const override { return flexibleWidth_; }
    float minHeight() const override { return -1.0f; }
    float preferredHeight() const override { return -1.0f; }
    float flexibleHeight() const override { return -1.0f; }
    int layoutPriority() const override { return -1; }
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    // For tests and tools: how many times an item was filled (OnUpdateItem calls).
    long long rebindCount() const { return rebindCount_; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnRectTransformDimensionsChange() override;

    // Per variant.
    virtual float GetSize(engine::RectTransform* item) = 0;
    virtual float GetDimension(engine::Vector2 v) const = 0;
    virtual engine::Vector2 GetVector(float value) const = 0;
    virtual bool UpdateItems(const engine::Bounds& viewBounds, const engine::Bounds& contentBounds) = 0;
    // Called at the end of every late update.
    virtual void OnLateUpdate() {}
    virtual void SetContentAnchoredPosition(engine::Vector2 position);
    // The grid constraint a variant needs; logs when the content's grid has another.
    void CheckGridConstraint(int wanted, const char* message);

    // Window edits shared by the variants (each answers the largest item size handled).
    float NewItemAtStart();
    float NewItemAtEnd();
    float DeleteItemAtStart();
    float DeleteItemAtEnd();
    bool CheckCanDeleteItem(int index);
    void GrowThreshold(float size);
    // One row added at (or handed back from) each end as the conditions say; threshold grows to
    // 1.1 x a row larger than it. True when anything changed.
    bool FillEnds(bool needEnd, bool spareEnd, bool needStart, bool spareStart);
    void UpdateBounds(bool updateItems = false);
    engine::Vector2 CalculateOffset(engine::Vector2 delta) const;
    void UpdatePrevData();
    engine::RectTransform* viewRect() const;

    engine::Bounds m_ViewBounds;
    engine::Bounds m_ContentBounds;
    engine::Vector2 m_PrevPosition;
    engine::Vector2 m_ContentStartPosition;
    engine::Ref<GridLayoutGroup> m_GridLayout;

  private:
    engine::RectTransform* InstantiateNextItem(int index, bool fill);
    void ReturnItem(engine::GameObject* item);
    bool ChildFitsIndex(engine::GameObject* child, int index) const;
    engine::Bounds GetBounds() const;
    engine::Bounds GetBounds4Item(int index) const;
    float ItemOffsetInView(const engine::Bounds& item) const;
    void ShiftPositions(engine::Vector2 offset);
    void SetNormalizedPosition(float value, int axis);
    void UpdateScrollbars(engine::Vector2 offset);
    void UpdateScrollbarVisibility();
    void UpdateScrollbarLayout();
    void UpdateCachedData();
    void EnsureLayoutHasRebuilt();
    bool hScrollingNeeded() const;
    bool vScrollingNeeded() const;
    void SetDirty();
    void SetDirtyCaching();
    void StopScrollRoutine();
    void StartScrollRoutine(int index, float speed);
    engine::Routine ScrollToCellRoutine(int index, float speed);
    void ScrollToItemAtOnce(int index);
    void ScrollToItemAnimated(int index);
    // The steps of the late update.
    bool MoveFreely(engine::RectTransform& c, engine::Vector2& offset, float deltaTime);
    float ElasticStep(const engine::RectTransform& c, int axis, float offset, float deltaTime);
    float InertiaStep(int axis, float position, float deltaTime);
    void ClampStep(const engine::RectTransform& c, engine::Vector2& position, engine::Vector2& offset) const;
    void TrackDragVelocity(const engine::RectTransform& c, float deltaTime);
    bool RaiseValueChangedIfMoved(const engine::RectTransform& c, engine::Vector2 offset);
    void UpdateTips();
    void ShiftPoolMap(int from, int by);
    void ListenToScrollbars(bool listen);
    void MarkContentLayout();

    engine::Ref<engine::RectTransform> m_Content;
    bool m_Horizontal = true;
    bool m_Vertical = true;
    MovementType m_MovementType = MovementType::Elastic;
    float m_Elasticity = 0.1f;
    bool m_Inertia = true;
    float m_DecelerationRate = 0.135f;
    float m_ScrollSensitivity = 1.0f;
    engine::Ref<engine::RectTransform> m_Viewport;
    engine::Ref<engine::Scrollbar> m_HorizontalScrollbar;
    engine::Ref<engine::Scrollbar> m_VerticalScrollbar;
    ScrollbarVisibility m_HorizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
    ScrollbarVisibility m_VerticalScrollbarVisibility = ScrollbarVisibility::Permanent;
    float m_HorizontalScrollbarSpacing = 0.0f;
    float m_VerticalScrollbarSpacing = 0.0f;
    ScrollRectEvent m_OnValueChanged;

    float mContentSpacing = -1.0f;
    int mContentConstraintCount = 0;

    engine::Vector2 m_PointerStartLocalCursor;
    engine::Vector2 m_Velocity;
    bool m_Dragging = false;
    engine::Bounds m_PrevViewBounds;
    engine::Bounds m_PrevContentBounds;
    bool m_HasRebuiltLayout = false;
    bool m_HSliderExpand = false;
    bool m_VSliderExpand = false;
    float m_HSliderHeight = 0.0f;
    float m_VSliderWidth = 0.0f;
    engine::Ref<engine::RectTransform> m_HorizontalScrollbarRect;
    engine::Ref<engine::RectTransform> m_VerticalScrollbarRect;
    engine::DrivenRectTransformTracker m_Tracker;
    engine::RoutineHandle m_ScrollRoutine;
    std::uint64_t m_HBarListener = 0;
    std::uint64_t m_VBarListener = 0;
    long long rebindCount_ = 0;
    bool m_Started = false;
};

class LoopHorizontalScrollRect : public LoopScrollRect {
  public:
    LoopHorizontalScrollRect() { directionSign = ScrollDirection::HORIZONTAL; }

  protected:
    void Start() override;
    float GetSize(engine::RectTransform* item) override;
    float GetDimension(engine::Vector2 v) const override { return v.x; }
    engine::Vector2 GetVector(float value) const override { return engine::Vector2(-value, 0.0f); }
    bool UpdateItems(const engine::Bounds& viewBounds, const engine::Bounds& contentBounds) override;
};

class LoopVerticalScrollRect : public LoopScrollRect {
  protected:
    void Start() override;
    float GetSize(engine::RectTransform* item) override;
    float GetDimension(engine::Vector2 v) const override { return v.y; }
    engine::Vector2 GetVector(float value) const override { return engine::Vector2(0.0f, value); }
    bool UpdateItems(const engine::Bounds& viewBounds, const engine::Bounds& contentBounds) override;
};

}  // namespace QM
