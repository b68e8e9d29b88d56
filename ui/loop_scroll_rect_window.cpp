// Scroll list: the window of live items: filling, recycling, inserting and removing.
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

// ---- items ---------------------------------------------------------------------------------------

RectTransform* LoopScrollRect::InstantiateNextItem(int index, bool fill) {
    // Takes an object from the pool mapped to the entry, or from the default one, and makes it a
    // live child of the content. With fill false the caller fills it: RefreshCells does so itself,
    // and AddItemByPollName hands the item out unfilled. Null means nothing was added, so callers
    // must not advance the window then.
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
    // The item is already parented and active when the delegate fills it. The scale is set
    // afterwards and so replaces one set during filling.
    if (fill) OnUpdateItem(obj, index);
    obj->transform()->SetLocalScale(Vector3(itemUIScale, itemUIScale, itemUIScale));
    MarkContentLayout();
    return rect;
}

void LoopScrollRect::ReturnItem(GameObject* item) {
    // Callers count on the item having left the content: they loop on childCount(), and
    // GetItemByIdx finds entries by child position, so one left behind would shift every item
    // after it.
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

// An entry without a mapping accepts the child it finds. A mapped entry needs a child whose pool
// marker carries the same name, so an object without a marker does not fit.
bool LoopScrollRect::ChildFitsIndex(GameObject* child, int index) const {
    auto it = mItemPoolNameMap.find(index);
    if (it == mItemPoolNameMap.end()) return true;
    auto* marker = child->GetComponent<PoolObject>();
    return marker && marker->mPoolName == it->second;
}

// Moves the content together with the positions remembered for it. Without the other two lines,
// TrackDragVelocity would take the compensation for recycled items as finger speed, and a running
// drag would jump back on its next event.
void LoopScrollRect::ShiftPositions(Vector2 offset) {
    if (RectTransform* c = m_Content.get()) c->SetAnchoredPosition(c->anchoredPosition() + offset);
    m_PrevPosition += offset;
    m_ContentStartPosition += offset;
}

void LoopScrollRect::GrowThreshold(float size) {
    // Keeps the threshold a tenth above the longest row seen: a size of 200 raises 150 to 220. It
    // never shrinks here.
    if (size > threshold) threshold = size * 1.1f;
}

// Changes each end by at most one step per call, and at each end adding takes precedence over
// removing. The result tells whether the window changed, in which case earlier measurements of the
// content are out of date.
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
    // Only a whole row is added in front, because a partial one would move every later entry to
    // another column. A negative totalCount means an unbounded list, where indexes may go below
    // zero.
    if (totalCount >= 0 && itemTypeStart - c < 0) return 0.0f;
    float size = 0.0f;
    for (int i = 0; i < c; ++i) {
        // The row is built backwards, each item being put first: with 3 per row and a start of 6,
        // entries 5, 4 and 3 are added and end up as 3, 4, 5.
        RectTransform* item = InstantiateNextItem(itemTypeStart - 1, true);
        if (!item) break;
        --itemTypeStart;
        item->transform()->SetSiblingIndex(0);
        size = std::max(GetSize(item), size);
    }
    // Growth at the start pushes the shown items along, so the content is shifted by the same size
    // and they appear to stand still. In a reversed list it is growth at the end that needs this.
    if (!reverseDirection && size > 0.0f) ShiftPositions(GetVector(size));
    return size;
}

float LoopScrollRect::NewItemAtEnd() {
    if (totalCount >= 0 && itemTypeEnd >= totalCount) return 0.0f;
    const int c = contentConstraintCount();
    float size = 0.0f;
    // Completes a partial last row before starting a new one: with 4 per row, 10 children ask for
    // 2 more and 12 ask for 4.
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
    // Removal must not uncover part of the view, so the content has to stay longer than the view
    // without this row. An unbounded list skips the test.
    if (!(totalCount < 0 || CheckCanDeleteItem(itemTypeStart))) return 0.0f;
    const int c = contentConstraintCount();
    float size = 0.0f;
    for (int i = 0; i < c && t->childCount() > 0; ++i) {
        GameObject* old = t->GetChild(0)->gameObject();
        size = std::max(GetSize(engine::GetRect(old)), size);
        ReturnItem(old);
        ++itemTypeStart;
    }
    // The remaining items would slide into the gap, so the content is shifted by the removed size
    // in the opposite direction to NewItemAtStart.
    if (!reverseDirection && size > 0.0f) ShiftPositions(-GetVector(size));
    return size;
}

