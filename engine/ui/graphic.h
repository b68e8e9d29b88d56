#pragma once
// Graphic: the base of drawable interface elements. Builds its mesh through OnPopulateMesh when
// its vertices are dirty and hands it to the CanvasRenderer on the same object.
//
// Contract (main thread only):
//  1. Dirty marks queue a rebuild (CanvasUpdateRegistry); the mesh is rebuilt once per frame
//     after the late update, or at ForceUpdateCanvases.
//  2. While enabled and active the graphic is in the raycast registry; raycastTarget decides
//     whether pointer raycasts may hit it.
//  3. OnDisable clears the renderer and unregisters; a disabled graphic is never hit.

#include <memory>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/math/math.h"
#include "engine/ui/canvas_update_registry.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"
#include "engine/ui/vertex_helper.h"

namespace engine {

class Camera;
class Canvas;
class CanvasRenderer;
class RectTransform;

class Graphic : public UIBehaviour, public ICanvasElement {
  public:
    Color color() const { return color_; }
    void SetColor(Color c);
    bool raycastTarget() const { return raycastTarget_; }
    virtual void SetRaycastTarget(bool v) { raycastTarget_ = v; }
    const std::shared_ptr<Material>& material() const { return material_; }
    // None gives the default material back.
    void SetMaterial(std::shared_ptr<Material> m);
    virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }

    RectTransform* rectTransform() const;
    CanvasRenderer* canvasRenderer() const;
    // The nearest canvas at or above this object.
    Canvas* canvas() const;
    const Mesh& workerMesh() const { return mesh_; }

    virtual void SetAllDirty();
    virtual void SetLayoutDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    bool verticesDirty() const { return vertsDirty_; }

    // Listener lists raised by the dirty marks (text fields watch their label through these).
    UIEvent<>& dirtyLayoutCallback() { return onDirtyLayout_; }
    UIEvent<>& dirtyVerticesCallback() { return onDirtyVertices_; }
    UIEvent<>& dirtyMaterialCallback() { return onDirtyMaterial_; }

    // Colour fade of the renderer's colour towards target (recorded; applies at once).
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

    // Whether a pointer raycast at screen point sp through eventCamera hits this graphic.
    virtual bool Raycast(Vector2 sp, const Camera* eventCamera) const;

    // ICanvasElement
    void Rebuild(CanvasUpdate executing) override;
    Transform* elementTransform() const override { return transform(); }
    bool IsDestroyed() const override { return !alive(); }

    // Every registered (enabled, active) graphic, in registration order.
    static const std::vector<Graphic*>& AllRegistered();
    static std::shared_ptr<Material> defaultGraphicMaterial();

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnRectTransformDimensionsChange() override;

    virtual void UpdateGeometry();
    virtual void UpdateMaterial();
    // Default: one quad over the rectangle in the graphic's colour.
    virtual void OnPopulateMesh(VertexHelper& vh);

    Color color_ = Color::white();
    bool raycastTarget_ = true;

  private:
    std::shared_ptr<Material> material_;
    Mesh mesh_;
    bool vertsDirty_ = false;
    bool materialDirty_ = false;
    UIEvent<> onDirtyLayout_, onDirtyVertices_, onDirtyMaterial_;
};

}  // namespace engine
