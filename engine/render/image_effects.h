#pragma once
// Full-screen image effects as camera components, each switched on and off by its enabled flag:
// bloom, depth of field, edge detection, vignetting, colour-correction curves and tone mapping.
// Nothing is drawn; the flags are the recorded state. Main thread only.

#include "engine/core/component.h"

namespace engine {

class ImageEffect : public Component {};

class BloomEffect final : public ImageEffect {};
class DepthOfFieldEffect final : public ImageEffect {};   // scatter form
class EdgeDetectEffect final : public ImageEffect {};     // from normals
class VignetteEffect final : public ImageEffect {};
class ColorCorrectionCurvesEffect final : public ImageEffect {};
class ToneMappingEffect final : public ImageEffect {};

}  // namespace engine
