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

namespace QM {

using engine::Bounds;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {
constexpr float kFloatMax = std::numeric_limits<float>::max();

bool IsZero(Vector2 v) {
    return v.x == 0.0f && v.y == 0.0f;
}
bool SameBounds(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
}
float RubberDelta(float overStretching, float viewSize) {
    return (1.0f - 1.0f / (std::abs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
           engine::Mathf::Sign(overStretching);
}
}  // namespace

// ---- LoopScrollPrefabSource -------------------------------------------------------------------------

PoolTemplate LoopScrollPrefabSource::LoadTemplate(const std::string& path) {
    auto tmpl = std::dynamic_pointer_cast<engine::TemplateAsset>(HostAssets::Load(path));
    if (tmpl && tmpl->kind() != engine::AssetKind::Template) return nullptr;  // a scene is no item
    return tmpl;
}

bool LoopScrollPrefabSource::CheckHasInitPool() const {
    return !prefabObj || CheckHasPool(prefabName);
}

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
    pools_.clear();
    for (auto& [name, pool] : pools) pool->Destory();
    bHasInitPool = false;
}

void LoopScrollPrefabSource::SetDefaultPool(const std::string& name, PoolTemplate tmpl) {
    prefabName = name;
    if (!CheckHasPool(name)) AddNewPool(name, std::move(tmpl), poolSize);
}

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
RectTransform* LoopScrollRect::viewRect() const {
    if (RectTransform* v = m_Viewport.get()) return v;
    return engine::GetRect(gameObject());
}
engine::Transform* LoopScrollRect::elementTransform() const {
    return transform();
}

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

void LoopScrollRect::OnRectTransformDimensionsChange() {
    if (!engine::CanvasUpdateRegistry::IsRebuildingLayout()) SetDirty();
}

void LoopScrollRect::Start() {
    m_Started = true;
    prefabPool.SetRootGameObject(gameObject());
    RefillCells(0);
    if (cacheScrollIndex != -1) {
        StartScrollRoutine(cacheScrollIndex, cacheScrollSpeed);
        cacheScrollIndex = -1;
        cacheScrollSpeed = 0.0f;
    }
}

void LoopScrollRect::CheckGridConstraint(int wanted, const char* message) {
    if (!m_Content) return;
    auto* grid = m_Content->gameObject()->GetComponent<GridLayoutGroup>();
    if (grid && static_cast<int>(grid->constraint()) != wanted) engine::Log::Error(message);
}

void LoopScrollRect::SetDirty() {
    if (!IsActive()) return;
    engine::LayoutRebuilder::MarkLayoutForRebuild(engine::GetRect(gameObject()));
}

void LoopScrollRect::SetDirtyCaching() {
    if (!IsActive()) return;
    engine::CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
    engine::LayoutRebuilder::MarkLayoutForRebuild(engine::GetRect(gameObject()));
}

void LoopScrollRect::MarkContentLayout() {
    // The toolkit's groups re-lay out when their children change; the stand-in has no such notice.
    if (RectTransform* c = m_Content.get()) engine::LayoutRebuilder::MarkLayoutForRebuild(c);
}

int LoopScrollRect::contentConstraintCount() {
    if (mContentConstraintCount > 0) return mContentConstraintCount;
    mContentConstraintCount = 1;
    if (RectTransform* c = m_Content.get()) {
        if (auto* grid = c->gameObject()->GetComponent<GridLayoutGroup>())
            mContentConstraintCount = std::max(1, grid->constraintCount());
    }
    return mContentConstraintCount;
}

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

// ---- items ---------------------------------------------------------------------------------------

RectTransform* LoopScrollRect::InstantiateNextItem(int index, bool fill) {
    auto it = mItemPoolNameMap.find(index);
    static const std::string kDefault;
    GameObject* obj = prefabPool.GetObject(it == mItemPoolNameMap.end() ? kDefault : it->second);
    if (!obj) return nullptr;
    RectTransform* rect = engine::GetRect(obj);
    if (!rect) {
        engine::Log::Error("[LoopScrollRect] item " + obj->name() + " is no interface element");
        prefabPool.ReturnObjectToPool(obj);
        return nullptr;
    }
    obj->transform()->SetParent(m_Content->transform(), false);
    obj->SetActive(true);
    if (fill) OnUpdateItem(obj, index);
    obj->transform()->SetLocalScale(Vector3(itemUIScale, itemUIScale, itemUIScale));
    MarkContentLayout();
    return rect;
}

void LoopScrollRect::ReturnItem(GameObject* item) {
    prefabPool.ReturnObjectToPool(item);
    // A handed-back object that is not one of the list's pooled instances still leaves the window.
    if (engine::IsAlive(item) && m_Content && item->transform()->parent() == m_Content->transform())
        item->transform()->SetParent(transform(), false);
    MarkContentLayout();
}

void LoopScrollRect::OnUpdateItem(GameObject* item, int index) {
    if (!engine::IsAlive(item)) return;
    ++rebindCount_;
    item->SetName("item_" + std::to_string(index));
    if (OnUpdateItemForDelegate) OnUpdateItemForDelegate(item, index);
}

bool LoopScrollRect::ChildFitsIndex(GameObject* child, int index) const {
    auto it = mItemPoolNameMap.find(index);
    if (it == mItemPoolNameMap.end()) return true;
    auto* marker = child->GetComponent<PoolObject>();
    return marker && marker->mPoolName == it->second;
}

void LoopScrollRect::ShiftPositions(Vector2 offset) {
    if (RectTransform* c = m_Content.get()) c->SetAnchoredPosition(c->anchoredPosition() + offset);
    m_PrevPosition += offset;
    m_ContentStartPosition += offset;
}

void LoopScrollRect::GrowThreshold(float size) {
    if (size > threshold) threshold = size * 1.1f;
}

bool LoopScrollRect::FillEnds(bool needEnd, bool spareEnd, bool needStart, bool spareStart) {
    bool changed = false;
    if (needEnd) {
        const float size = NewItemAtEnd();
        if (size > 0.0f) {
            GrowThreshold(size);
            changed = true;
        }
    } else if (spareEnd) {
        changed = DeleteItemAtEnd() > 0.0f;
    }
    if (needStart) {
        const float size = NewItemAtStart();
        if (size > 0.0f) {
            GrowThreshold(size);
            changed = true;
        }
    } else if (spareStart && DeleteItemAtStart() > 0.0f) {
        changed = true;
    }
    return changed;
}

float LoopScrollRect::NewItemAtStart() {
    const int c = contentConstraintCount();
    if (totalCount >= 0 && itemTypeStart - c < 0) return 0.0f;
    float size = 0.0f;
    for (int i = 0; i < c; ++i) {
        RectTransform* item = InstantiateNextItem(itemTypeStart - 1, true);
        if (!item) break;
        --itemTypeStart;
        item->transform()->SetSiblingIndex(0);
        size = std::max(GetSize(item), size);
    }
    if (!reverseDirection && size > 0.0f) ShiftPositions(GetVector(size));
    return size;
}

float LoopScrollRect::NewItemAtEnd() {
    if (totalCount >= 0 && itemTypeEnd >= totalCount) return 0.0f;
    const int c = contentConstraintCount();
    float size = 0.0f;
    const int count = c - (m_Content->transform()->childCount() % c);
    for (int i = 0; i < count; ++i) {
        RectTransform* item = InstantiateNextItem(itemTypeEnd, true);
        if (!item) break;
        size = std::max(GetSize(item), size);
        ++itemTypeEnd;
        if (totalCount >= 0 && itemTypeEnd >= totalCount) break;
    }
    if (reverseDirection && size > 0.0f) ShiftPositions(-GetVector(size));
    return size;
}

float LoopScrollRect::DeleteItemAtStart() {
    engine::Transform* t = m_Content->transform();
    if (!mEnableLoopMode || t->childCount() == 0) return 0.0f;
    if (!(totalCount < 0 || CheckCanDeleteItem(itemTypeStart))) return 0.0f;
    const int c = contentConstraintCount();
    float size = 0.0f;
    for (int i = 0; i < c && t->childCount() > 0; ++i) {
        GameObject* old = t->GetChild(0)->gameObject();
        size = std::max(GetSize(engine::GetRect(old)), size);
        ReturnItem(old);
        ++itemTypeStart;
    }
    if (!reverseDirection && size > 0.0f) ShiftPositions(-GetVector(size));
    return size;
}

float LoopScrollRect::DeleteItemAtEnd() {
    engine::Transform* t = m_Content->transform();
    if (!mEnableLoopMode || t->childCount() == 0) return 0.0f;
    const int c = contentConstraintCount();
    if (!(totalCount < 0 || itemTypeStart >= c || CheckCanDeleteItem(itemTypeEnd - 1))) return 0.0f;
    const int lastRow = t->childCount() % c == 0 ? c : t->childCount() % c;
    float size = 0.0f;
    for (int i = 0; i < lastRow && t->childCount() > 0; ++i) {
        GameObject* old = t->GetChild(t->childCount() - 1)->gameObject();
        size = std::max(GetSize(engine::GetRect(old)), size);
        ReturnItem(old);
        --itemTypeEnd;
        if (itemTypeEnd % c == 0 || t->childCount() == 0) break;
    }
    if (reverseDirection && size > 0.0f) ShiftPositions(GetVector(size));
    return size;
}

bool LoopScrollRect::CheckCanDeleteItem(int index) {
    RectTransform* c = m_Content.get();
    if (!c) return false;
    const int axis = directionSign == ScrollDirection::HORIZONTAL ? 0 : (directionSign == ScrollDirection::VERTICAL ? 1 : -1);
    if (axis < 0) return true;
    float itemLength = 0.0f;
    GridLayoutGroup* grid = c->gameObject()->GetComponent<GridLayoutGroup>();
    if (grid && grid->cellSize()[axis] > 0.0f) {
        itemLength = grid->cellSize()[axis];
    } else if (GameObject* item = GetItemByIdx(index)) {
        itemLength = engine::GetRect(item)->rect().size()[axis];
    }
    return c->rect().size()[axis] - itemLength > viewRect()->rect().size()[axis];
}

void LoopScrollRect::ShiftPoolMap(int from, int by) {
    std::map<int, std::string> shifted;
    for (auto& [index, name] : mItemPoolNameMap) shifted.emplace(index >= from ? index + by : index, std::move(name));
    mItemPoolNameMap = std::move(shifted);
}

// ---- list operations -------------------------------------------------------------------------------

float LoopScrollRect::GetSizeToFill() const {
    RectTransform* v = viewRect();
    if (!v) return 0.0f;
    return directionSign == ScrollDirection::VERTICAL ? v->rect().height : v->rect().width;
}

void LoopScrollRect::ClearCells() {
    if (RectTransform* c = m_Content.get()) {
        engine::Transform* t = c->transform();
        for (int i = t->childCount() - 1; i >= 0; --i) {
            if (i < t->childCount()) ReturnItem(t->GetChild(i)->gameObject());
        }
    }
    itemTypeStart = itemTypeEnd = 0;
    totalCount = 0;
    mItemPoolNameMap.clear();
}

void LoopScrollRect::RefillCells(int offset) {
    if (!m_Content) return;
    if (!prefabPool.bHasInitPool) {
        prefabPool.SetRootGameObject(gameObject());
        prefabPool.InitPool();
    }
    StopMovement();
    itemTypeStart = reverseDirection ? totalCount - offset : offset;
    itemTypeEnd = itemTypeStart;
    engine::Transform* t = m_Content->transform();
    for (int i = t->childCount() - 1; i >= 0; --i) {
        if (i < t->childCount()) ReturnItem(t->GetChild(i)->gameObject());
    }
    const float sizeToFill = GetSizeToFill();
    float sizeFilled = 0.0f;
    while (sizeToFill > 0.0f && sizeFilled < sizeToFill) {
        const float size = reverseDirection ? NewItemAtStart() : NewItemAtEnd();
        if (size <= 0.0f) break;
        sizeFilled += size;
    }
    Vector2 pos = m_Content->anchoredPosition();
    pos[directionSign == ScrollDirection::VERTICAL ? 1 : 0] = 0.0f;
    m_Content->SetAnchoredPosition(pos);
}

void LoopScrollRect::RefillCellsFromEnd(int offset) {
    if (!m_Content || totalCount < 0 || contentConstraintCount() > 1) return;
    if (!prefabPool.bHasInitPool) {
        prefabPool.SetRootGameObject(gameObject());
        prefabPool.InitPool();
    }
    StopMovement();
    itemTypeEnd = reverseDirection ? offset : totalCount - offset;
    itemTypeStart = itemTypeEnd;
    engine::Transform* t = m_Content->transform();
    for (int i = t->childCount() - 1; i >= 0; --i) {
        if (i < t->childCount()) ReturnItem(t->GetChild(i)->gameObject());
    }
    const float sizeToFill = GetSizeToFill();
    float sizeFilled = 0.0f;
    while (sizeFilled < sizeToFill) {
        const float size = reverseDirection ? NewItemAtEnd() : NewItemAtStart();
        if (size <= 0.0f) break;
        sizeFilled += size;
    }
    Vector2 pos = m_Content->anchoredPosition();
    const float along = std::max(0.0f, sizeFilled - sizeToFill);
    pos[directionSign == ScrollDirection::VERTICAL ? 1 : 0] = reverseDirection ? -along : along;
    m_Content->SetAnchoredPosition(pos);
}

void LoopScrollRect::RefreshCells() {
    RectTransform* c = m_Content.get();
    if (!c) return;
    engine::Transform* t = c->transform();
    itemTypeEnd = itemTypeStart;
    for (int i = 0; i < t->childCount(); ++i) {
        GameObject* child = t->GetChild(i)->gameObject();
        if (itemTypeEnd >= totalCount) {
            ReturnItem(child);
            --i;
            continue;
        }
        if (!ChildFitsIndex(child, itemTypeEnd)) {
            ReturnItem(child);
            RectTransform* item = InstantiateNextItem(itemTypeEnd, false);
            if (!item) {
                // No object of that kind: the rest of the window cannot be shown in order.
                while (t->childCount() > i) ReturnItem(t->GetChild(t->childCount() - 1)->gameObject());
                break;
            }
            item->transform()->SetSiblingIndex(i);
            child = item->gameObject();
        }
        OnUpdateItem(child, itemTypeEnd);
        ++itemTypeEnd;
    }
}

void LoopScrollRect::SetTotalCount(int count) {
    if (count == totalCount) return;
    const int old = totalCount;
    totalCount = count;
    StopMovement();
    if (count <= 0) {
        ClearCells();
        return;
    }
    RectTransform* content = m_Content.get();
    if (!content) return;
    engine::Transform* t = content->transform();
    const int n = t->childCount();
    if (n == old) {
        if (count > old) {
            RefillCells(0);
        } else {
            RefreshCells();
        }
        return;
    }
    if (count >= itemTypeEnd) return;
    if (n >= count) {
        RefillCells(0);
        return;
    }
    // Keep the rows present and move the window to end at the new total.
    const int c = contentConstraintCount();
    const int r = ((n - 1 + c) / c - 1) * c + (count % c == 0 ? c : count % c);
    itemTypeStart = count - r;
    itemTypeEnd = count;
    for (int i = n - 1; i >= 0; --i) {
        if (i >= t->childCount()) continue;
        GameObject* child = t->GetChild(i)->gameObject();
        if (i < r) {
            OnUpdateItem(child, itemTypeStart + i);
        } else {
            ReturnItem(child);
        }
    }
}

void LoopScrollRect::SetViewSize(Vector2 size) {
    if (RectTransform* own = engine::GetRect(gameObject())) {
        own->SetSizeWithCurrentAnchors(0, size.x);
        own->SetSizeWithCurrentAnchors(1, size.y);
    }
    if (RectTransform* c = m_Content.get()) {
        c->SetSizeWithCurrentAnchors(0, size.x);
        c->SetSizeWithCurrentAnchors(1, size.y);
    }
    const int axis = directionSign == ScrollDirection::VERTICAL ? 1 : 0;
    for (GameObject* tip : {imgDown.get(), imgUp.get()}) {
        if (RectTransform* r = engine::GetRect(tip)) {
            Vector2 p = r->anchoredPosition();
            p[axis] = 0.0f;
            r->SetAnchoredPosition(p);
        }
    }
}

void LoopScrollRect::SetAutoFitViewMaxSizeValue(float value) {
    autoFitViewMaxSizeValue = value;
    const Vector2 size = m_Content ? m_Content->rect().size() : Vector2();
    autoFitViewMaxSize =
        directionSign == ScrollDirection::VERTICAL ? Vector2(size.x, value) : Vector2(value, size.y);
}

void LoopScrollRect::AddPrefabTemplate(const std::string& poolName, int poolSize) {
    if (prefabPool.CheckHasPool(poolName)) return;
    prefabPool.AddNewPool(poolName, LoopScrollPrefabSource::LoadTemplate(poolName), poolSize);
}

void LoopScrollRect::SetDefaultPool(const std::string& poolName) {
    prefabPool.SetDefaultPool(poolName, LoopScrollPrefabSource::LoadTemplate(poolName));
}

void LoopScrollRect::UpdateItemPoolMapByIndex(int index, const std::string& poolName) {
    mItemPoolNameMap[index] = poolName;
}

void LoopScrollRect::UpdateItemPoolMap(const std::vector<int>* indices, const std::vector<std::string>* poolNames) {
    if (!indices || !poolNames || indices->size() != poolNames->size()) return;
    mItemPoolNameMap.clear();
    for (std::size_t i = 0; i < indices->size(); ++i) mItemPoolNameMap[(*indices)[i]] = (*poolNames)[i];
}

GameObject* LoopScrollRect::AddItemByPollName(int index, const std::string& poolName) {
    // An entry goes before an existing one or at the end; anywhere else would count an entry that
    // is not there and move the window off the items it shows. A full count cannot grow.
    if (index < 0 || (totalCount >= 0 && index > totalCount) || totalCount == std::numeric_limits<int>::max()) {
        engine::Log::Warning("[LoopScrollRect] AddItemByPollName: no place " + std::to_string(index) + " in " +
                             std::to_string(totalCount));
        return nullptr;
    }
    ShiftPoolMap(index, 1);
    if (!poolName.empty() && !prefabPool.CheckIsDefaultPool(poolName)) mItemPoolNameMap[index] = poolName;
    GameObject* result = nullptr;
    if (m_Content && itemTypeStart <= index && index <= itemTypeEnd) {
        if (RectTransform* item = InstantiateNextItem(index, false)) {
            item->transform()->SetSiblingIndex(index - itemTypeStart);
            ++itemTypeEnd;
            result = item->gameObject();
        }
    } else if (index < itemTypeStart) {
        // The shown entries all moved up by one: the window follows them, so each item keeps
        // showing the entry it was filled with.
        ++itemTypeStart;
        ++itemTypeEnd;
    }
    if (totalCount >= 0) ++totalCount;  // an unbounded list stays unbounded
    return result;
}

bool LoopScrollRect::RemoveItemByIndex(int index) {
    if (index < 0 || (totalCount >= 0 && index >= totalCount)) {
        engine::Log::Warning("[LoopScrollRect] RemoveItemByIndex: no entry " + std::to_string(index) + " in " +
                             std::to_string(totalCount));
        return false;
    }
    mItemPoolNameMap.erase(index);
    ShiftPoolMap(index + 1, -1);
    if (index >= itemTypeStart && index < itemTypeEnd) {
        if (GameObject* item = GetItemByIdx(index)) ReturnItem(item);
        --itemTypeEnd;
    } else if (index < itemTypeStart) {
        // The shown entries all moved down by one: keep each item on its entry.
        --itemTypeStart;
        --itemTypeEnd;
    }
    if (totalCount > 0) --totalCount;
    return true;
}

bool LoopScrollRect::RemoveItem(GameObject* item) {
    const int index = GetItemIndexBytItem(item);
    if (index < 0) return false;
    return RemoveItemByIndex(index);
}

int LoopScrollRect::GetItemIndexBytItem(GameObject* item) const {
    RectTransform* c = m_Content.get();
    if (!c || !engine::IsAlive(item)) return -1;
    engine::Transform* t = c->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        if (t->GetChild(i)->gameObject() == item) return itemTypeStart + i;
    }
    return -1;
}

GameObject* LoopScrollRect::GetItemByIdx(int index) const {
    RectTransform* c = m_Content.get();
    if (!c || index < itemTypeStart || index >= itemTypeEnd) return nullptr;
    const int p = index - itemTypeStart;
    engine::Transform* t = c->transform();
    return p < t->childCount() ? t->GetChild(p)->gameObject() : nullptr;
}

void LoopScrollRect::StopMovement() {
    m_Velocity = Vector2();
}

void LoopScrollRect::ForceUpdateLayoutImmediate() {
    if (RectTransform* c = m_Content.get()) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(c);
    UpdateBounds(false);
}

bool LoopScrollRect::IsScrolledTop() {
    if (itemTypeStart > 0) return false;
    RectTransform* c = m_Content.get();
    if (!c || c->transform()->childCount() == 0) return true;
    const int axis = directionSign == ScrollDirection::VERTICAL ? 1 : 0;
    const Bounds b = GetBounds4Item(itemTypeStart);
    return b.max()[axis] <= m_ViewBounds.max()[axis] + 10.0f;
}

bool LoopScrollRect::IsScrolledBottom() {
    if (itemTypeEnd < totalCount) return false;
    RectTransform* c = m_Content.get();
    if (!c || c->transform()->childCount() == 0) return true;
    const int axis = directionSign == ScrollDirection::VERTICAL ? 1 : 0;
    const Bounds b = GetBounds4Item(itemTypeEnd - 1);
    return b.min()[axis] >= m_ViewBounds.min()[axis] - 10.0f;
}

// ---- scrolling to an entry ---------------------------------------------------------------------------

Bounds LoopScrollRect::GetBounds4Item(int index) const {
    GameObject* item = GetItemByIdx(index);
    RectTransform* view = viewRect();
    if (!item || !view) return Bounds();
    return Extension::CalculateRelativeRectTransformBounds(view, engine::GetRect(item));
}

float LoopScrollRect::ItemOffsetInView(const Bounds& item) const {
    const Vector3 vmin = m_ViewBounds.min(), vmax = m_ViewBounds.max();
    const Vector3 imin = item.min(), imax = item.max();
    if (directionSign == ScrollDirection::VERTICAL) {
        if (imax.y > vmax.y) return vmax.y - imax.y;
        if (imin.y < vmin.y) return vmin.y - imin.y;
        return 0.0f;
    }
    if (imax.x > vmax.x) return imax.x - vmax.x;
    if (imin.x < vmin.x) return imin.x - vmin.x;
    return 0.0f;
}

void LoopScrollRect::ScrollToItemIdx(int index, bool animation) {
    if (index < 0 || index >= totalCount || !m_Content) return;
    if (!animation) {
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content.get());
        const engine::Rect vr = viewRect()->rect();
        m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
        Bounds itemBounds;
        if (itemTypeStart <= index && index <= itemTypeEnd) {
            itemBounds = GetBounds4Item(index);
        } else {
            const int len = itemTypeEnd - itemTypeStart;
            const int mid = (itemTypeStart + itemTypeEnd) / 2;
            if (index > mid) {
                itemBounds = GetBounds4Item(itemTypeEnd - 1);
                itemTypeStart = index + 1 - len;
                itemTypeEnd = index + 1;
            } else {
                itemBounds = GetBounds4Item(itemTypeStart);
                itemTypeStart = index;
                itemTypeEnd = index + len;
            }
        }
        const float offset = ItemOffsetInView(itemBounds);
        if (offset != 0.0f) {
            ShiftPositions(GetVector(offset));
            RefreshCells();
            StopMovement();
            UpdatePrevData();
        }
        return;
    }
    StopScrollRoutine();
    const int len = itemTypeEnd - itemTypeStart;
    if (index > itemTypeEnd) {
        const int d = index - itemTypeEnd;
        const int jump = d - std::min(d, maxScrollPageCnt * len);
        itemTypeStart += jump;
        itemTypeEnd += jump;
    } else if (index < itemTypeStart) {
        const int d = itemTypeStart - index;
        const int jump = d - std::min(d, maxScrollPageCnt * len);
        itemTypeStart -= jump;
        itemTypeEnd -= jump;
    }
    const float speed =
        len > 0 ? static_cast<float>(std::max(1, std::abs((index - itemTypeEnd) / len))) * 1000.0f : 1000.0f;
    if (!IsActive()) {
        cacheScrollIndex = index;
        cacheScrollSpeed = speed;
        return;
    }
    StartScrollRoutine(index, speed);
}

