/*
 * Passes switch calls on to components found on the same object or to global engine state.
 * Effects, fog and the mip views change at once, while a resolution request is only stored and is
 * carried out in LateUpdate. A component that is absent makes its switch do nothing.
 */
#include "tools/tool_controller.h"

#include <cstdint>

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "engine/render/image_effects.h"
#include "engine/render/fog.h"
#include "tools/mipmap_tool.h"

namespace QM {

bool ResolutionStep(int w, int h, int level, int& newWidth, int& newHeight) {
    if (h <= 0) return false;
    // Computed in 64 bits because level may be any int and the product could overflow. A negative
    // level raises the height: -1 from 1080 gives 1200.
    const std::int64_t H = static_cast<std::int64_t>(h) - static_cast<std::int64_t>(level) * ((h - 480) / 5);
    if (H <= 0 || H > INT32_MAX) return false;
    newHeight = static_cast<int>(H);
    newWidth = static_cast<int>((static_cast<std::int64_t>(w) * H) / h);
    return true;
}

template <class Effect>
void ToolController::Switch(bool open) {
    if (auto* effect = GetComponent<Effect>()) effect->SetEnabled(open);
}

// Undoes any effect opened before it runs; fog and a pending resolution request are left alone.
void ToolController::Start() {
    OpenBloom(false);
    OpenDepthOfField(false);
    OpenEdgeDetect(false);
    OpenVignet(false);
    OpenColorCorrection(false);
    OpenToneMap(false);
}

void ToolController::LateUpdate() {
    if (!turnResolution) return;
    // Cleared before the attempt, so a level that cannot be applied warns once instead of every
    // frame.
    turnResolution = false;
    const int w = engine::Screen::width(), h = engine::Screen::height();
    int W = 0, H = 0;
    if (!ResolutionStep(w, h, resolutionLvl, W, H)) {
        engine::Log::Warningf("ToolController: resolution level {} from {}x{} leaves no height; nothing changed",
                              resolutionLvl, w, h);
        return;
    }
    engine::Screen::SetResolution(W, H);
}

void ToolController::OpenBloom(bool open) {
    Switch<engine::BloomEffect>(open);
}
void ToolController::OpenAntialias(bool) {}
void ToolController::OpenDepthOfField(bool open) {
    Switch<engine::DepthOfFieldEffect>(open);
}
void ToolController::OpenEdgeDetect(bool open) {
    Switch<engine::EdgeDetectEffect>(open);
}
void ToolController::OpenVignet(bool open) {
    Switch<engine::VignetteEffect>(open);
}
void ToolController::OpenColorCorrection(bool open) {
    Switch<engine::ColorCorrectionCurvesEffect>(open);
}
void ToolController::OpenToneMap(bool open) {
    Switch<engine::ToneMappingEffect>(open);
}
void ToolController::OpenFog(bool open) {
    engine::Fog::SetEnabled(open);
}

void ToolController::SetResolution(int level) {
    turnResolution = true;
    resolutionLvl = level;
}

// The flag flips only when a tool was there to follow it. It records what was last asked here, so
// direct calls on the tool do not show in it.
void ToolController::SwitchMipmapMode() {
    auto* tool = GetComponent<MipmapTool>();
    if (!tool) return;
    tool->ShowMipmapMode(!mMipmapMode);
    mMipmapMode = !mMipmapMode;
}

void ToolController::MipmapLevel(int level) {
    if (auto* tool = GetComponent<MipmapTool>()) tool->SetMipmapLevel(level);
}

void ToolController::OpenOverdraw(bool open) {
    if (auto* tool = GetComponent<MipmapTool>()) tool->ShowOverdraw(open);
}

}  // namespace QM
