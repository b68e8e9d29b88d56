#pragma once
// Camera: the projection of a scene object, for conversions between world and screen points.
// Records state only; it draws nothing.
//
// Conventions: the camera looks along its transform's forward (+z); screen points are pixels
// with (0, 0) at the bottom-left of the camera's pixel rectangle; a screen point's z is the
// distance along forward. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace engine {

class GameObject;
class Renderer;
class Shader;
class Texture;

// What a camera renders besides colour for the shaders that read it.
enum class DepthTextureMode { None = 0, Depth = 1 };

class Camera final : public Component {
  public:
    Camera();
    ~Camera() override;

    // The first enabled camera, in creation order, on an active object tagged "MainCamera"; null
    // when there is none. Cheap enough to call per frame, but holders may cache it.
    static Camera* main();
    // Cameras alive now, in creation order.
    static const std::vector<Camera*>& allCameras();

    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in world units
    float fieldOfView = 60.0f;      // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    // Distance beyond which objects of each layer are culled; 0 means the far clip plane.
    std::array<float, 32> layerCullDistances{};
    // The cull distance that holds for objects of `layer` (0..31).
    float CullDistanceOf(int layer) const;
    // Size of the target in pixels; 0 follows the screen (Screen::width/height).
    int pixelWidth = 0;
    int pixelHeight = 0;

    // High dynamic range allowed for this camera's rendering.
    bool allowHDR = true;
    DepthTextureMode depthTextureMode = DepthTextureMode::None;

    int targetWidth() const;
    int targetHeight() const;
    // Width over height: the value set by SetAspect, else the target's pixel ratio.
    float aspect() const {
        if (aspectSet_ > 0.0f) return aspectSet_;
        return targetHeight() > 0 ? static_cast<float>(targetWidth()) / static_cast<float>(targetHeight())
                                  : 1.0f;
    }
    // Fixes the aspect (a value of 0 or less follows the target again, as ResetAspect).
    void SetAspect(float a) { aspectSet_ = a > 0.0f ? a : 0.0f; }
    void ResetAspect() { aspectSet_ = 0.0f; }
    // The ray from the camera through the screen point (z ignored).
    Ray ScreenPointToRay(Vector3 screen) const;
    // Pixels, with z the distance in front of the camera (negative behind it).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // The world point at screen (x, y) and distance z in front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    // x, y in 0..1 across the view from the bottom-left, z the distance in front of the camera
    // (negative behind it).
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;

    // ---- rendering ----
    // The layers the camera draws, one bit per layer (all by default).
    int cullingMask = -1;
    // Where the camera draws; null draws to the screen. A target's pixel size is the camera's
    // pixel size (targetWidth/targetHeight).
    std::shared_ptr<Texture> targetTexture;

    // Draws every object with this shader instead of its own (an empty tag: every object).
    void SetReplacementShader(std::shared_ptr<Shader> shader, std::string replacementTag);
    void ResetReplacementShader();
    const std::shared_ptr<Shader>& replacementShader() const { return replacementShader_; }
    const std::string& replacementTag() const { return replacementTag_; }

    // The projection (GL convention: view space looks along -z, clip z from -1 to 1) and the
    // world-to-view matrix of the camera's placement (scale ignored, z flipped).
    Matrix4x4 projectionMatrix() const;
    Matrix4x4 worldToCameraMatrix() const;
    // A projection as the graphics device takes it. This stand-in's device follows the GL
    // convention, so a projection is taken as it is, for the screen and for textures alike.
    static Matrix4x4 GetGPUProjectionMatrix(const Matrix4x4& projection, bool renderIntoTexture);

    // One object drawn by a render: its object, the layer it was on and the shader it was drawn
    // with (the replacement shader's name, else its material's shader).
    struct Drawn {
        Ref<GameObject> object;
        int layer = 0;
        std::string shader;
    };
    // Renders once now: runs the pre-render hook (the interface toolkit's canvas callbacks), then
    // draws (records) every active, enabled renderer on a layer of cullingMask, in object creation
    // order.
    void Render();
    // What every render runs first. The toolkit, which draws through cameras, sets it once its
    // canvas callbacks exist; none before.
    using PreRenderHook = void (*)();
    static void SetPreRenderHook(PreRenderHook hook);
    const std::vector<Drawn>& lastRender() const { return lastRender_; }
    int renderCount() const { return renderCount_; }

    // True when some active, enabled camera would draw the renderer now: its layer is in the
    // camera's culling mask and its position lies inside that camera's view, between the clip
    // planes.
    static bool IsVisibleToAnyCamera(const Renderer& renderer);

  private:
    float aspectSet_ = 0.0f;
    std::shared_ptr<Shader> replacementShader_;
    std::string replacementTag_;
    std::vector<Drawn> lastRender_;
    int renderCount_ = 0;
};

}  // namespace engine