void LoopScrollRect::ScrollToBottom(bool animation) {
    if (totalCount <= 0) return;
    ScrollToItemIdx(totalCount - 1, animation);
}

void LoopScrollRect::StartScrollRoutine(int index, float speed) {
    StopScrollRoutine();
    m_ScrollRoutine = StartRoutine(ScrollToCellRoutine(index, speed));
}

void LoopScrollRect::StopScrollRoutine() {
    if (m_ScrollRoutine.running()) StopRoutine(m_ScrollRoutine);
    m_ScrollRoutine = engine::RoutineHandle();
}

engine::Routine LoopScrollRect::ScrollToCellRoutine(int index, float speed) {
    co_await engine::NextFrame{};
    bool needMoving = true;
    while (needMoving) {
        if (!m_Content) co_return;
        // The count may shrink or the list be cleared mid-scroll: a target that left the list can
        // never come into the window, so the scroll ends where it is.
        if (index < 0 || index >= totalCount) break;
        if (!m_Dragging) {
            const float step = engine::Time::deltaTime() * speed;
            float move = 0.0f;
            if (index < itemTypeStart) {
                move = -step;
            } else if (index >= itemTypeEnd) {
                move = step;
            } else {
                const engine::Rect vr = viewRect()->rect();
                m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
                const float offset = ItemOffsetInView(GetBounds4Item(index));
                if (std::abs(offset) >= step && step > 0.0f) {
                    move = offset > 0.0f ? step : -step;
                } else {
                    move = offset;
                    needMoving = false;
                }
            }
            if (move != 0.0f) {
                ShiftPositions(GetVector(move));
                onMoving->Invoke();
            }
        }
        if (needMoving) co_await engine::NextFrame{};
    }
    StopMovement();
    UpdatePrevData();
}

