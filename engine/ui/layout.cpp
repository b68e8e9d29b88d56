#include "engine/ui/layout.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {

template <class T>
std::vector<T*> Enabled(GameObject* go) {
    std::vector<T*> out;
    for (T* c : go->GetComponents<T>()) {
        auto* comp = dynamic_cast<Component*>(c);
        if (comp && comp->isActiveAndEnabled()) out.push_back(c);
    }
    return out;
}

void Calculate(RectTransform* rect, void (ILayoutElement::*pass)()) {
    GameObject* go = rect->gameObject();
    if (!go->activeInHierarchy()) return;
    auto elements = Enabled<ILayoutElement>(go);
    if (elements.empty() && Enabled<ILayoutGroup>(go).empty()) return;
    Transform* t = rect->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        if (auto* child = GetRect(t->GetChild(i)->gameObject())) Calculate(child, pass);
    }
    for (ILayoutElement* e : elements) (e->*pass)();
}

void Control(RectTransform* rect, void (ILayoutController::*pass)()) {
    GameObject* go = rect->gameObject();
    if (!go->activeInHierarchy()) return;
    auto controllers = Enabled<ILayoutController>(go);
    if (controllers.empty()) return;
    std::stable_partition(controllers.begin(), controllers.end(), [](ILayoutController* c) {
        return dynamic_cast<ILayoutSelfController*>(c) != nullptr;
    });
    for (ILayoutController* c : controllers) (c->*pass)();
    Transform* t = rect->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        if (auto* child = GetRect(t->GetChild(i)->gameObject())) Control(child, pass);
    }
}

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

std::map<InstanceId, std::unique_ptr<Rebuilder>>& Rebuilders() {
    static std::map<InstanceId, std::unique_ptr<Rebuilder>> m;
    return m;
}

}  // namespace

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (!IsAlive(rect)) return;
    RectTransform* root = rect;
    for (Transform* t = rect->transform()->parent(); t; t = t->parent()) {
        RectTransform* r = GetRect(t->gameObject());
        if (!r || Enabled<ILayoutGroup>(t->gameObject()).empty()) break;
        root = r;
    }
    // An element outside any layout group with no controller of its own has nothing to rebuild.
    if (root == rect && Enabled<ILayoutController>(rect->gameObject()).empty()) return;
    auto& map = Rebuilders();
    std::erase_if(map, [](const auto& kv) {
        if (!kv.second->IsDestroyed()) return false;
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(kv.second.get());
        return true;
    });
    auto& slot = map[root->GetInstanceID()];
    if (!slot) slot = std::make_unique<Rebuilder>(root);
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(slot.get());
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (!IsAlive(rect)) return;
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
    for (ILayoutElement* e : Enabled<ILayoutElement>(rect->gameObject())) {
        float v = property(*e);
        if (v < 0) continue;
        if (e->layoutPriority() > priority) {
            priority = e->layoutPriority();
            value = v;
        } else if (e->layoutPriority() == priority && v > value) {
            value = v;
        }
    }
    return value;
}

float GetMinWidth(const RectTransform* r) {
    return GetLayoutProperty(
        r, [](const ILayoutElement& e) { return e.minWidth(); }, 0);
}
float GetPreferredWidth(const RectTransform* r) {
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
    return GetLayoutProperty(
        r, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}

}  // namespace LayoutUtility
}  // namespace engine
