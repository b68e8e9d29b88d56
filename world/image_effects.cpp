/*
 * Holds separate rendering helpers: a cap on shader detail, an FXAA pass, a radial blur with timed
 * fades, and a global shader value that follows the dynamic resolution texture. The two image
 * passes work in OnRenderImage, where they set material values and then blit source to
 * destination. The blur's fades run as a routine that moves _stepper, which the next rendered
 * image picks up.
 */
#include "world/image_effects.h"

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/shader.h"
#include "world/dynamic_resolution.h"

namespace QM {

// ---- shader level of detail ----------------------------------------------------------------

void ShaderLODController::BuildTable() {
    // The guard lets Start and SetGlobalLODLevel both call this, so a level may be set before
    // Start has run.
    if (hasInit) return;
    lodSetting = {200, 150, 120, 100};
    hasInit = true;
}

void ShaderLODController::Start() {
    engine::Shader::SetGlobalMaximumLOD(lodLevel);
    BuildTable();
}

// Picks a cap from the table: level 2 gives 120, while -1 or 4 changes nothing.
void ShaderLODController::SetGlobalLODLevel(int level) {
    BuildTable();
    if (level < 0 || level >= static_cast<int>(lodSetting.size())) return;
    lodLevel = lodSetting[static_cast<std::size_t>(level)];
    tileShaderLevel = level;
    StartRoutine(ApplyNextFrame());
}

engine::Routine ShaderLODController::ApplyNextFrame() {
    co_await engine::NextFrame{};
    // Reads lodLevel after the wait, so several changes in one frame all end with the last value.
    engine::Shader::SetGlobalMaximumLOD(lodLevel);
}

// ---- FXAA ----------------------------------------------------------------------------------

bool FXAAPostEffectsBase::CheckSupport(bool needDepth) {
    isSupported = true;
    supportHDRTextures = engine::GraphicsCaps::SupportsRenderTextureFormat(engine::RenderTextureFormat::ARGBHalf);
    if (!engine::GraphicsCaps::supportsImageEffects() ||
        (needDepth && !engine::GraphicsCaps::SupportsRenderTextureFormat(engine::RenderTextureFormat::Depth))) {
        SetEnabled(false);
        isSupported = false;
        return false;
    }
    if (needDepth) {
        if (auto* cam = GetComponent<engine::Camera>()) cam->depthTextureMode = engine::DepthTextureMode::Depth;
    }
    return true;
}

void QMFXAA::OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                           const std::shared_ptr<engine::Texture>& destination) {
    if (mat) {
        const float w = static_cast<float>(engine::Screen::width());
        const float h = static_cast<float>(engine::Screen::height());
        // These are offsets in fractions of the screen: at 1000 by 500 one pixel is (0.001,
        // 0.002), and the next vector reaches half a pixel to each side, (-0.0005, -0.001, 0.0005,
        // 0.001).
        mat->SetVector("fxaaQualityRcpFrame", engine::Vector4(1.0f / w, 1.0f / h, 0, 0));
        mat->SetVector("fxaaConsoleRcpFrameOpt", engine::Vector4(-0.5f / w, -0.5f / h, 0.5f / w, 0.5f / h));
        mat->SetVector("fxaaConsoleRcpFrameOpt2", engine::Vector4(-2.0f / w, -2.0f / h, 2.0f / w, 2.0f / h));
        mat->SetVector("fxaaConsole360RcpFrameOpt2", engine::Vector4(8.0f / w, 8.0f / h, -4.0f / w, -4.0f / h));
    }
    if (source) source->filterMode = engine::FilterMode::Bilinear;
    engine::Graphics::Blit(source, destination, mat);
}

// ---- radial blur ---------------------------------------------------------------------------

namespace {
// Ten steps of a tenth each; a fade of no time takes none.
constexpr int kFadeSteps = 10;
int FadeSteps(float time) {
    return time > 0 ? kFadeSteps : 0;
}
}  // namespace

void RadiasBlurEffects::Start() {
    if (!engine::GraphicsCaps::supportsImageEffects()) _enabled = false;
}

void RadiasBlurEffects::OnEnable() {
    _enabled = engine::GraphicsCaps::supportsImageEffects();
}

void RadiasBlurEffects::OnDisable() {
    _enabled = false;
}

void RadiasBlurEffects::OnRenderImage(const std::shared_ptr<engine::RenderTexture>& source,
                                      const std::shared_ptr<engine::Texture>& destination) {
    // Without a material or image effect support the picture is still copied, or the destination
    // would get nothing from this pass.
    if (!CurMaterial || !_enabled) {
        engine::Graphics::Blit(source, destination);
        return;
    }
    CurMaterial->SetFloat("_fSampleDist", _sampleDist);
    CurMaterial->SetFloat("_fSampleStrength", _stepper);
    engine::Graphics::Blit(source, destination, CurMaterial);
}

void RadiasBlurEffects::FadeIn(float time, float strength) {
    SetEnabled(true);
    _stepper = 0;
    _fadeInTime = time;
    _sampleStrength = strength;
    // An earlier fade must stop first, or two routines would both move _stepper.
    StopRoutine(fade_);
    fade_ = StartRoutine(FadeInRoutine(_fadeInTime));
}

void RadiasBlurEffects::FadeOut(float time) {
    SetEnabled(true);
    _stepper = _sampleStrength;
    _fadeOutTime = time;
    StopRoutine(fade_);
    fade_ = StartRoutine(FadeOutRoutine(_fadeOutTime));
}

// The steps are counted, not derived from the remaining time: subtracting a tenth ten times
// from a float time can leave a positive rest and run an eleventh step.
engine::Routine RadiasBlurEffects::FadeInRoutine(float time) {
    // A fade of 2 seconds to strength 3 waits 0.2 seconds ten times and adds 0.3 after each wait.
    for (int step = 0, n = FadeSteps(time); step < n; ++step) {
        co_await engine::WaitForSeconds{_fadeInTime * 0.1f};
        _stepper += _sampleStrength * 0.1f;
    }
}

engine::Routine RadiasBlurEffects::FadeOutRoutine(float time) {
    for (int step = 0, n = FadeSteps(time); step < n; ++step) {
        co_await engine::WaitForSeconds{_fadeOutTime * 0.1f};
        _stepper -= _sampleStrength * 0.1f;
    }
    // Turning off also hides what rounding leaves in _stepper; a fade of no time skips the loop
    // and comes straight here.
    SetEnabled(false);
}

// ---- distortion switch ---------------------------------------------------------------------

void FXDistortion::Start() {
    // Shaders see 0 once the event brings a render texture and 1 once it brings none; nothing is
    // set until the first event.
    listener_ = DynamicResolution::Instance().onRenderTextureChangedEvent.Add(
        [](const std::shared_ptr<engine::RenderTexture>& rt) {
            engine::Shader::SetGlobalFloat("_IsFullPix", rt ? 0.0f : 1.0f);
        });
}

// The shared record outlives this component, so the handler has to be taken off it here.
void FXDistortion::OnDestroy() {
    DynamicResolution::Instance().onRenderTextureChangedEvent.Remove(listener_);
}

}  // namespace QM