// ---- bounds ----------------------------------------------------------------------------------------

Bounds LoopScrollRect::GetBounds() const {
    RectTransform* c = m_Content.get();
    RectTransform* view = viewRect();
    if (!c || !view) return Bounds();
    const auto corners = c->GetWorldCorners();
    Vector3 vMin(kFloatMax, kFloatMax, kFloatMax), vMax(-kFloatMax, -kFloatMax, -kFloatMax);
    for (const Vector3& corner : corners) {
        const Vector3 v = view->transform()->InverseTransformPoint(corner);
        vMin = Vector3::Min(v, vMin);
        vMax = Vector3::Max(v, vMax);
    }
    Bounds b;
    b.SetMinMax(vMin, vMax);
    return b;
}

void LoopScrollRect::UpdateBounds(bool updateItems) {
    RectTransform* view = viewRect();
    if (!view) return;
    const engine::Rect vr = view->rect();
    m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
    m_ContentBounds = GetBounds();
    RectTransform* c = m_Content.get();
    if (!c) return;
    if (prefabPool.prefabObj && !prefabPool.CheckHasInitPool()) return;
    if (updateItems && UpdateItems(m_ViewBounds, m_ContentBounds)) {
        engine::ForceUpdateCanvases();
        m_ContentBounds = GetBounds();
    }
    Vector3 contentSize = m_ContentBounds.size();
    const Vector3 rawSize = contentSize;
    Vector3 contentPos = m_ContentBounds.center;
    const Vector2 pivot = c->pivot();
    const Vector3 excess = m_ViewBounds.size() - contentSize;
    const int scrollAxis = directionSign == ScrollDirection::VERTICAL ? 1 : 0;
    bool canDrag = std::abs(excess.x) >= 0.001f || std::abs(excess.y) >= 0.001f;
    for (int axis = 0; axis < 2; ++axis) {
        if (excess[axis] > 0.0f && std::abs(excess[axis]) >= 0.001f) {
            contentPos[axis] -= excess[axis] * (pivot[axis] - 0.5f);
            contentSize[axis] = m_ViewBounds.size()[axis];
            if (axis == scrollAxis) canDrag = false;
        }
    }
    if (bEnableAutoUpdateDragSt) bEnableDrag = canDrag;
    if (bEnableAutoFitViewSize) {
        Vector2 target(rawSize.x, rawSize.y);
        if (autoFitViewMaxSizeValue != 0.0f) {
            target[scrollAxis] = std::min(target[scrollAxis], autoFitViewMaxSizeValue);
            autoFitViewMaxSize = target;
        }
        const Vector2 own = engine::GetRect(gameObject())->rect().size();
        if (std::abs(own.x - target.x) > 0.001f || std::abs(own.y - target.y) > 0.001f) {
            SetViewSize(target);
            onAutoFitSizeEvent->Invoke();
        }
    }
    m_ContentBounds = Bounds(contentPos, contentSize);
}

