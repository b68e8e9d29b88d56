/*
 * Builds a post-processing profile from JSON on top of the defaults. Section finds an effect's
 * object, and Read and ReadEnum copy single keys into the settings. The helpers report bad input
 * by throwing, and ProfileFromJson turns that into a null result with a message, so a half-filled
 * profile does not reach the caller.
 */
#include "engine/render/post_processing.h"

#include <string>

namespace engine {

namespace {
// A missing key leaves out at its default; a value of the wrong type makes get throw.
template <class T>
void Read(const nlohmann::json& j, const char* key, T& out) {
    if (auto it = j.find(key); it != j.end()) out = it->get<T>();
}
template <class E>
void ReadEnum(const nlohmann::json& j, const char* key, E& out, int max) {
    if (auto it = j.find(key); it != j.end()) {
        const int v = it->get<int>();
        // Checked before the cast, so out does not receive a value without an enumerator. For
        // kernelSize max is 3, the value of VeryLarge; 4 throws and the whole profile is refused.
        // Adding an enumerator means raising max at the call.
        if (v < 0 || v > max) throw std::out_of_range(std::string(key) + " out of range");
        out = static_cast<E>(v);
    }
}
// Null means the section is absent and its defaults stay. The pointer refers into j and is valid
// only as long as j is unchanged.
const nlohmann::json* Section(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return nullptr;
    if (!it->is_object()) throw std::invalid_argument(std::string(key) + " is not an object");
    return &*it;
}
}  // namespace

std::shared_ptr<PostProcessingProfile> ProfileFromJson(const nlohmann::json& j, std::string* error) {
    if (!j.is_object()) {
        if (error) *error = "a profile must be an object";
        return nullptr;
    }
    auto p = std::make_shared<PostProcessingProfile>();
    try {
        if (auto* s = Section(j, "antialiasing")) Read(*s, "enabled", p->antialiasing.enabled);
        if (auto* s = Section(j, "depthOfField")) {
            auto& d = p->depthOfField;
            Read(*s, "enabled", d.enabled);
            Read(*s, "focusDistance", d.settings.focusDistance);
            Read(*s, "aperture", d.settings.aperture);
            Read(*s, "focalLength", d.settings.focalLength);
            Read(*s, "useCameraFov", d.settings.useCameraFov);
            ReadEnum(*s, "kernelSize", d.settings.kernelSize, 3);
            Read(*s, "size", d.settings.size);
        }
        if (auto* s = Section(j, "bloom")) {
            Read(*s, "enabled", p->bloom.enabled);
            Read(*s, "antiFlicker", p->bloom.settings.bloom.antiFlicker);
            Read(*s, "intensity", p->bloom.settings.bloom.intensity);
        }
        if (auto* s = Section(j, "colorGrading")) {
            Read(*s, "enabled", p->colorGrading.enabled);
            Read(*s, "neutralWhiteIn", p->colorGrading.settings.tonemapping.neutralWhiteIn);
            Read(*s, "temperature", p->colorGrading.settings.basic.temperature);
        }
        if (auto* s = Section(j, "vignette")) Read(*s, "enabled", p->vignette.enabled);
    } catch (const std::exception& e) {
        // error is optional and is written only on failure; a success leaves its old text.
        if (error) *error = e.what();
        return nullptr;
    }
    return p;
}

}  // namespace engine
