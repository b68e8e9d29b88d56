#pragma once
// Rain effects: the full-screen rain image effect of the main camera (RainFX), lightning on the
// weather's light (RainLighting) and the rain dome animation (RainDomeController).
//
// Contract (main thread only, once per frame):
//  1. RainFX is one link of its camera's image-effect chain: every image it is handed is written
//     to the destination, through the rain material when it has a shader, copied unchanged when
//     it has none or the device cannot run image effects.
//  2. RainFX turns itself off when it starts on a device without image effects; its material
//     lives only while it is enabled.
//  3. RainLighting's last "_LightingIntensity" and "_EffectStrength" stay in force after it is
//     gone until something else writes them.

#include <array>
#include <functional>
#include <memory>

#include "engine/anim/animation_curve.h"
#include "engine/assets/asset.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector4.h"
#include "engine/render/light.h"
#include "engine/render/render_texture.h"

namespace engine {
class Material;
class Shader;
}  // namespace engine

namespace QM {

// The logarithm of x to the given base; not a number for a base of 0 or less or exactly 1 (and
// for x of 0 or less), where a plain quotient of logarithms would give an infinity.
double LogBase(double x, double base);

class RainFX : public engine::Component, public engine::ImageEffect {
  public:
    static constexpr const char* kShaderName = "k7/k7_rain_fx";
    static constexpr const char* kTexture2Path =
        "Assets/Res/PluginRes/Weather/weather_effect/texture/rain_fx_anm2.png";
    static constexpr const char* kTexture3Path =
        "Assets/Res/PluginRes/Weather/weather_effect/texture/rain_fx_anm.jpg";
    // The random source of reborn drops: a float in [lo, hi] and an integer in [0, n).
    static std::function<float(float lo, float hi)> randomFloat;
    static std::function<int(int n)> randomInt;

    std::shared_ptr<engine::Shader> SCShader;
    float Speed = 8.0f;
    float Fade = 1.0f;

    void Start() override;
    void OnDisable() override;
    // Draws the camera's image through the rain material into destination (null: the screen).
    void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                       const std::shared_ptr<engine::Texture>& destination) override;
    // One image's worth of effect state: the running time, the drops and the material values
    // for a source of width x height pixels. False (nothing changed) without a shader.
    bool StepImage(int width, int height);

    float timeX() const { return TimeX; }
    void SetTimeX(float t) { TimeX = t; }
    const std::array<engine::Vector4, 4>& coords() const { return Coord; }
    void SetCoord(int i, const engine::Vector4& c) { Coord[static_cast<std::size_t>(i)] = c; }
    // The material while the effect is enabled and has drawn; null otherwise.
    engine::Material* material() const { return SCMaterial.get(); }
    // The drop curve: a drop clock to the drop value.
    static const engine::AnimationCurve& DropCurve();

  private:
    engine::Material* EnsureMaterial();

    float TimeX = 1.0f;
    std::shared_ptr<engine::Material> SCMaterial;
    std::array<engine::Vector4, 4> Coord{};
    std::shared_ptr<engine::Texture> Texture2;
    std::shared_ptr<engine::Texture> Texture3;
};

class RainLighting : public engine::Component {
  public:
    float mAdditiveIntensity = 0.5f;
    float mTreeLightIntensity = 3.0f;
    float mLastTime = 0.1f;
    float mFrequency = 1.0f;
    float mMinIntensity = 1.0f;
    float mBoltTime = 1.0f;

    void Start() override;
    void Update() override;

    // The light's intensity without flashes. A weather blend that moves the light's intensity
    // moves this too, so the light comes back to the blended value between flashes.
    float baseIntensity() const { return mIntensity; }
    void SetBaseIntensity(float v) { mIntensity = v; }
    float time() const { return mTime; }
    bool bolting() const { return mIsBolting; }

  private:
    float mIntensity = 0.0f;
    engine::Ref<engine::Light> mMainLight;
    float mTime = 0.0f;
    float mBoltBeginTime = 0.0f;
    bool mIsBolting = false;
};

class RainDomeController : public engine::Component {
  public:
    float mOpacity = 0.65f;
    float mSpeed = 1.0f;

    void Update() override;

  private:
    engine::Vector4 mInfo{};
    float mTime = 0.0f;
};

}  // namespace QM
