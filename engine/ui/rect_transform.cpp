/*
 * Derives a rectangle from anchors, pivot and size delta and keeps it placed against its parent.
 * The transform stores only the local position; the anchored position is measured from a point in
 * the parent's rectangle, so it would shift when that rectangle changes. The anchor, pivot and
 * size setters therefore note the anchored positions of the whole subtree, apply the change, write
 * the positions back and then send dimension notices.
 */
#include "engine/ui/rect_transform.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

RectTransform* GetRect(const GameObject* obj) {
    return obj ? obj->GetComponent<RectTransform>() : nullptr;
}

RectTransform* RectTransform::parentRect() const {
    Transform* p = transform()->parent();
    return p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
}

Vector2 RectTransform::AnchorReference() const {
    RectTransform* p = parentRect();
    Rect pr = p ? p->rect() : Rect();
    Vector2 lo = pr.position() + pr.size() * anchorMin_;
    Vector2 hi = pr.position() + pr.size() * anchorMax_;
    // The pivot picks the point between the two anchors: in a parent from -100 to 100, anchors 0
    // and 0.5 lie at -100 and 0, and pivot 0.5 gives -50.
    return lo + (hi - lo) * pivot_;
}

Vector2 RectTransform::anchoredPosition() const {
    Vector3 lp = transform()->localPosition();
    return Vector2(lp.x, lp.y) - AnchorReference();
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
    Transform* t = transform();  // once: moves set it every frame
    Vector3 lp = t->localPosition();
    // Without a parent the reference point is the origin (a zero rectangle): no lookup.
    Vector2 xy = (t->parent() ? AnchorReference() : Vector2()) + p;
    t->SetLocalPosition(Vector3(xy.x, xy.y, lp.z));
}

Rect RectTransform::rect() const {
    // Unstretched anchors take nothing from the parent: skip the walk up the parent chain.
    Vector2 size = sizeDelta_;
    if (anchorMax_ != anchorMin_) {
        RectTransform* p = parentRect();
        Vector2 parentSize = p ? p->rect().size() : Vector2();
        // Full stretch in a parent 200 wide with a delta of -20 gives 180; with pivot 0.5 the
        // rectangle then runs from -90 to 90, as the local origin is the pivot.
        size = parentSize * (anchorMax_ - anchorMin_) + sizeDelta_;
    }
    return Rect(-pivot_ * size, size);
}

namespace {
void CollectElements(Transform* t, std::vector<RectTransform*>& out) {
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* c = t->GetChild(i);
        if (auto* r = c->gameObject()->GetComponent<RectTransform>()) out.push_back(r);
        CollectElements(c, out);
    }
}

// Working lists of ModifyKeepingPositions, one pair per nesting level (a dimension notice may
// resize another rectangle), kept between calls so a resize allocates nothing once warm.
struct KeepScratch {
    std::vector<RectTransform*> elements;
    std::vector<Vector2> kept;
};
struct KeepScratchStack {
    // Held by pointer so that a nested call growing the vector does not move the lists an outer
    // call is still using.
    std::vector<std::unique_ptr<KeepScratch>> levels;
    std::size_t depth = 0;
};
KeepScratchStack& Scratch() {
    static KeepScratchStack s;
    return s;
}
}  // namespace

template <class F>
void RectTransform::ModifyKeepingPositions(F&& change) {
    KeepScratchStack& stack = Scratch();
    if (stack.depth == stack.levels.size()) stack.levels.push_back(std::make_unique<KeepScratch>());
    KeepScratch& scratch = *stack.levels[stack.depth];
    ++stack.depth;
    struct Pop {
        KeepScratchStack& s;
        ~Pop() { --s.depth; }
    } pop{stack};
    std::vector<RectTransform*>& elements = scratch.elements;
    std::vector<Vector2>& kept = scratch.kept;
    elements.clear();
    kept.clear();
    elements.push_back(this);
    CollectElements(transform(), elements);
    // A parent growing from 200 to 300 with pivot 0.5 moves the reference point of a child
    // anchored at 1 from 100 to 150; a kept -10 turns its local 90 into 140.
    for (RectTransform* r : elements) kept.push_back(r->anchoredPosition());
    std::forward<F>(change)();
    // Parents come before their children in the list, so each child sees its parent's new rect.
    for (std::size_t i = 0; i < elements.size(); ++i) elements[i]->SetAnchoredPosition(kept[i]);
    for (RectTransform* r : elements) {
        const auto& comps = r->gameObject()->components();
        // By index and with both bounds, because a handler may add or remove components: added
        // ones get no notice and a shrunken list is not overrun.
        const std::size_t n = comps.size();
        for (std::size_t i = 0; i < n && i < comps.size(); ++i) {
            Component* c = comps[i].get();
            if (auto* b = dynamic_cast<UIBehaviour*>(c); b && c->alive()) b->OnRectTransformDimensionsChange();
        }
    }
}