Vector2 LoopScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (m_MovementType == MovementType::Unrestricted) return offset;
    const Vector3 vmin = m_ViewBounds.min(), vmax = m_ViewBounds.max();
    Vector3 cmin = m_ContentBounds.min(), cmax = m_ContentBounds.max();
    const bool moves[2] = {m_Horizontal, m_Vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!moves[axis]) continue;
        cmin[axis] += delta[axis];
        cmax[axis] += delta[axis];
        if (cmin[axis] > vmin[axis]) {
            offset[axis] = vmin[axis] - cmin[axis];
        } else if (cmax[axis] < vmax[axis]) {
            offset[axis] = vmax[axis] - cmax[axis];
        }
        if (std::abs(offset[axis]) < 0.001f) offset[axis] = 0.0f;
    }
    return offset;
}

void LoopScrollRect::UpdatePrevData() {
    m_PrevPosition = m_Content ? m_Content->anchoredPosition() : Vector2();
    m_PrevViewBounds = m_ViewBounds;
    m_PrevContentBounds = m_ContentBounds;
}

void LoopScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = m_Content.get();
    if (!c) return;
    const Vector2 current = c->anchoredPosition();
    if (!m_Horizontal) position.x = current.x;
    if (!m_Vertical) position.y = current.y;
    if (position != current) {
        c->SetAnchoredPosition(position);
        UpdateBounds(true);
    }
}

