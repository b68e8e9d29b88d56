#pragma once
// Asset kinds of the stand-in platform and their decoding from stored bytes.
//
// Contract (main thread only):
//  1. Assets are shared: a bundle, its callers and pending requests hold the same object, so an
//     asset never dangles after its bundle is unloaded.
//  2. Unloading a bundle together with its loaded objects destroys them: alive() turns false and
//     IsAlive() reads them as none, exactly like destroyed engine objects.
//  3. Decode never trusts the stored bytes: a malformed payload gives null and a clear error text.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/color.h"

#include "engine/assets/font.h"

namespace engine {

// The stored kind of a bundle entry (one byte in the bundle index; values never change).
enum class AssetKind : std::uint8_t {
    Text = 1,      // TextAsset (".txt", ".lua", ".json", ".xml", ".csv", ".cfg")
    Bytes = 2,     // TextAsset read for its bytes (".bytes" and anything unknown)
    Template = 3,  // object tree (".prefab")
    Scene = 4,     // scene object tree (".scene")
    Texture = 5,   // image whose only object is its texture (".exr", ".tga", ".texture")
    Sprite = 6,    // image imported as a sprite: main object its texture, plus the sprite (".png", ".jpg")
    Material = 7,  // ".mat"
    Font = 8,      // ".ttf", ".otf", ".fontsettings"
};

const char* AssetKindName(AssetKind kind);
bool IsValidAssetKind(std::uint8_t value);
// The kind a project file is stored as, from its extension (case-insensitive).
AssetKind AssetKindFromPath(std::string_view path);

class Asset {
  public:
    virtual ~Asset() = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    // The asset's file name without folder and extension, as the engine names loaded objects.
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    AssetKind kind() const { return kind_; }
    bool alive() const { return alive_; }
    // Destroys the object: every holder then reads it as none.
    void Destroy() { alive_ = false; }

  protected:
    Asset(std::string name, AssetKind kind) : name_(std::move(name)), kind_(kind) {}

  private:
    std::string name_;
    AssetKind kind_;
    bool alive_ = true;
};

using AssetPtr = std::shared_ptr<Asset>;

inline bool IsAlive(const Asset* asset) {
    return asset != nullptr && asset->alive();
}
inline bool IsAlive(const AssetPtr& asset) {
    return IsAlive(asset.get());
}

class TextAsset : public Asset {
  public:
    TextAsset(std::string name, std::vector<std::uint8_t> bytes, AssetKind kind = AssetKind::Text)
        : Asset(std::move(name), kind), bytes_(std::move(bytes)) {}
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

  private:
    std::vector<std::uint8_t> bytes_;
};

// A JSON object tree: the template the object layer instantiates, or a scene's content.
class TemplateAsset : public Asset {
  public:
    TemplateAsset(std::string name, nlohmann::json tree, AssetKind kind = AssetKind::Template)
        : Asset(std::move(name), kind), tree_(std::move(tree)) {}
    const nlohmann::json& tree() const { return tree_; }

  private:
    nlohmann::json tree_;
};

class SceneAsset : public TemplateAsset {
  public:
    SceneAsset(std::string name, nlohmann::json tree)
        : TemplateAsset(std::move(name), std::move(tree), AssetKind::Scene) {}
};

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1, Mirror = 2 };

class Texture : public Asset {
  public:
    Texture(std::string name, int width, int height, AssetKind kind = AssetKind::Texture)
        : Asset(std::move(name), kind), width_(width), height_(height) {}
    int width() const { return width_; }
    int height() const { return height_; }
    // Sampling state, recorded only.
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;

  private:
    int width_;
    int height_;
};

struct SpriteRect {
    float x = 0, y = 0, width = 0, height = 0;
};

class Sprite : public Asset {
  public:
    Sprite(std::string name, std::shared_ptr<Texture> texture, SpriteRect rect)
        : Asset(std::move(name), AssetKind::Sprite), texture_(std::move(texture)), rect_(rect) {}
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    const SpriteRect& rect() const { return rect_; }

  private:
    std::shared_ptr<Texture> texture_;
    SpriteRect rect_;
};

class Material;  // engine/assets/material.h

// A dynamic font asset: the text generator's metrics plus the glyph texture that characters are
// requested into.
class FontAsset : public Asset {
  public:
    FontAsset(std::string name, Font font)
        : Asset(std::move(name), AssetKind::Font), font_(std::move(font)) {}
    const Font& font() const { return font_; }
    // Adds the text's characters to the glyph texture; the texture grows in 256-pixel steps.
    void RequestCharactersInTexture(std::string_view text);
    bool HasCharacterInTexture(char32_t c) const;
    int textureWidth() const { return textureWidth_; }
    int textureHeight() const { return textureHeight_; }

  private:
    Font font_;
    std::vector<char32_t> glyphs_;  // sorted
    int textureWidth_ = 256;
    int textureHeight_ = 256;
};

// Builds the main object of a stored entry. Null with `error` set when the payload is malformed.
AssetPtr DecodeAsset(AssetKind kind, std::string name, std::span<const std::uint8_t> bytes,
                     std::string* error);

// The engine's object name of an asset path: file name without folder and extension.
std::string AssetObjectName(std::string_view path);

}  // namespace engine

// Materials belong to the rendering state but are assets too; every includer of the asset kinds
// sees the full type.
#include "engine/assets/material.h"