void RectTransform::SetAnchorMin(Vector2 v) {
    if (v == anchorMin_) return;
    ModifyKeepingPositions([&] { anchorMin_ = v; });
}
void RectTransform::SetAnchorMax(Vector2 v) {
    if (v == anchorMax_) return;
    ModifyKeepingPositions([&] { anchorMax_ = v; });
}
void RectTransform::SetPivot(Vector2 v) {
    if (v == pivot_) return;
    ModifyKeepingPositions([&] { pivot_ = v; });
}
void RectTransform::SetSizeDelta(Vector2 v) {
    if (v == sizeDelta_) return;
    ModifyKeepingPositions([&] { sizeDelta_ = v; });
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    RectTransform* p = parentRect();
    Vector2 parentSize = p ? p->rect().size() : Vector2();
    Vector2 d = sizeDelta_;
    // The size rule of rect() solved for the delta: 150 in a parent of 200 with anchors 0.25 and
    // 0.75 needs 150 - 100 = 50.
    d[axis] = size - parentSize[axis] * (anchorMax_[axis] - anchorMin_[axis]);
    SetSizeDelta(d);
}

void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 offset = v - offsetMin();
    // Moves the lower left corner and holds the upper right: with pivot 0.5 an offset of 10
    // shrinks the size by 10 and shifts the position by 5.
    Vector2 pos = anchoredPosition() + offset * (Vector2(1, 1) - pivot_);
    SetSizeDelta(sizeDelta_ - offset);
    SetAnchoredPosition(pos);
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 offset = v - offsetMax();
    Vector2 pos = anchoredPosition() + offset * pivot_;
    SetSizeDelta(sizeDelta_ + offset);
    SetAnchoredPosition(pos);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    const int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    const bool end = edge == Edge::Top || edge == Edge::Right;
    Vector2 lo = anchorMin_, hi = anchorMax_;
    lo[axis] = end ? 1.0f : 0.0f;
    hi[axis] = end ? 1.0f : 0.0f;
    // Anchors first: once they meet at the edge, sizeDelta is the size itself and the position
    // counts from that edge.
    SetAnchorMin(lo);
    SetAnchorMax(hi);
    Vector2 d = sizeDelta_;
    d[axis] = size;
    SetSizeDelta(d);
    Vector2 pos = anchoredPosition();
    // Inset 10 and size 40 at pivot 0.5 give 30 from the left or bottom, -30 from the top or
    // right.
    pos[axis] = end ? -inset - size * (1.0f - pivot_[axis]) : inset + size * pivot_[axis];
    SetAnchoredPosition(pos);
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    Rect r = rect();
    return {Vector3(r.xMin(), r.yMin(), 0), Vector3(r.xMin(), r.yMax(), 0), Vector3(r.xMax(), r.yMax(), 0),
            Vector3(r.xMax(), r.yMin(), 0)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    auto c = GetLocalCorners();
    for (auto& p : c) p = transform()->TransformPoint(p);
    return c;
}

void NotifyCanvasGroupChanged(GameObject* obj) {
    if (!obj) return;
    // Parents hear before their children, and inactive objects are not skipped.
    for (UIBehaviour* b : obj->GetComponents<UIBehaviour>()) b->OnCanvasGroupChanged();
    Transform* t = obj->transform();
    for (int i = 0; i < t->childCount(); ++i) NotifyCanvasGroupChanged(t->GetChild(i)->gameObject());
}

}  // namespace engine