// ---- per frame -------------------------------------------------------------------------------------

void LoopScrollRect::EnsureLayoutHasRebuilt() {
    if (!m_HasRebuiltLayout && !engine::CanvasUpdateRegistry::IsRebuildingLayout()) engine::ForceUpdateCanvases();
}

void LoopScrollRect::LateUpdate() {
    RectTransform* c = m_Content.get();
    if (!c) return;
    EnsureLayoutHasRebuilt();
    UpdateScrollbarVisibility();
    UpdateBounds(true);
    const float deltaTime = engine::Time::unscaledDeltaTime();
    Vector2 offset = CalculateOffset(Vector2());
    if (!m_Dragging && (!IsZero(offset) || !IsZero(m_Velocity))) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            if (m_MovementType == MovementType::Elastic && offset[axis] != 0.0f) {
                float speed = m_Velocity[axis];
                position[axis] = engine::Mathf::SmoothDamp(c->anchoredPosition()[axis],
                                                           c->anchoredPosition()[axis] + offset[axis], speed,
                                                           m_Elasticity, engine::Mathf::Infinity, deltaTime);
                m_Velocity[axis] = speed;
            } else if (m_Inertia) {
                m_Velocity[axis] *= std::pow(m_DecelerationRate, deltaTime);
                if (std::abs(m_Velocity[axis]) < 1.0f) m_Velocity[axis] = 0.0f;
                position[axis] += m_Velocity[axis] * deltaTime;
            } else {
                m_Velocity[axis] = 0.0f;
            }
            if (std::abs(m_Velocity[axis]) < 0.001f) m_Velocity[axis] = 0.0f;
        }
        if (!IsZero(m_Velocity)) {
            isMoving = true;
            if (m_MovementType == MovementType::Clamped) {
                offset = CalculateOffset(position - c->anchoredPosition());
                position += offset;
            }
            onMoving->Invoke();
            SetContentAnchoredPosition(position);
        } else {
            if (isMoving) onMoveEnd->Invoke();
            isMoving = false;
        }
    }
    if (!m_Content) return;  // a listener may have destroyed the content
    if (m_Dragging && m_Inertia && deltaTime > 0.0f) {
        const Vector2 newVelocity = (c->anchoredPosition() - m_PrevPosition) / deltaTime;
        m_Velocity = Vector2::Lerp(m_Velocity, newVelocity, deltaTime * 10.0f);
    }
    if (!SameBounds(m_ViewBounds, m_PrevViewBounds) || !SameBounds(m_ContentBounds, m_PrevContentBounds) ||
        c->anchoredPosition() != m_PrevPosition) {
        UpdateScrollbars(offset);
        m_OnValueChanged.Invoke(normalizedPosition());
        UpdatePrevData();
    }
    if (GameObject* down = imgDown.get()) down->SetActive(!IsScrolledBottom());
    if (GameObject* up = imgUp.get()) up->SetActive(!IsScrolledTop());
    OnLateUpdate();
}