float LoopScrollRect::DeleteItemAtEnd() {
    engine::Transform* t = m_Content->transform();
    if (!mEnableLoopMode || t->childCount() == 0) return 0.0f;
    const int c = contentConstraintCount();
    if (!(totalCount < 0 || itemTypeStart >= c || CheckCanDeleteItem(itemTypeEnd - 1))) return 0.0f;
    // Only the last row goes, which may be partial: with 4 per row, 10 children lose 2 and 12 lose
    // 4. The test inside the loop also stops at a row boundary of the entry numbers.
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

// Tells whether the content would still be longer than the view without the item. The length comes
// from the grid's cell size if there is one, otherwise from the live item. Content of 1000 less an
// item of 100 passes for a view of 850 but not for one of 900, as the comparison is strict.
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
    // The map is rebuilt because its keys cannot be changed in place. emplace keeps the first of
    // two equal keys, so for a shift down the caller must already have erased the entry being
    // overwritten.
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
            // The count is checked again in each round, since returning one item may take other
            // children away too.
            if (i < t->childCount()) ReturnItem(t->GetChild(i)->gameObject());
        }
    }
    itemTypeStart = itemTypeEnd = 0;
    // Clearing also forgets the total and the pool mapping, so a caller has to set both again
    // before filling the list anew.
    totalCount = 0;
    mItemPoolNameMap.clear();
}

void LoopScrollRect::RefillCells(int offset) {
    if (!m_Content) return;
    // The pool is set up on first use, before any item is asked for.
    if (!prefabPool.bHasInitPool) {
        prefabPool.SetRootGameObject(gameObject());
        prefabPool.InitPool();
    }
    StopMovement();
    itemTypeStart = reverseDirection ? totalCount - offset : offset;
    // The window starts empty at the chosen entry and grows through NewItemAtEnd or
    // NewItemAtStart.
    itemTypeEnd = itemTypeStart;
    engine::Transform* t = m_Content->transform();
    // The old items must be gone before filling, because NewItemAtEnd works out its row from the
    // number of children, and leftovers would shorten the first row.
    for (int i = t->childCount() - 1; i >= 0; --i) {
        if (i < t->childCount()) ReturnItem(t->GetChild(i)->gameObject());
    }
    const float sizeToFill = GetSizeToFill();
    float sizeFilled = 0.0f;
    // Rows are added until the view is covered: a view of 400 takes three rows of 150. A size of 0
    // means that there are no more entries or no object could be made, and ends the loop.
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
    // Counting back from the end needs a known total, and with several entries per row the last
    // row might be partial, so both cases are turned away.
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
    // The filled length usually exceeds the view, and this overshoot becomes the content's
    // position: 450 filled in a view of 400 gives 50. It replaces the shifts that NewItemAtStart
    // or NewItemAtEnd made while filling.
    const float along = std::max(0.0f, sizeFilled - sizeToFill);
    pos[directionSign == ScrollDirection::VERTICAL ? 1 : 0] = reverseDirection ? -along : along;
    m_Content->SetAnchoredPosition(pos);
}

