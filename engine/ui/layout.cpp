/*
 * Recomputes layout for trees of rectangles and answers size queries about single ones.
 * MarkLayoutForRebuild climbs to the topmost affected rectangle and queues one Rebuilder for it,
 * which runs ForceRebuildLayoutImmediate in the Layout pass. That rebuild alternates two walks:
 * Calculate gathers sizes from the children up, and Control applies them from the parent down.
 * LayoutUtility reads the gathered values by merging the enabled layout elements on one object.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

// The walks below run for every rectangle of a layout root on every rebuild: they go over the
// object's components in place instead of collecting them, so a rebuild allocates nothing.
template <class T>
T* AsEnabled(Component* c) {
    // The layout interfaces need not derive from Component, so the cast has to be resolved at run
    // time.
    auto* t = dynamic_cast<T*>(c);
    return t && c->alive() && c->isActiveAndEnabled() ? t : nullptr;
}

template <class T>
bool AnyEnabled(const GameObject* go) {
    for (const auto& c : go->components())
        if (AsEnabled<T>(c.get())) return true;
    return false;
}

// Calls fn on each enabled T of go; components added meanwhile are not visited.
template <class T, class F>
void ForEachEnabled(const GameObject* go, F&& fn) {
    const auto& comps = go->components();
    // The count is fixed up front, while the loop checks the current size as well, because fn may
    // remove components. Indexing also survives a reallocation of the list.
    const std::size_t n = comps.size();
    for (std::size_t i = 0; i < n && i < comps.size(); ++i)
        if (T* t = AsEnabled<T>(comps[i].get())) fn(t);
}

void Calculate(RectTransform* rect, void (ILayoutElement::*pass)()) {
    GameObject* go = rect->gameObject();
    if (!go->activeInHierarchy()) return;
    // An object with neither an element nor a group ends the walk, so nothing beneath it is
    // calculated.
    if (!AnyEnabled<ILayoutElement>(go) && !AnyEnabled<ILayoutGroup>(go)) return;
    Transform* t = rect->transform();
    // Children go first, so a group can sum up sizes that are already current.
    for (int i = 0; i < t->childCount(); ++i) {
        if (auto* child = GetRect(t->GetChild(i)->gameObject())) Calculate(child, pass);
    }
    ForEachEnabled<ILayoutElement>(go, [pass](ILayoutElement* e) { (e->*pass)(); });
}

void Control(RectTransform* rect, void (ILayoutController::*pass)()) {
    GameObject* go = rect->gameObject();
    if (!go->activeInHierarchy()) return;
    if (!AnyEnabled<ILayoutController>(go)) return;
    // Self-sizing controllers first, so the others place children in the final rectangle.
    ForEachEnabled<ILayoutController>(go, [pass](ILayoutController* c) {
        if (dynamic_cast<ILayoutSelfController*>(c)) (c->*pass)();
    });
    ForEachEnabled<ILayoutController>(go, [pass](ILayoutController* c) {
        if (!dynamic_cast<ILayoutSelfController*>(c)) (c->*pass)();
    });
    // Children come last because their own controllers work within the rectangle this object has
    // just given them.
    Transform* t = rect->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        if (auto* child = GetRect(t->GetChild(i)->gameObject())) Control(child, pass);
    }
}

// Stands in the update queue for a layout root. The Ref turns null once the rectangle is
// destroyed, which IsDestroyed reports.
class Rebuilder final : public ICanvasElement {
  public:
    explicit Rebuilder(RectTransform* r) : rect_(r) {}
    void Rebuild(CanvasUpdate executing) override {
        if (executing == CanvasUpdate::Layout && rect_)
            LayoutRebuilder::ForceRebuildLayoutImmediate(rect_.get());
    }
    Transform* elementTransform() const override { return rect_ ? rect_->transform() : nullptr; }
    bool IsDestroyed() const override { return !rect_; }

  private:
    Ref<RectTransform> rect_;
};

// Keyed by the root's instance id, so repeated marks under one root share a single queued element.
// The unique_ptr keeps its address fixed for the registry.
std::map<InstanceId, std::unique_ptr<Rebuilder>>& Rebuilders() {
    static std::map<InstanceId, std::unique_ptr<Rebuilder>> m;
    return m;
}

}  // namespace

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (!IsAlive(rect)) return;
    RectTransform* root = rect;
    // The climb stops at the first parent without a rectangle or an enabled group. For a label in
    // a row group in a column group in a plain panel, the column becomes the root.
    for (Transform* t = rect->transform()->parent(); t; t = t->parent()) {
        RectTransform* r = GetRect(t->gameObject());
        if (!r || !AnyEnabled<ILayoutGroup>(t->gameObject())) break;
        root = r;
    }
    // An element outside any layout group with no controller of its own has nothing to rebuild.
    if (root == rect && !AnyEnabled<ILayoutController>(rect->gameObject())) return;
    auto& map = Rebuilders();
    std::erase_if(map, [](const auto& kv) {
        if (!kv.second->IsDestroyed()) return false;
        // Unregistering has to come before the erase frees the element, or the registry would keep
        // a dangling pointer.
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(kv.second.get());
        return true;
    });
    auto& slot = map[root->GetInstanceID()];
    if (!slot) slot = std::make_unique<Rebuilder>(root);
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(slot.get());
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (!IsAlive(rect)) return;
    // The horizontal axis is finished before the vertical one starts, so heights that depend on
    // width, such as wrapped text, see the final width.
    Calculate(rect, &ILayoutElement::CalculateLayoutInputHorizontal);
    Control(rect, &ILayoutController::SetLayoutHorizontal);
    Calculate(rect, &ILayoutElement::CalculateLayoutInputVertical);
    Control(rect, &ILayoutController::SetLayoutVertical);
}

namespace LayoutUtility {

float GetLayoutProperty(const RectTransform* rect,
                        const std::function<float(const ILayoutElement&)>& property, float defaultValue) {
    if (!rect) return defaultValue;
    float value = defaultValue;
    int priority = -1000000;
    ForEachEnabled<ILayoutElement>(rect->gameObject(), [&](ILayoutElement* e) {
        float v = property(*e);
        // A negative value means the element has no opinion, so it neither sets the value nor
        // raises the priority.
        if (v < 0) return;
        // Higher priority wins even with a smaller value, and ties take the larger. Values 50 and
        // 80 at priority 0 give 80; adding 30 at priority 1 gives 30.
        if (e->layoutPriority() > priority) {
            priority = e->layoutPriority();
            value = v;
        } else if (e->layoutPriority() == priority && v > value) {
            value = v;
        }
    });
    return value;
}

float GetMinWidth(const RectTransform* r) {
    return GetLayoutProperty(
        r, [](const ILayoutElement& e) { return e.minWidth(); }, 0);
}
float GetPreferredWidth(const RectTransform* r) {
    // The preferred size never falls below the minimum: minimum 100 and preferred 60 give 100.
    return std::max(GetMinWidth(r), GetLayoutProperty(
                                        r, [](const ILayoutElement& e) { return e.preferredWidth(); }, 0));
}
float GetFlexibleWidth(const RectTransform* r) {
    return GetLayoutProperty(
        r, [](const ILayoutElement& e) { return e.flexibleWidth(); }, 0);
}
float GetMinHeight(const RectTransform* r) {
    return GetLayoutProperty(
        r, [](const ILayoutElement& e) { return e.minHeight(); }, 0);
}
float GetPreferredHeight(const RectTransform* r) {
    return std::max(GetMinHeight(r), GetLayoutProperty(
                                         r, [](const ILayoutElement& e) { return e.preferredHeight(); }, 0));
}
float GetFlexibleHeight(const RectTransform* r) {
    // A null rectangle, or one whose elements all answer negative, yields 0, meaning no claim on
    // spare space.
    return GetLayoutProperty(
        r, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}

}  // namespace LayoutUtility
}  // namespace engine