// ---- pointer handling -------------------------------------------------------------------------------

void LoopScrollRect::OnInitializePotentialDrag(engine::PointerEventData& e) {
    if (e.button != engine::InputButton::Left) return;
    if (!IsZero(m_Velocity)) onMoveEnd->Invoke();
    m_Velocity = Vector2();
}

void LoopScrollRect::OnBeginDrag(engine::PointerEventData& e) {
    if (e.button != engine::InputButton::Left || !IsActive()) return;
    // A list that moves on one axis only hands a drag across that axis to the scroll view above
    // it (a horizontal list inside a vertical one).
    if (m_Horizontal != m_Vertical) {
        const Vector2 d = e.position - e.pressPosition;
        const bool across = m_Horizontal ? std::abs(d.y) > std::abs(d.x) : std::abs(d.x) > std::abs(d.y);
        if (across && engine::ExecuteEvents::HandDragToParent(gameObject(), e)) return;
    }
    if (!bEnableDrag) return;
    UpdateBounds(false);
    StopScrollRoutine();
    m_PointerStartLocalCursor = Vector2();
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera,
                                                                     m_PointerStartLocalCursor);
    m_ContentStartPosition = m_Content ? m_Content->anchoredPosition() : Vector2();
    m_Dragging = true;
}

void LoopScrollRect::OnEndDrag(engine::PointerEventData& e) {
    if (e.button != engine::InputButton::Left) return;
    m_Dragging = false;
}

void LoopScrollRect::OnDrag(engine::PointerEventData& e) {
    if (!bEnableDrag || e.button != engine::InputButton::Left || !IsActive() || !m_Content) return;
    Vector2 localCursor;
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), e.position, e.pressEventCamera,
                                                                          localCursor))
        return;
    UpdateBounds(false);
    const Vector2 pointerDelta = localCursor - m_PointerStartLocalCursor;
    Vector2 position = m_ContentStartPosition + pointerDelta;
    const Vector2 offset = CalculateOffset(position - m_Content->anchoredPosition());
    position += offset;
    if (m_MovementType == MovementType::Elastic) {
        const Vector3 viewSize = m_ViewBounds.size();
        if (offset.x != 0.0f) position.x -= RubberDelta(offset.x, viewSize.x) * rubberScale;
        if (offset.y != 0.0f) position.y -= RubberDelta(offset.y, viewSize.y) * rubberScale;
    }
    onMoving->Invoke();
    SetContentAnchoredPosition(position);
}

