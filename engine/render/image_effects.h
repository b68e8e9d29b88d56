#pragma once
// Full-screen image effects as camera components, each switched on and off by its enabled flag:
// bloom, depth of field, edge detection, vignetting, colour-correction curves and tone mapping.
// Nothing is drawn; the flags are the recorded state. Main thread only.

#include "engine/core/component.h"

namespace engine {

// Their common base only marks them as switchable screen effects; the post-processing
// interface the camera runs (engine::ImageEffect) is a separate thing.
class ScreenEffectSwitch : public Component {};

class BloomEffect final : public ScreenEffectSwitch {};
class DepthOfFieldEffect final : public ScreenEffectSwitch {};   // scatter form
class EdgeDetectEffect final : public ScreenEffectSwitch {};     // from normals
class VignetteEffect final : public ScreenEffectSwitch {};
class ColorCorrectionCurvesEffect final : public ScreenEffectSwitch {};
class ToneMappingEffect final : public ScreenEffectSwitch {};

}  // namespace engine
