#pragma once
// Render textures and what draws into them, as recorded rendering state (no pixels):
// the pool of temporary render textures, full-screen copies (Blit), the device's rendering
// capabilities and the camera image-effect chain.
//
// Contract (main thread only):
//  1. GetTemporary hands out a pooled texture of the asked size, depth and format (a released one
//     when one fits, else a new one); ReleaseTemporary puts it back. A fresh engine empties the
//     pool and forgets the copies.
//  2. Blit records (source, destination, material, pass) in call order; a null destination is the
//     screen.
//  3. RenderCamera runs the enabled image effects on the camera's object in component order, each
//     writing the next one's source; the last writes the camera's target (screen when none).

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/component.h"

namespace engine {

class Camera;
class Material;

enum class RenderTextureFormat { Default = 0, ARGB32 = 1, Depth = 2, ARGBHalf = 3, Shadowmap = 4 };

class RenderTexture final : public Texture {
  public:
    RenderTexture(int width, int height, int depth, RenderTextureFormat format = RenderTextureFormat::Default);
    int depth() const { return depth_; }
    RenderTextureFormat format() const { return format_; }

    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depthBuffer = 0,
                                                       RenderTextureFormat format = RenderTextureFormat::Default);
    // Null is ignored; a texture not from the pool is ignored too.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& rt);
    // Temporaries handed out and not released.
    static int temporariesInUse();

  private:
    int depth_;
    RenderTextureFormat format_;
};

// One recorded full-screen copy.
struct BlitRecord {
    std::shared_ptr<Texture> source;
    std::shared_ptr<Texture> destination;  // null: the screen
    std::shared_ptr<Material> material;          // null: a plain copy
    int pass = -1;
};

class Graphics {
  public:
    static void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& destination,
                     const std::shared_ptr<Material>& material = nullptr, int pass = -1);
    static const std::vector<BlitRecord>& blits();
    static void ClearBlits();
};

// What the graphics device can do; a test or a device profile sets it (all on by default).
class GraphicsCaps {
  public:
    static bool supportsImageEffects();
    static void SetSupportsImageEffects(bool v);
    static bool SupportsRenderTextureFormat(RenderTextureFormat f);
    static void SetRenderTextureFormatSupported(RenderTextureFormat f, bool v);
};

// A component that post-processes the images of the camera on its object.
class ImageEffect {
  public:
    virtual ~ImageEffect() = default;
    // destination: the next effect's source, or the camera's target (null: the screen).
    virtual void OnRenderImage(const std::shared_ptr<RenderTexture>& source,
                               const std::shared_ptr<Texture>& destination) = 0;
};

// Renders one frame of the camera as far as image effects go: a source image of the target's
// size runs through every enabled, active ImageEffect on the camera's object.
void RenderCamera(Camera& camera);

}  // namespace engine