void LoopScrollRect::RefreshCells() {
    RectTransform* c = m_Content.get();
    if (!c) return;
    engine::Transform* t = c->transform();
    // Rebinds the children in order from itemTypeStart and counts the end up again, so afterwards
    // the window matches the children that remain. It replaces or removes items but does not add
    // to their number.
    itemTypeEnd = itemTypeStart;
    for (int i = 0; i < t->childCount(); ++i) {
        GameObject* child = t->GetChild(i)->gameObject();
        if (itemTypeEnd >= totalCount) {
            ReturnItem(child);
            // The next child has moved into this place, so the same position is looked at again.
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
            // The new object takes the place of the one returned, because a child's position
            // decides which entry it shows. It is filled once, by the common call below.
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
    // A negative count ends up as 0 too, since ClearCells resets the total.
    if (count <= 0) {
        ClearCells();
        return;
    }
    RectTransform* content = m_Content.get();
    if (!content) return;
    engine::Transform* t = content->transform();
    const int n = t->childCount();
    // All entries were live. More of them means filling again from the start, while fewer only
    // needs the surplus children returned.
    if (n == old) {
        if (count > old) {
            RefillCells(0);
        } else {
            RefreshCells();
        }
        return;
    }
    // The window still lies within the new total, so the shown items stay right and LateUpdate can
    // add more.
    if (count >= itemTypeEnd) return;
    if (n >= count) {
        RefillCells(0);
        return;
    }
    // Keep the rows present and move the window to end at the new total.
    const int c = contentConstraintCount();
    // Keeps the number of rows but lets the last one be as full as the new total makes it. With 4
    // per row, 12 children and a count of 50, that is 2 full rows plus 2 entries, so r is 10 and
    // the window becomes 40 to 50. Its start stays on a row boundary, and the two surplus children
    // are returned.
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
            // The tips go back to their anchors along the scroll axis, so that they follow the
            // resized edge.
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
    // An existing pool is left as it is, including its size, and the template is not loaded again.
    if (prefabPool.CheckHasPool(poolName)) return;
    prefabPool.AddNewPool(poolName, LoopScrollPrefabSource::LoadTemplate(poolName), poolSize);
}

void LoopScrollRect::SetDefaultPool(const std::string& poolName) {
    prefabPool.SetDefaultPool(poolName, LoopScrollPrefabSource::LoadTemplate(poolName));
}

void LoopScrollRect::UpdateItemPoolMapByIndex(int index, const std::string& poolName) {
    // A live item is not exchanged here; that happens in RefreshCells, when ChildFitsIndex finds
    // the wrong kind.
    mItemPoolNameMap[index] = poolName;
}

void LoopScrollRect::UpdateItemPoolMap(const std::vector<int>* indices, const std::vector<std::string>* poolNames) {
    // Lists of different length are ignored and leave the old mapping in place. Otherwise the
    // mapping is replaced as a whole, and a repeated index keeps its last name.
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
    // The names of later entries move up first, which frees this index for the new entry's own
    // name; set earlier, that name would move along with them.
    ShiftPoolMap(index, 1);
    if (!poolName.empty() && !prefabPool.CheckIsDefaultPool(poolName)) mItemPoolNameMap[index] = poolName;
    GameObject* result = nullptr;
    // The end is included, so an entry directly after the last shown one becomes live at once.
    // With a window of 10 to 20, index 13 is placed as child 3. Beyond the window only the total
    // grows and the result is null.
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
    // The removed entry's name has to go before the shift, or it would block the name of the entry
    // that moves into its index.
    mItemPoolNameMap.erase(index);
    ShiftPoolMap(index + 1, -1);
    if (index >= itemTypeStart && index < itemTypeEnd) {
        // The item is looked up while the window still includes it; for the last entry, lowering
        // the end first would make GetItemByIdx return null.
        if (GameObject* item = GetItemByIdx(index)) ReturnItem(item);
        --itemTypeEnd;
    } else if (index < itemTypeStart) {
        // The shown entries all moved down by one: keep each item on its entry.
        --itemTypeStart;
        --itemTypeEnd;
    }
    // Only a positive count is lowered, so an unbounded list keeps its negative total.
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
        // Children stand in entry order, so the position plus the window's start is the index.
        // This is the inverse of GetItemByIdx.
        if (t->GetChild(i)->gameObject() == item) return itemTypeStart + i;
    }
    return -1;
}

GameObject* LoopScrollRect::GetItemByIdx(int index) const {
    RectTransform* c = m_Content.get();
    if (!c || index < itemTypeStart || index >= itemTypeEnd) return nullptr;
    const int p = index - itemTypeStart;
    engine::Transform* t = c->transform();
    // The window numbers can run ahead of the children, for example between the renumbering in
    // ScrollToItemAtOnce and RefreshCells, so the position is checked as well.
    return p < t->childCount() ? t->GetChild(p)->gameObject() : nullptr;
}

void LoopScrollRect::StopMovement() {
    // Ends a fling only. A running scroll to an entry goes on until StopScrollRoutine is called.
    m_Velocity = Vector2();
}

void LoopScrollRect::ForceUpdateLayoutImmediate() {
    if (RectTransform* c = m_Content.get()) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(c);
    // Only measures the new layout; the window of live items stays as it is.
    UpdateBounds(false);
}

bool LoopScrollRect::IsScrolledTop() {
    // Entries before the window settle the question without measuring, and an empty list counts as
    // being at the top.
    if (itemTypeStart > 0) return false;
    RectTransform* c = m_Content.get();
    if (!c || c->transform()->childCount() == 0) return true;
    const int axis = directionSign == ScrollDirection::VERTICAL ? 1 : 0;
    const Bounds b = GetBounds4Item(itemTypeStart);
    // A slack of 10 units keeps small overshoots from switching the tip: in a vertical list, a
    // first item reaching 8 above the view still counts as the top.
    return b.max()[axis] <= m_ViewBounds.max()[axis] + 10.0f;
}

bool LoopScrollRect::IsScrolledBottom() {
    if (itemTypeEnd < totalCount) return false;
    RectTransform* c = m_Content.get();
    if (!c || c->transform()->childCount() == 0) return true;
    const int axis = directionSign == ScrollDirection::VERTICAL ? 1 : 0;
    const Bounds b = GetBounds4Item(itemTypeEnd - 1);
    // The same slack applies at the other end, measured on the last live item.
    return b.min()[axis] >= m_ViewBounds.min()[axis] - 10.0f;
}

}  // namespace QM
