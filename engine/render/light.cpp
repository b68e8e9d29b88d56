/*
 * Holds the ambient settings in one shared record behind RenderSettings and registers the light
 * component's fields for templates. An engine loop reset and RenderSettings::Reset both restore
 * the same defaults.
 */
#include "engine/render/light.h"

#include "engine/core/template.h"
#include "engine/loop/loop.h"

namespace engine {

namespace {
struct Settings {
    AmbientMode mode = AmbientMode::Skybox;
    Color ambient{0.212f, 0.227f, 0.259f, 1.0f};
};
Settings& settings() {
    // Built on first use, which also adds the reset hook exactly once. The record is never freed,
    // so the pointer the hook captured stays valid.
    static Settings* s = [] {
        auto* made = new Settings();
        Loop::AddResetHook([made] { *made = Settings{}; });
        return made;
    }();
    return *s;
}
}  // namespace

AmbientMode RenderSettings::ambientMode() {
    return settings().mode;
}
void RenderSettings::SetAmbientMode(AmbientMode mode) {
    settings().mode = mode;
}
Color RenderSettings::ambientLight() {
    return settings().ambient;
}
void RenderSettings::SetAmbientLight(const Color& c) {
    settings().ambient = c;
}
void RenderSettings::Reset() {
    settings() = Settings{};
}

void RegisterLightComponents() {
    RegisterComponent<Light>("Engine.Light")
        .Setter(
            "type",
            [](Light& l, const nlohmann::json& v) {
                const int t = v.get<int>();
                // Checked before the cast: 3 returns false and leaves the light's type unchanged.
                if (t < 0 || t > 2) return false;
                l.type = static_cast<LightType>(t);
                return true;
            },
            [](Light& clone, const Light& original) { clone.type = original.type; })
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("range", &Light::range);
}

}  // namespace engine
