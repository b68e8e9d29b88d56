#pragma once
// Shader level of detail and the camera image effects: the FXAA pass, the radial blur that the
// scripts fade in and out, and the distortion switch that follows dynamic resolution.
//
// Contract (main thread only):
//  1. SetGlobalLODLevel changes TileShaderLevel at once; the global maximum follows one frame
//     later, with the value lodLevel holds then.
//  2. A radial-blur fade runs exactly ten steps of a tenth of its time each: a fade-in ends at
//     its strength, a fade-out at 0 with the component disabled. A new fade stops the running one.
//  3. Without image-effect support the FXAA component disables itself and the radial blur copies
//     images through unchanged.

#include <memory>
#include <vector>

#include "engine/assets/material.h"
#include "engine/core/component.h"
#include "engine/loop/routine.h"
#include "engine/render/render_texture.h"
#include "world/multicast.h"

namespace QM {

class ShaderLODController : public engine::Component {
  public:
    int lodLevel = 200;

    // Quality level 0 to 3; others are refused.
    void SetGlobalLODLevel(int level);
    int TileShaderLevel() const { return tileShaderLevel; }

  protected:
    void Start() override;

  private:
    void BuildTable();
    engine::Routine ApplyNextFrame();

    std::vector<int> lodSetting;
    bool hasInit = false;
    int tileShaderLevel = 1;
};

class FXAAPostEffectsBase : public engine::Component {
  public:
    // True when the effect can run; else the component is disabled.
    bool CheckSupport(bool needDepth);
    bool supportsHDR() const { return supportHDRTextures; }
    bool supported() const { return isSupported; }

  protected:
    void OnEnable() override { isSupported = true; }

    bool supportHDRTextures = true;
    bool isSupported = true;
};

class QMFXAA : public FXAAPostEffectsBase, public engine::ImageEffect {
  public:
    std::shared_ptr<engine::Material> mat;

    void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                       const std::shared_ptr<engine::Texture>& destination) override;

  protected:
    void Start() override { CheckSupport(false); }
};

class RadiasBlurEffects : public engine::Component, public engine::ImageEffect {
  public:
    std::shared_ptr<engine::Material> CurMaterial;
    float _sampleDist = 0.5f;
    float _sampleStrength = 2;
    float _fadeInTime = 2;

    void FadeIn(float time, float strength);
    void FadeOut(float time);
    void OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                       const std::shared_ptr<engine::Texture>& destination) override;

    // Current blur strength and fade-out time (read-outs).
    float stepper() const { return _stepper; }
    float fadeOutTime() const { return _fadeOutTime; }
    bool effectOn() const { return _enabled; }

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Routine FadeInRoutine(float time);
    engine::Routine FadeOutRoutine(float time);

    float _fadeOutTime = 2;
    float _stepper = 0;
    bool _enabled = false;
    engine::RoutineHandle fade_;
};

class FXDistortion : public engine::Component {
  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    Multicast<std::shared_ptr<engine::RenderTexture>>::Id listener_ = 0;
};

}  // namespace QM
