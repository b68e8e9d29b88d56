#pragma once
// Material: a shader with its properties, as recorded rendering state (nothing is drawn).
//
// Contract (main thread only):
//  1. A value set at run time (float, colour, vector, texture, scale/offset) wins over the one
//     stored with the asset; a property neither set nor stored reads as the type's default
//     (0, white, zero vector, no texture, scale (1, 1), offset (0, 0)).
//  2. Keywords are per material; the global keywords of Shader are separate (shader.h).
//  3. Instantiate() copies everything, run-time state included; renderers name their own copies
//     "<name> (Instance)" (renderer.h), so a material's name tells a shared one from a copy.
//  4. SetPass() is recorded per pass index so tests can see that a pass was activated.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/asset.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"

namespace engine {

class Material : public Asset {
  public:
    Material(std::string name, std::string shader = "Standard",
             nlohmann::json properties = nlohmann::json::object())
        : Asset(std::move(name), AssetKind::Material),
          shader_(std::move(shader)),
          properties_(std::move(properties)) {}
    const std::string& shader() const { return shader_; }
    void SetShader(std::string shader) { shader_ = std::move(shader); }
    const nlohmann::json& properties() const { return properties_; }

    // A copy with the same name, shader, properties and run-time state.
    std::shared_ptr<Material> Instantiate() const;
    // Takes every property (stored and run-time values) and keyword of `other`; the shader and
    // the name stay.
    void CopyPropertiesFromMaterial(const Material& other);

    // The main colour ("_Color"); white unless set or stored.
    Color color() const { return GetColor("_Color"); }
    void SetColor(const Color& c) { SetColor("_Color", c); }
    // A colour set at run time, else one stored as [r, g, b, a] in the properties, else white.
    Color GetColor(std::string_view property) const;
    void SetColor(std::string_view property, const Color& c) { colors_[std::string(property)] = c; }
    float GetFloat(std::string_view property) const;
    void SetFloat(std::string_view property, float v) { floats_[std::string(property)] = v; }
    int GetInt(std::string_view property) const { return static_cast<int>(GetFloat(property)); }
    void SetInt(std::string_view property, int v) { SetFloat(property, static_cast<float>(v)); }
    // A vector set at run time, else one stored as [x, y, z, w], else zero.
    Vector4 GetVector(std::string_view property) const;
    void SetVector(std::string_view property, const Vector4& v) { vectors_[std::string(property)] = v; }
    std::shared_ptr<Texture> GetTexture(std::string_view property) const;
    void SetTexture(std::string_view property, std::shared_ptr<Texture> t) {
        textures_[std::string(property)] = std::move(t);
    }
    // True for anything set at run time or stored with the asset.
    bool HasProperty(std::string_view property) const;

    // Scale and offset of a texture property ("_MainTex" for the main texture).
    Vector2 GetTextureScale(std::string_view property) const;
    void SetTextureScale(std::string_view property, Vector2 s) { scales_[std::string(property)] = s; }
    Vector2 GetTextureOffset(std::string_view property) const;
    void SetTextureOffset(std::string_view property, Vector2 o) { offsets_[std::string(property)] = o; }
    Vector2 mainTextureScale() const { return GetTextureScale("_MainTex"); }
    void SetMainTextureScale(Vector2 s) { SetTextureScale("_MainTex", s); }
    Vector2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void SetMainTextureOffset(Vector2 o) { SetTextureOffset("_MainTex", o); }

    void EnableKeyword(std::string_view k) { keywords_.insert(std::string(k)); }
    void DisableKeyword(std::string_view k) { keywords_.erase(std::string(k)); }
    bool IsKeywordEnabled(std::string_view k) const { return keywords_.count(std::string(k)) != 0; }
    // The enabled keywords in name order.
    std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }

    // Render queue: set at run time, else stored as "renderQueue", else 2000 (opaque geometry).
    int renderQueue() const;
    void SetRenderQueue(int queue) { renderQueue_ = queue; }

    // Activates a pass for drawing; answers true for a non-negative pass. Recorded.
    bool SetPass(int pass);
    // How often SetPass(pass) was called.
    int passActivations(int pass) const;

  private:
    std::string shader_;
    nlohmann::json properties_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Vector4, std::less<>> vectors_;
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
    std::map<std::string, Vector2, std::less<>> scales_;
    std::map<std::string, Vector2, std::less<>> offsets_;
    std::set<std::string, std::less<>> keywords_;
    std::map<int, int> passes_;
    int renderQueue_ = -1;
};

}  // namespace engine