void LoopScrollRect::OnScroll(engine::PointerEventData& e) {
    if (!IsActive() || !m_Content) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds(false);
    Vector2 delta = e.scrollDelta;
    delta.y *= -1.0f;
    if (m_Vertical && !m_Horizontal) {
        if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (m_Horizontal && !m_Vertical) {
        if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
        delta.y = 0.0f;
    }
    Vector2 position = m_Content->anchoredPosition() + delta * m_ScrollSensitivity;
    if (m_MovementType == MovementType::Clamped) position += CalculateOffset(position - m_Content->anchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateBounds(false);
}

void LoopScrollRect::OnPointerClick(engine::PointerEventData& /*e*/) {
    if (onClickEvent) onClickEvent->Invoke();
}

// ---- normalised position ------------------------------------------------------------------------------

Vector2 LoopScrollRect::normalizedPosition() {
    return Vector2(horizontalNormalizedPosition(), verticalNormalizedPosition());
}

void LoopScrollRect::SetNormalizedPosition(Vector2 v) {
    SetNormalizedPosition(v.x, 0);
    SetNormalizedPosition(v.y, 1);
}

float LoopScrollRect::horizontalNormalizedPosition() {
    UpdateBounds(false);
    const int window = itemTypeEnd - itemTypeStart;
    if (totalCount < 1 || window <= 0) return 0.5f;
    const float e = m_ContentBounds.size().x / static_cast<float>(window);
    const float full = e * static_cast<float>(totalCount);
    const float start = m_ContentBounds.min().x - e * static_cast<float>(itemTypeStart);
    const float viewWidth = m_ViewBounds.size().x;
    if (full <= viewWidth) return m_ViewBounds.min().x > start ? 1.0f : 0.0f;
    return (m_ViewBounds.min().x - start) / (full - viewWidth);
}

float LoopScrollRect::verticalNormalizedPosition() {
    UpdateBounds(false);
    const int window = itemTypeEnd - itemTypeStart;
    if (totalCount < 1 || window <= 0) return 0.5f;
    const float e = m_ContentBounds.size().y / static_cast<float>(window);
    const float full = e * static_cast<float>(totalCount);
    const float start = m_ContentBounds.max().y + e * static_cast<float>(itemTypeStart);
    const float viewHeight = m_ViewBounds.size().y;
    if (full <= viewHeight) return start > m_ViewBounds.max().y ? 1.0f : 0.0f;
    return (start - m_ViewBounds.max().y) / (full - viewHeight);
}

void LoopScrollRect::SetNormalizedPosition(float value, int axis) {
    const int window = itemTypeEnd - itemTypeStart;
    RectTransform* c = m_Content.get();
    if (!c || window <= 0 || totalCount <= 0) return;
    EnsureLayoutHasRebuilt();
    UpdateBounds(false);
    Vector3 local = c->transform()->localPosition();
    float target = local[axis];
    const float e = m_ContentBounds.size()[axis] / static_cast<float>(window);
    const float full = e * static_cast<float>(totalCount);
    const float viewLength = m_ViewBounds.size()[axis];
    if (axis == 0) {
        const float start = m_ContentBounds.min().x - e * static_cast<float>(itemTypeStart);
        target += m_ViewBounds.min().x - value * (full - viewLength) - start;
    } else {
        const float start = m_ContentBounds.max().y + e * static_cast<float>(itemTypeStart);
        target -= start - value * (full - viewLength) - m_ViewBounds.max().y;
    }
    if (std::abs(local[axis] - target) > 0.01f) {
        local[axis] = target;
        c->transform()->SetLocalPosition(local);
        m_Velocity[axis] = 0.0f;
        UpdateBounds(true);
    }
}

// ---- scrollbars and layout -----------------------------------------------------------------------------

bool LoopScrollRect::hScrollingNeeded() const {
    return m_ContentBounds.size().x > m_ViewBounds.size().x + 0.01f;
}
bool LoopScrollRect::vScrollingNeeded() const {
    return m_ContentBounds.size().y > m_ViewBounds.size().y + 0.01f;
}

void LoopScrollRect::UpdateScrollbars(Vector2 offset) {
    const int window = itemTypeEnd - itemTypeStart;
    auto handleSize = [&](int axis) {
        const float contentLength = m_ContentBounds.size()[axis];
        if (contentLength <= 0.0f || totalCount < 1) return 1.0f;
        return engine::Mathf::Clamp01((m_ViewBounds.size()[axis] - std::abs(offset[axis])) / contentLength *
                                      static_cast<float>(window) / static_cast<float>(totalCount));
    };
    if (engine::Scrollbar* h = m_HorizontalScrollbar.get()) {
        h->SetSize(handleSize(0));
        h->SetValueWithoutNotify(horizontalNormalizedPosition());
    }
    if (engine::Scrollbar* v = m_VerticalScrollbar.get()) {
        v->SetSize(handleSize(1));
        v->SetValueWithoutNotify(verticalNormalizedPosition());
    }
}

void LoopScrollRect::UpdateScrollbarVisibility() {
    if (engine::Scrollbar* v = m_VerticalScrollbar.get();
        v && m_VerticalScrollbarVisibility != ScrollbarVisibility::Permanent) {
        if (v->gameObject()->activeSelf() != vScrollingNeeded()) v->gameObject()->SetActive(vScrollingNeeded());
    }
    if (engine::Scrollbar* h = m_HorizontalScrollbar.get();
        h && m_HorizontalScrollbarVisibility != ScrollbarVisibility::Permanent) {
        if (h->gameObject()->activeSelf() != hScrollingNeeded()) h->gameObject()->SetActive(hScrollingNeeded());
    }
}

void LoopScrollRect::UpdateCachedData() {
    engine::Transform* self = transform();
    m_HorizontalScrollbarRect = m_HorizontalScrollbar ? engine::GetRect(m_HorizontalScrollbar->gameObject()) : nullptr;
    m_VerticalScrollbarRect = m_VerticalScrollbar ? engine::GetRect(m_VerticalScrollbar->gameObject()) : nullptr;
    RectTransform* view = viewRect();
    const bool viewIsChild = view && view->transform()->parent() == self;
    const bool hIsChild = !m_HorizontalScrollbarRect || m_HorizontalScrollbarRect->transform()->parent() == self;
    const bool vIsChild = !m_VerticalScrollbarRect || m_VerticalScrollbarRect->transform()->parent() == self;
    const bool allAreChildren = viewIsChild && hIsChild && vIsChild;
    m_HSliderExpand = allAreChildren && m_HorizontalScrollbarRect &&
                      m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    m_VSliderExpand = allAreChildren && m_VerticalScrollbarRect &&
                      m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
    m_HSliderHeight = m_HorizontalScrollbarRect ? m_HorizontalScrollbarRect->rect().height : 0.0f;
    m_VSliderWidth = m_VerticalScrollbarRect ? m_VerticalScrollbarRect->rect().width : 0.0f;
}

void LoopScrollRect::Rebuild(engine::CanvasUpdate executing) {
    if (executing == engine::CanvasUpdate::Prelayout) UpdateCachedData();
    if (executing == engine::CanvasUpdate::PostLayout) {
        UpdateBounds(false);
        UpdateScrollbars(Vector2());
        UpdatePrevData();
        m_HasRebuiltLayout = true;
    }
}

void LoopScrollRect::SetLayoutHorizontal() {
    m_Tracker.Clear();
    RectTransform* view = viewRect();
    if (!view || !m_Content) return;
    auto takeBounds = [&] {
        const engine::Rect vr = view->rect();
        m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
        m_ContentBounds = GetBounds();
    };
    if (m_HSliderExpand || m_VSliderExpand) {
        m_Tracker.Add(this, view);
        view->SetAnchorMin(Vector2(0, 0));
        view->SetAnchorMax(Vector2(1, 1));
        view->SetSizeDelta(Vector2());
        view->SetAnchoredPosition(Vector2());
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content.get());
        takeBounds();
    }
    if (m_VSliderExpand && vScrollingNeeded()) {
        view->SetSizeDelta(Vector2(-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->sizeDelta().y));
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content.get());
        takeBounds();
    }
    if (m_HSliderExpand && hScrollingNeeded()) {
        view->SetSizeDelta(Vector2(view->sizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing)));
        takeBounds();
    }
    if (m_VSliderExpand && vScrollingNeeded() && view->sizeDelta().x == 0.0f && view->sizeDelta().y < 0.0f)
        view->SetSizeDelta(Vector2(-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->sizeDelta().y));
}

