/*
 * Answers property reads in layers: a per-type map filled by the setters, then the JSON stored
 * with the asset, then a fixed default. Textures, scales and offsets have no JSON layer here; they
 * come from their maps alone. Copying duplicates the maps, but textures are held by shared_ptr, so
 * copies refer to the same Texture objects. Pass counters are kept apart from this and are not
 * carried into a copy.
 */
#include "engine/assets/material.h"

namespace engine {

namespace {
// A stored array of n numbers, or null.
const nlohmann::json* StoredNumbers(const nlohmann::json& props, std::string_view property, std::size_t n) {
    if (!props.is_object()) return nullptr;
    auto p = props.find(std::string(property));
    if (p == props.end() || !p->is_array() || p->size() != n) return nullptr;
    // get<float>() throws on a non-number, so checking each element here lets the callers convert
    // without a guard of their own.
    for (const auto& v : *p)
        if (!v.is_number()) return nullptr;
    return &*p;
}
}  // namespace

// The run-time queue and the pass counts also stay. A queue stored in the JSON does come along, so
// renderQueue() can change when this material has none set.
void Material::CopyPropertiesFromMaterial(const Material& other) {
    if (&other == this) return;
    properties_ = other.properties_;
    colors_ = other.colors_;
    floats_ = other.floats_;
    vectors_ = other.vectors_;
    textures_ = other.textures_;
    scales_ = other.scales_;
    offsets_ = other.offsets_;
    keywords_ = other.keywords_;
}

std::shared_ptr<Material> Material::Instantiate() const {
    auto m = std::make_shared<Material>(name(), shader_, properties_);
    m->colors_ = colors_;
    m->floats_ = floats_;
    m->vectors_ = vectors_;
    m->textures_ = textures_;
    m->scales_ = scales_;
    m->offsets_ = offsets_;
    m->keywords_ = keywords_;
    m->renderQueue_ = renderQueue_;
    return m;
}

Color Material::GetColor(std::string_view property) const {
    if (auto it = colors_.find(property); it != colors_.end()) return it->second;
    // A stored [1, 0.5, 0] has three entries, not four, so it reads as white.
    if (const auto* p = StoredNumbers(properties_, property, 4))
        return Color((*p)[0].get<float>(), (*p)[1].get<float>(), (*p)[2].get<float>(), (*p)[3].get<float>());
    return Color(1, 1, 1, 1);
}

float Material::GetFloat(std::string_view property) const {
    if (auto it = floats_.find(property); it != floats_.end()) return it->second;
    if (properties_.is_object()) {
        auto p = properties_.find(std::string(property));
        // A stored integer counts too: 3 reads as 3.0, while true or "3" reads as 0.
        if (p != properties_.end() && p->is_number()) return p->get<float>();
    }
    return 0.0f;
}

Vector4 Material::GetVector(std::string_view property) const {
    if (auto it = vectors_.find(property); it != vectors_.end()) return it->second;
    if (const auto* p = StoredNumbers(properties_, property, 4))
        return Vector4((*p)[0].get<float>(), (*p)[1].get<float>(), (*p)[2].get<float>(), (*p)[3].get<float>());
    return Vector4::zero();
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view property) const {
    if (auto it = textures_.find(property); it != textures_.end()) return it->second;
    return nullptr;
}

bool Material::HasProperty(std::string_view property) const {
    return colors_.find(property) != colors_.end() || floats_.find(property) != floats_.end() ||
           vectors_.find(property) != vectors_.end() || textures_.find(property) != textures_.end() ||
           (properties_.is_object() && properties_.contains(std::string(property)));
}

Vector2 Material::GetTextureScale(std::string_view property) const {
    if (auto it = scales_.find(property); it != scales_.end()) return it->second;
    return Vector2(1, 1);
}

Vector2 Material::GetTextureOffset(std::string_view property) const {
    if (auto it = offsets_.find(property); it != offsets_.end()) return it->second;
    return Vector2(0, 0);
}

int Material::renderQueue() const {
    // A negative value means not set, so SetRenderQueue(-1) goes back to the stored queue. A
    // stored 2450.0 is not an integer and gives 2000.
    if (renderQueue_ >= 0) return renderQueue_;
    if (properties_.is_object()) {
        auto p = properties_.find("renderQueue");
        if (p != properties_.end() && p->is_number_integer()) return p->get<int>();
    }
    return 2000;
}

bool Material::SetPass(int pass) {
    if (pass < 0) return false;
    ++passes_[pass];
    return true;
}

int Material::passActivations(int pass) const {
    auto it = passes_.find(pass);
    return it == passes_.end() ? 0 : it->second;
}

}  // namespace engine
