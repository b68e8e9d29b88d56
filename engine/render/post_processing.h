#pragma once
// The post-processing stack of a camera as plain records: a behaviour component holding a
// profile, and the profile's five effect models (antialiasing, depth of field, bloom, colour
// grading, vignette), each an enabled switch plus a settings record. Nothing is drawn; the
// records are what the effects would read. Main thread only.
//
// A profile is shared like any asset: every camera given the same profile sees a change made
// through any of them.

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"

namespace engine {

struct AntialiasingModel {
    enum class Method { Fxaa = 0, Taa = 1 };
    struct Settings {
        Method method = Method::Fxaa;
    };
    bool enabled = false;
    Settings settings;
};

struct DepthOfFieldModel {
    enum class KernelSize { Small = 0, Medium = 1, Large = 2, VeryLarge = 3 };
    struct Settings {
        float focusDistance = 10.0f;
        float aperture = 5.6f;
        float focalLength = 50.0f;
        bool useCameraFov = false;
        KernelSize kernelSize = KernelSize::Medium;
        float size = 1.0f;
    };
    bool enabled = false;
    Settings settings;
};

struct BloomModel {
    struct BloomSettings {
        float intensity = 0.5f;
        float threshold = 1.1f;
        float softKnee = 0.5f;
        float radius = 4.0f;
        bool antiFlicker = false;
    };
    struct Settings {
        BloomSettings bloom;
    };
    bool enabled = false;
    Settings settings;
};

struct ColorGradingModel {
    enum class Tonemapper { None = 0, Aces = 1, Neutral = 2 };
    struct TonemappingSettings {
        Tonemapper tonemapper = Tonemapper::Neutral;
        float neutralBlackIn = 0.02f;
        float neutralWhiteIn = 10.0f;
        float neutralBlackOut = 0.0f;
        float neutralWhiteOut = 10.0f;
    };
    struct BasicSettings {
        float postExposure = 0.0f;
        float temperature = 0.0f;  // white balance
        float tint = 0.0f;
        float saturation = 1.0f;
        float contrast = 1.0f;
    };
    struct Settings {
        TonemappingSettings tonemapping;
        BasicSettings basic;
    };
    bool enabled = false;
    Settings settings;
};

struct VignetteModel {
    struct Settings {
        float intensity = 0.45f;
        float smoothness = 0.2f;
    };
    bool enabled = false;
    Settings settings;
};

struct PostProcessingProfile {
    AntialiasingModel antialiasing;
    DepthOfFieldModel depthOfField;
    BloomModel bloom;
    ColorGradingModel colorGrading;
    VignetteModel vignette;
};

// A profile from its JSON form: {"bloom": {"enabled": true, "antiFlicker": true, ...},
// "depthOfField": {"enabled": ..., "focusDistance": ..., "aperture": ..., "focalLength": ...,
// "useCameraFov": ..., "kernelSize": 0..3, "size": ...}, "colorGrading": {"enabled": ...,
// "neutralWhiteIn": ..., "temperature": ...}, "antialiasing": {"enabled": ...},
// "vignette": {"enabled": ...}}; keys left out keep the defaults. Null (the reason in error) for
// a value that is not an object or a badly typed key.
std::shared_ptr<PostProcessingProfile> ProfileFromJson(const nlohmann::json& j, std::string* error = nullptr);

// The stack on a camera's object.
class PostProcessingBehaviour final : public Component {
  public:
    std::shared_ptr<PostProcessingProfile> profile;
};

}  // namespace engine
