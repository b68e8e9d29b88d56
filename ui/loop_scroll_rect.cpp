/*
 * Supplies a scroll list's items from named pools and handles the list's set-up, life cycle and
 * scroll-axis rules. GetObject finds or creates a pool by template path, and ReturnObjectToPool
 * uses the marker on an instance to find its way back. Enabling subscribes to the scrollbars and
 * queues a layout rebuild, Start performs the first fill, and disabling undoes the subscriptions.
 * The horizontal and vertical variants measure items along their axis and turn view and content
 * bounds into the four add or remove conditions that FillEnds takes. Spacing and items per row are
 * read from the content's layout group once and then cached.
 */
#include "ui/loop_scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/time.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"
#include "host/host_assets.h"
#include "ui/extension.h"
#include "ui/grid_layout_group.h"

#include "ui/loop_scroll_rect_internal.h"

namespace QM {

using engine::Bounds;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using namespace loop_scroll_internal;

// ---- LoopScrollPrefabSource -------------------------------------------------------------------------

PoolTemplate LoopScrollPrefabSource::LoadTemplate(const std::string& path) {
    // The cast yields null for a failed load and for an asset of another class alike, so callers
    // have a single failure result to test.
    auto tmpl = std::dynamic_pointer_cast<engine::TemplateAsset>(HostAssets::Load(path));
    if (tmpl && tmpl->kind() != engine::AssetKind::Template) return nullptr;  // a scene is no item
    return tmpl;
}

bool LoopScrollPrefabSource::CheckHasInitPool() const {
    return !prefabObj || CheckHasPool(prefabName);
}

// Null keeps the earlier root. The root is passed to a pool when AddNewPool constructs it, so it
// has to be set before the first pool is made; pools that already exist are not visited here.
void LoopScrollPrefabSource::SetRootGameObject(GameObject* root) {
    if (root) root_ = root;
}

void LoopScrollPrefabSource::InitPool() {
    if (prefabName.empty() || !prefabObj) return;
    AddNewPool(prefabName, prefabObj, poolSize);
    bHasInitPool = true;
}

void LoopScrollPrefabSource::AddNewPool(const std::string& name, PoolTemplate tmpl, int size) {
    if (CheckHasPool(name)) return;
    if (!tmpl) {
        engine::Log::Error("[ResourceManager] Invalide prefab name for pooling :" + name);
        return;
    }
    pools_[name] = std::make_unique<Pool>(root_.get(), name, std::move(tmpl), size, PoolIncType::INCREMENT);
}

GameObject* LoopScrollPrefabSource::GetObject(const std::string& poolName) {
    const std::string& name = poolName.empty() ? prefabName : poolName;
    // A failed load stores no pool, so FindPool then gives null, a second error is logged after
    // AddNewPool's own, and the next request for this name tries the load again.
    if (!CheckHasPool(name)) AddNewPool(name, LoadTemplate(name), 1);
    Pool* pool = FindPool(name);
    if (!pool) {
        engine::Log::Error("[EasyObjectPoolMgr]:Invalid pool name specified: " + name);
        return nullptr;
    }
    GameObject* obj = pool->NextAvailableObject(true);
    if (!obj) engine::Log::Warning("[EasyObjectPoolMgr]:No object available in " + name);
    return obj;
}

void LoopScrollPrefabSource::ReturnObjectToPool(GameObject* obj) {
    // An object that is no longer alive is dropped silently; the other two misuses below log a
    // warning.
    if (!engine::IsAlive(obj)) return;
    auto* marker = obj->GetComponent<PoolObject>();
    if (!marker) {
        engine::Log::Warning("Specified object is not a pooled instance: " + obj->name());
        return;
    }
    Pool* pool = FindPool(marker->mPoolName);
    if (!pool) {
        engine::Log::Warning("No pool available with name: " + marker->mPoolName);
        return;
    }
    pool->ReturnObjectToPool(marker);
}

void LoopScrollPrefabSource::ClearPool() {
    // Destroying an instance may run code that hands objects back: walk a detached set.
    auto pools = std::move(pools_);
    // A moved-from map is only guaranteed to be valid, not empty. Clearing it ensures that an
    // object handed back during the loop below finds no pool and just logs a warning.
    pools_.clear();
    for (auto& [name, pool] : pools) pool->Destory();
    bHasInitPool = false;
}

// The default name changes even when no pool can be made. If the pool already exists, it keeps its
// own template and size, and tmpl is ignored.
void LoopScrollPrefabSource::SetDefaultPool(const std::string& name, PoolTemplate tmpl) {
    prefabName = name;
    if (!CheckHasPool(name)) AddNewPool(name, std::move(tmpl), poolSize);
}

// The pool stays owned by pools_; the pointer is good until ClearPool.
Pool* LoopScrollPrefabSource::FindPool(const std::string& name) const {
    auto it = pools_.find(name);
    return it == pools_.end() ? nullptr : it->second.get();
}

// ---- LoopScrollRect: set-up -------------------------------------------------------------------------

LoopScrollRect::LoopScrollRect() = default;
LoopScrollRect::~LoopScrollRect() = default;

RectTransform* LoopScrollRect::content() const {
    return m_Content.get();
}
void LoopScrollRect::SetContent(RectTransform* c) {
    m_Content = c;
}
RectTransform* LoopScrollRect::viewport() const {
    return m_Viewport.get();
}
void LoopScrollRect::SetViewport(RectTransform* v) {
    m_Viewport = v;
    SetDirtyCaching();
}
// Without a live viewport, the list's own rectangle serves as the view.
RectTransform* LoopScrollRect::viewRect() const {
    if (RectTransform* v = m_Viewport.get()) return v;
    return engine::GetRect(gameObject());
}
engine::Transform* LoopScrollRect::elementTransform() const {
    return transform();
}

// Listeners must come off before the reference changes, because the stored id belongs to the old
// bar. ListenToScrollbars handles both bars, so the vertical one is resubscribed too. On an
// inactive list, subscribing is left to OnEnable.
void LoopScrollRect::SetHorizontalScrollbar(engine::Scrollbar* s) {
    ListenToScrollbars(false);
    m_HorizontalScrollbar = s;
    if (isActiveAndEnabled()) ListenToScrollbars(true);
    SetDirtyCaching();
}
void LoopScrollRect::SetVerticalScrollbar(engine::Scrollbar* s) {
    ListenToScrollbars(false);
    m_VerticalScrollbar = s;
    if (isActiveAndEnabled()) ListenToScrollbars(true);
    SetDirtyCaching();
}
void LoopScrollRect::SetHorizontalScrollbarVisibility(ScrollbarVisibility v) {
    m_HorizontalScrollbarVisibility = v;
    SetDirtyCaching();
}
void LoopScrollRect::SetVerticalScrollbarVisibility(ScrollbarVisibility v) {
    m_VerticalScrollbarVisibility = v;
    SetDirtyCaching();
}
void LoopScrollRect::SetHorizontalScrollbarSpacing(float v) {
    m_HorizontalScrollbarSpacing = v;
    SetDirty();
}
void LoopScrollRect::SetVerticalScrollbarSpacing(float v) {
    m_VerticalScrollbarSpacing = v;
    SetDirty();
}

// An id of 0 means not subscribed. The held listener is removed before a new one is added, so
// repeated calls with true leave one subscription per bar. The callbacks capture a bare this,
// which is why OnDisable must detach them.
void LoopScrollRect::ListenToScrollbars(bool listen) {
    if (engine::Scrollbar* h = m_HorizontalScrollbar.get()) {
        if (m_HBarListener) h->onValueChanged().RemoveListener(m_HBarListener);
        m_HBarListener = 0;
        if (listen)
            m_HBarListener = h->onValueChanged().AddListener([this](float v) { SetHorizontalNormalizedPosition(v); });
    }
    if (engine::Scrollbar* v = m_VerticalScrollbar.get()) {
        if (m_VBarListener) v->onValueChanged().RemoveListener(m_VBarListener);
        m_VBarListener = 0;
        if (listen)
            m_VBarListener = v->onValueChanged().AddListener([this](float x) { SetVerticalNormalizedPosition(x); });
    }
}

void LoopScrollRect::Awake() {
    prefabPool.SetRootGameObject(gameObject());
}

void LoopScrollRect::OnEnable() {
    ListenToScrollbars(true);
    engine::CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
    // A scroll asked for while the list was inactive starts when it is back (before its first
    // start the creation step starts it).
    if (m_Started && cacheScrollIndex != -1) {
        StartScrollRoutine(cacheScrollIndex, cacheScrollSpeed);
        cacheScrollIndex = -1;
        cacheScrollSpeed = 0.0f;
    }
}

// Zeroing the velocity keeps an old glide from resuming on the next enable. The layout is marked
// directly because SetDirty returns early for an inactive list.
void LoopScrollRect::OnDisable() {
    engine::CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    ListenToScrollbars(false);
    m_HasRebuiltLayout = false;
    m_Tracker.Clear();
    m_Velocity = Vector2();
    engine::LayoutRebuilder::MarkLayoutForRebuild(engine::GetRect(gameObject()));
}

void LoopScrollRect::OnDestroy() {
    engine::CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    prefabPool.ClearPool();
}

// A size change caused by a running layout pass is ignored; otherwise the pass would keep asking
// for another one.
void LoopScrollRect::OnRectTransformDimensionsChange() {
    if (!engine::CanvasUpdateRegistry::IsRebuildingLayout()) SetDirty();
}

void LoopScrollRect::Start() {
    // From here on, OnEnable may start a waiting scroll itself; before this point the request is
    // left for the end of this method.
    m_Started = true;
    prefabPool.SetRootGameObject(gameObject());
    RefillCells(0);
    // An index of -1 means no scroll is waiting. The request is started after the first fill and
    // then cleared, so a later OnEnable does not repeat it.
    if (cacheScrollIndex != -1) {
        StartScrollRoutine(cacheScrollIndex, cacheScrollSpeed);
        cacheScrollIndex = -1;
        cacheScrollSpeed = 0.0f;
    }
}

// A mismatch is only logged and the list carries on; content without a grid passes.
void LoopScrollRect::CheckGridConstraint(int wanted, const char* message) {
    if (!m_Content) return;
    auto* grid = m_Content->gameObject()->GetComponent<GridLayoutGroup>();
    if (grid && static_cast<int>(grid->constraint()) != wanted) engine::Log::Error(message);
}

void LoopScrollRect::SetDirty() {
    if (!IsActive()) return;
    engine::LayoutRebuilder::MarkLayoutForRebuild(engine::GetRect(gameObject()));
}

// Unlike SetDirty, this also queues the list's own Rebuild, which scrollbar and viewport changes
// need besides a new layout.
void LoopScrollRect::SetDirtyCaching() {
    if (!IsActive()) return;
    engine::CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
    engine::LayoutRebuilder::MarkLayoutForRebuild(engine::GetRect(gameObject()));
}

void LoopScrollRect::MarkContentLayout() {
    // The toolkit's groups re-lay out when their children change; the stand-in has no such notice.
    if (RectTransform* c = m_Content.get()) engine::LayoutRebuilder::MarkLayoutForRebuild(c);
}

// 0 marks the count as unread. The first call fixes it, and the fallback of 1 for content without
// a grid is cached as well.
int LoopScrollRect::contentConstraintCount() {
    if (mContentConstraintCount > 0) return mContentConstraintCount;
    mContentConstraintCount = 1;
    if (RectTransform* c = m_Content.get()) {
        if (auto* grid = c->gameObject()->GetComponent<GridLayoutGroup>())
            mContentConstraintCount = std::max(1, grid->constraintCount());
    }
    return mContentConstraintCount;
}

// A negative value marks the spacing as unread, since 0 is a valid spacing. The first call also
// fills m_GridLayout, which the GetSize methods test, and a grid's spacing along the scroll axis
// replaces that of a plain layout group.
float LoopScrollRect::contentSpacing() {
    if (mContentSpacing >= 0.0f) return mContentSpacing;
    mContentSpacing = 0.0f;
    if (RectTransform* c = m_Content.get()) {
        if (auto* group = c->gameObject()->GetComponent<engine::HorizontalOrVerticalLayoutGroup>())
            mContentSpacing = group->spacing();
        m_GridLayout = c->gameObject()->GetComponent<GridLayoutGroup>();
        if (GridLayoutGroup* grid = m_GridLayout.get()) mContentSpacing = GetDimension(grid->spacing());
    }
    return mContentSpacing;
}

// ---- variants --------------------------------------------------------------------------------------

void LoopHorizontalScrollRect::Start() {
    LoopScrollRect::Start();
    directionSign = ScrollDirection::HORIZONTAL;
    // Items that share one step along x must be a fixed number, contentConstraintCount, so the
    // grid has to fix its row count.
    CheckGridConstraint(static_cast<int>(GridLayoutGroup::Constraint::FixedRowCount),
                        "[LoopHorizontalScrollRect] unsupported GridLayoutGroup constraint");
}

float LoopHorizontalScrollRect::GetSize(RectTransform* item) {
    // This call must come before the m_GridLayout test because it sets that reference. Without a
    // grid, spacing 10, width 200 and scale 0.5 give 10 + 200 * 0.5 = 110.
    const float spacing = contentSpacing();
    if (!item) return spacing;
    if (m_GridLayout) return item->sizeDelta().x;
    return spacing + item->sizeDelta().x * item->transform()->localScale().x;
}

// The right edge is the list's end and the left edge its start. With threshold 100, a view of
// 0..400 and content of -150..350, 400 > 350 asks for a row at the end and 0 > -150 + 100 releases
// one at the start. The threshold leaves slack, so a row just added is not dropped at once.
bool LoopHorizontalScrollRect::UpdateItems(const Bounds& viewBounds, const Bounds& contentBounds) {
    const Vector3 vmin = viewBounds.min(), vmax = viewBounds.max();
    const Vector3 cmin = contentBounds.min(), cmax = contentBounds.max();
    return FillEnds(vmax.x > cmax.x, vmax.x < cmax.x - threshold, vmin.x < cmin.x, vmin.x > cmin.x + threshold);
}

void LoopVerticalScrollRect::Start() {
    LoopScrollRect::Start();
    directionSign = ScrollDirection::VERTICAL;
    // Scrolling along y needs a fixed number of items side by side, hence a fixed column count.
    CheckGridConstraint(static_cast<int>(GridLayoutGroup::Constraint::FixedColumnCount),
                        "[LoopVerticalScrollRect] unsupported GridLayoutGroup constraint");
}

// Same rule along y: without a grid, spacing 10, height 80 and scale 1.5 give 10 + 120 = 130.
float LoopVerticalScrollRect::GetSize(RectTransform* item) {
    const float spacing = contentSpacing();
    if (!item) return spacing;
    if (m_GridLayout) return item->sizeDelta().y;
    return spacing + item->sizeDelta().y * item->transform()->localScale().y;
}

// Y grows upwards, so the list's end is the minimum y and its start the maximum. With threshold
// 100, a view of -400..0 and content of -350..150, -349 > -400 asks for a row at the end and 0 <
// 150 - 100 releases one at the start.
bool LoopVerticalScrollRect::UpdateItems(const Bounds& viewBounds, const Bounds& contentBounds) {
    // A tolerance of 1 unit at both ends.
    const Vector3 vmin = viewBounds.min(), vmax = viewBounds.max();
    const Vector3 cmin = contentBounds.min(), cmax = contentBounds.max();
    // Because of the tolerance, a row is requested even when the edges coincide: with both
    // minimums at -400, -399 > -400 holds.
    return FillEnds(cmin.y + 1.0f > vmin.y, cmin.y + threshold < vmin.y, vmax.y > cmax.y - 1.0f,
                    vmax.y < cmax.y - threshold);
}

}  // namespace QM