void LoopScrollRect::SetLayoutVertical() {
    UpdateScrollbarLayout();
    RectTransform* view = viewRect();
    if (!view) return;
    const engine::Rect vr = view->rect();
    m_ViewBounds = Bounds(Vector3(vr.center().x, vr.center().y, 0), Vector3(vr.width, vr.height, 0));
    m_ContentBounds = GetBounds();
}

void LoopScrollRect::UpdateScrollbarLayout() {
    if (RectTransform* h = m_HorizontalScrollbarRect.get(); m_VSliderExpand && h) {
        m_Tracker.Add(this, h);
        h->SetAnchorMin(Vector2(0, h->anchorMin().y));
        h->SetAnchorMax(Vector2(1, h->anchorMax().y));
        h->SetAnchoredPosition(Vector2(0, h->anchoredPosition().y));
        h->SetSizeDelta(vScrollingNeeded() ? Vector2(-(m_VSliderWidth + m_VerticalScrollbarSpacing), h->sizeDelta().y)
                                           : Vector2(0, h->sizeDelta().y));
    }
    if (RectTransform* v = m_VerticalScrollbarRect.get(); m_HSliderExpand && v) {
        m_Tracker.Add(this, v);
        v->SetAnchorMin(Vector2(v->anchorMin().x, 0));
        v->SetAnchorMax(Vector2(v->anchorMax().x, 1));
        v->SetAnchoredPosition(Vector2(v->anchoredPosition().x, 0));
        v->SetSizeDelta(hScrollingNeeded()
                            ? Vector2(v->sizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing))
                            : Vector2(v->sizeDelta().x, 0));
    }
}

// ---- variants --------------------------------------------------------------------------------------

void LoopHorizontalScrollRect::Start() {
    LoopScrollRect::Start();
    directionSign = ScrollDirection::HORIZONTAL;
    CheckGridConstraint(static_cast<int>(GridLayoutGroup::Constraint::FixedRowCount),
                        "[LoopHorizontalScrollRect] unsupported GridLayoutGroup constraint");
}

float LoopHorizontalScrollRect::GetSize(RectTransform* item) {
    const float spacing = contentSpacing();
    if (!item) return spacing;
    if (m_GridLayout) return item->sizeDelta().x;
    return spacing + item->sizeDelta().x * item->transform()->localScale().x;
}

bool LoopHorizontalScrollRect::UpdateItems(const Bounds& viewBounds, const Bounds& contentBounds) {
    const Vector3 vmin = viewBounds.min(), vmax = viewBounds.max();
    const Vector3 cmin = contentBounds.min(), cmax = contentBounds.max();
    return FillEnds(vmax.x > cmax.x, vmax.x < cmax.x - threshold, vmin.x < cmin.x, vmin.x > cmin.x + threshold);
}

void LoopVerticalScrollRect::Start() {
    LoopScrollRect::Start();
    directionSign = ScrollDirection::VERTICAL;
    CheckGridConstraint(static_cast<int>(GridLayoutGroup::Constraint::FixedColumnCount),
                        "[LoopVerticalScrollRect] unsupported GridLayoutGroup constraint");
}

float LoopVerticalScrollRect::GetSize(RectTransform* item) {
    const float spacing = contentSpacing();
    if (!item) return spacing;
    if (m_GridLayout) return item->sizeDelta().y;
    return spacing + item->sizeDelta().y * item->transform()->localScale().y;
}

bool LoopVerticalScrollRect::UpdateItems(const Bounds& viewBounds, const Bounds& contentBounds) {
    // A tolerance of 1 unit at both ends.
    const Vector3 vmin = viewBounds.min(), vmax = viewBounds.max();
    const Vector3 cmin = contentBounds.min(), cmax = contentBounds.max();
    return FillEnds(cmin.y + 1.0f > vmin.y, cmin.y + threshold < vmin.y, vmax.y > cmax.y - 1.0f,
                    vmax.y < cmax.y - threshold);
}

}  // namespace QM
