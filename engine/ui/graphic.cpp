/*
 * Turns property changes on a graphic into mesh and material updates on its CanvasRenderer.
 * Setters store the new value and raise a dirty mark, which sets a flag and queues the graphic
 * with CanvasUpdateRegistry. The registry later calls Rebuild, which pushes only the flagged
 * parts. Marks made while inactive are ignored, so OnEnable marks everything again to catch up.
 * Enabling and disabling also keep the shared registry of graphics that AllRegistered exposes.
 */
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/core/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"

namespace engine {

namespace {
// The list holds plain pointers and owns nothing, so a graphic has to be erased before its memory
// goes away.
std::vector<Graphic*>& Registry() {
    static std::vector<Graphic*> r;
    return r;
}
}  // namespace

// This is the live list, not a copy: enabling or disabling a graphic while iterating over it
// invalidates the iteration.
const std::vector<Graphic*>& Graphic::AllRegistered() {
    return Registry();
}

std::shared_ptr<Material> Graphic::defaultGraphicMaterial() {
    static auto m = std::make_shared<Material>("Default UI Material", "UI/Default", nlohmann::json::object());
    return m;
}

void Graphic::SetColor(Color c) {
    if (c == color_) return;
    color_ = c;
    SetVerticesDirty();
}

// The comparison is by pointer, so editing the current material in place and setting it again
// marks nothing.
void Graphic::SetMaterial(std::shared_ptr<Material> m) {
    if (m == material_) return;
    material_ = std::move(m);
    SetMaterialDirty();
}

RectTransform* Graphic::rectTransform() const {
    return GetComponent<RectTransform>();
}
CanvasRenderer* Graphic::canvasRenderer() const {
    return GetComponent<CanvasRenderer>();
}

Canvas* Graphic::canvas() const {
    for (Transform* t = transform(); t; t = t->parent()) {
        // A disabled canvas is passed over and the search goes on upwards.
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return c;
    }
    return nullptr;
}

void Graphic::SetAllDirty() {
    SetLayoutDirty();
    SetVerticesDirty();
    SetMaterialDirty();
}

void Graphic::SetLayoutDirty() {
    if (!IsActive()) return;
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
    onDirtyLayout_.Invoke();
}

void Graphic::SetVerticesDirty() {
    if (!IsActive()) return;
    // The flag is set before the listeners run, so they already see verticesDirty() as true.
    vertsDirty_ = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    onDirtyVertices_.Invoke();
}

void Graphic::SetMaterialDirty() {
    if (!IsActive()) return;
    materialDirty_ = true;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    onDirtyMaterial_.Invoke();
}

void Graphic::Rebuild(CanvasUpdate executing) {
    // Other passes return with the flags intact, so the work waits for PreRender.
    if (executing != CanvasUpdate::PreRender) return;
    if (vertsDirty_) {
        UpdateGeometry();
        vertsDirty_ = false;
    }
    if (materialDirty_) {
        UpdateMaterial();
        materialDirty_ = false;
    }
}

void Graphic::UpdateGeometry() {
    VertexHelper vh;
    // OnPopulateMesh dereferences the rectangle without a check; with none, the helper stays
    // empty.
    if (rectTransform()) OnPopulateMesh(vh);
    vh.FillMesh(mesh_);
    if (auto* r = canvasRenderer()) r->SetMesh(mesh_);
}

void Graphic::UpdateMaterial() {
    if (auto* r = canvasRenderer())
        r->SetMaterial(material_ ? material_ : defaultGraphicMaterial(), mainTexture());
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    Rect r = rectTransform()->rect();
    UIVertex q[4];
    // Corners run top-left, top-right, bottom-right, bottom-left. For x -50 to 50 and y -20 to 20,
    // q[0] is (-50, 20) with texture point (0, 1) and q[2] is (50, -20) with (1, 0).
    q[0] = UIVertex{Vector3(r.xMin(), r.yMax(), 0), color_, Vector2(0, 1)};
    q[1] = UIVertex{Vector3(r.xMax(), r.yMax(), 0), color_, Vector2(1, 1)};
    q[2] = UIVertex{Vector3(r.xMax(), r.yMin(), 0), color_, Vector2(1, 0)};
    q[3] = UIVertex{Vector3(r.xMin(), r.yMin(), 0), color_, Vector2(0, 0)};
    vh.AddUIVertexQuad(q);
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
    if (auto* r = canvasRenderer()) r->CrossFade(target, duration, ignoreTimeScale, useAlpha);
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    if (auto* r = canvasRenderer()) {
        // Starting from the renderer's colour keeps its red, green and blue: (1, 0.5, 0, 1) with
        // alpha 0.25 fades to (1, 0.5, 0, 0.25).
        Color c = r->GetColor();
        c.a = alpha;
        r->CrossFade(c, duration, ignoreTimeScale, true);
    }
}

bool Graphic::Raycast(Vector2 sp, const Camera* eventCamera) const {
    if (!IsActive() || !raycastTarget_) return false;
    // The rectangle first: most graphics miss, and it is the cheap test.
    if (!RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), sp, eventCamera)) return false;
    // Interaction groups may stop raycasts for their subtree.
    for (Transform* t = transform(); t; t = t->parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->enabled()) continue;
            if (!g->blocksRaycasts()) return false;
            // This only ends the climb after the current object, so another group beside this one
            // can still block the ray.
            if (g->ignoreParentGroups()) stop = true;
        }
        if (stop) break;
    }
    // Clipping masks above refuse the points outside them.
    return RaycastFiltersAccept(gameObject(), sp, eventCamera);
}

void Graphic::Awake() {
    if (!GetComponent<CanvasRenderer>()) gameObject()->AddComponent<CanvasRenderer>();
}

void Graphic::OnEnable() {
    auto& reg = Registry();
    if (std::find(reg.begin(), reg.end(), this) == reg.end()) reg.push_back(this);
    SetAllDirty();
}

void Graphic::OnDisable() {
    std::erase(Registry(), this);
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
    // Clearing takes away what was pushed before, which is another reason OnEnable has to mark
    // everything dirty.
    if (auto* r = canvasRenderer()) r->Clear();
    vertsDirty_ = materialDirty_ = false;
}

void Graphic::OnDestroy() {
    // Erasing an entry that OnDisable already removed does nothing.
    std::erase(Registry(), this);
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
}

void Graphic::OnRectTransformDimensionsChange() {
    // A new size moves the quad's corners but leaves the material as it was.
    SetVerticesDirty();
}

}  // namespace engine
