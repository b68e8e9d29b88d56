/*
 * Maps project paths to asset kinds and object names, and turns stored bytes into asset objects.
 * DecodeAsset picks the parser by kind: text and bytes are copied, object trees and materials must
 * be JSON objects, and images yield only their size. A payload rejected by these helpers gives
 * null, with a text in error when the caller passed one. FontAsset keeps a sorted list of
 * requested characters, which decides both its lookups and its texture size.
 */
#include "engine/assets/asset.h"

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

// The dot is searched only after the last slash, so "a.b/readme" has no extension. The result
// includes the dot: "UI/Icon.PNG" gives ".png".
std::string LowerExtension(std::string_view path) {
    auto slash = path.find_last_of("/\\");
    auto file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = file.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(file.substr(dot));
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Broken JSON and valid JSON of another type, such as an array, fail alike. Callers may pass a
// null error.
std::optional<nlohmann::json> ParseObject(std::span<const std::uint8_t> bytes, std::string* error) {
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        if (error) *error = "payload is not a JSON object";
        return std::nullopt;
    }
    return json;
}

// Does no bounds check: the caller must make sure that four bytes exist from at. The bytes 00 00
// 01 00 give 256.
std::uint32_t ReadBigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}

// Width and height of a PNG (from its IHDR chunk) or of a JSON image description.
bool ImageSize(std::span<const std::uint8_t> bytes, int& w, int& h, nlohmann::json& extra,
               std::string* error) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The content decides, not the asset kind: a payload without this signature must be a JSON
    // description.
    if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) {
        // The signature takes 8 bytes, the chunk length 4, "IHDR" 4, width 4 and height 4. These
        // 24 bytes make the reads at 16 and 20 stay in range.
        if (bytes.size() < 24 || !std::equal(bytes.begin() + 12, bytes.begin() + 16, "IHDR")) {
            if (error) *error = "truncated PNG header";
            return false;
        }
        auto pw = ReadBigEndian32(bytes, 16), ph = ReadBigEndian32(bytes, 20);
        // Compared while still unsigned, so a value too large for int is refused before the casts
        // below.
        if (pw > 65536 || ph > 65536) {
            if (error) *error = "PNG size out of range";
            return false;
        }
        w = static_cast<int>(pw);
        h = static_cast<int>(ph);
        return true;
    }
    auto json = ParseObject(bytes, error);
    if (!json) return false;
    // A missing member reads as -1 and so fails the range check, while 0 passes.
    auto wv = json->value("width", -1), hv = json->value("height", -1);
    if (wv < 0 || hv < 0 || wv > 65536 || hv > 65536) {
        if (error) *error = "image description needs width and height in 0..65536";
        return false;
    }
    w = wv;
    h = hv;
    extra = std::move(*json);
    return true;
}

}  // namespace

// The switch has no default, so a value outside the enum, as from a cast byte, reaches "Unknown".
const char* AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text:
            return "Text";
        case AssetKind::Bytes:
            return "Bytes";
        case AssetKind::Template:
            return "Template";
        case AssetKind::Scene:
            return "Scene";
        case AssetKind::Texture:
            return "Texture";
        case AssetKind::Sprite:
            return "Sprite";
        case AssetKind::Material:
            return "Material";
        case AssetKind::Font:
            return "Font";
    }
    return "Unknown";
}

// The bounds are Text (1) and Font (8); a kind added after Font must raise the upper one.
bool IsValidAssetKind(std::uint8_t value) {
    return value >= 1 && value <= 8;
}

// The extension is already lower case, so the literals must be too. Unlisted extensions and names
// without one become Bytes.
AssetKind AssetKindFromPath(std::string_view path) {
    auto ext = LowerExtension(path);
    if (ext == ".txt" || ext == ".lua" || ext == ".json" || ext == ".xml" || ext == ".csv" || ext == ".cfg")
        return AssetKind::Text;
    if (ext == ".prefab") return AssetKind::Template;
    if (ext == ".scene") return AssetKind::Scene;
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") return AssetKind::Sprite;
    if (ext == ".exr" || ext == ".tga" || ext == ".texture") return AssetKind::Texture;
    if (ext == ".mat") return AssetKind::Material;
    if (ext == ".ttf" || ext == ".otf" || ext == ".fontsettings") return AssetKind::Font;
    return AssetKind::Bytes;
}

// Cuts at the last dot only: "ui/icon.big.png" gives "icon.big", and ".cfg" gives an empty name.
std::string AssetObjectName(std::string_view path) {
    auto slash = path.find_last_of("/\\");
    auto file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = file.rfind('.');
    return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

void FontAsset::RequestCharactersInTexture(std::string_view text) {
    // UTF-8 decode; malformed bytes count as themselves.
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        std::size_t len = 1;
        // Lead bytes are tested from the highest range down, because 0xF0 would also pass the
        // tests for 0xE0 and 0xC0. The test on i + 3 keeps the reads inside the text.
        if (c >= 0xF0 && i + 3 < text.size()) {
            cp = ((c & 0x07u) << 18) | ((text[i + 1] & 0x3Fu) << 12) | ((text[i + 2] & 0x3Fu) << 6) |
                 (text[i + 3] & 0x3Fu);
            len = 4;
        } else if (c >= 0xE0 && i + 2 < text.size()) {
            // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C, which is 0x20AC.
            cp = ((c & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) | (text[i + 2] & 0x3Fu);
            len = 3;
        } else if (c >= 0xC0 && i + 1 < text.size()) {
            cp = ((c & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
            len = 2;
        }
        i += len;
        // Inserting at the lower bound keeps glyphs_ sorted and free of duplicates, which the
        // binary search in HasCharacterInTexture depends on.
        auto it = std::lower_bound(glyphs_.begin(), glyphs_.end(), cp);
        if (it == glyphs_.end() || *it != cp) glyphs_.insert(it, cp);
    }
    // Each glyph takes a size x size cell; the texture is square and grows in 256-pixel steps.
    auto cell = static_cast<long long>(std::max(font_.referenceSize, 1));
    // With a cell of 32 pixels, 100 glyphs need 102400 pixels: 256 x 256 is only 65536, so the
    // side becomes 512.
    auto need = static_cast<long long>(glyphs_.size()) * cell * cell;
    // The search restarts at 256 on each call, yet the texture never shrinks, since glyphs are not
    // removed. Growth stops at 8192.
    long long side = 256;
    while (side * side < need && side < 8192) side += 256;
    textureWidth_ = textureHeight_ = static_cast<int>(side);
}

bool FontAsset::HasCharacterInTexture(char32_t c) const {
    return std::binary_search(glyphs_.begin(), glyphs_.end(), c);
}

// Each case returns, so the lines after the switch are reached only by a kind outside the enum.
// The error text is written only when the result is null.
AssetPtr DecodeAsset(AssetKind kind, std::string name, std::span<const std::uint8_t> bytes,
                     std::string* error) {
    switch (kind) {
        case AssetKind::Text:
        case AssetKind::Bytes:
            return std::make_shared<TextAsset>(std::move(name),
                                               std::vector<std::uint8_t>(bytes.begin(), bytes.end()), kind);
        case AssetKind::Template:
        case AssetKind::Scene: {
            auto tree = ParseObject(bytes, error);
            if (!tree) return nullptr;
            if (kind == AssetKind::Scene)
                return std::make_shared<SceneAsset>(std::move(name), std::move(*tree));
            return std::make_shared<TemplateAsset>(std::move(name), std::move(*tree));
        }
        case AssetKind::Texture:
        case AssetKind::Sprite: {
            int w = 0, h = 0;
            nlohmann::json extra;
            if (!ImageSize(bytes, w, h, extra, error)) return nullptr;
            // The main object of an image is its texture, also for images imported as sprites.
            return std::make_shared<Texture>(std::move(name), w, h, kind);
        }
        case AssetKind::Material: {
            auto json = ParseObject(bytes, error);
            if (!json) return nullptr;
            auto shader = json->value("shader", std::string());
            // Without "properties" the material gets an empty object, and without "shader" an
            // empty shader name.
            auto props = json->contains("properties") ? (*json)["properties"] : nlohmann::json::object();
            return std::make_shared<Material>(std::move(name), std::move(shader), std::move(props));
        }
        case AssetKind::Font: {
            Font font;
            // Copied, not moved, because name is still needed for the asset below. A "name" in the
            // JSON changes only the font's own name, not the asset's.
            font.name = name;
            // A font description in JSON sets the metrics; other payloads (font files) keep the defaults.
            auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
            if (!json.is_discarded() && json.is_object()) {
                font.name = json.value("name", font.name);
                // A stored 0 becomes 1 and 9999 becomes 512. The value is also the glyph cell's
                // side in RequestCharactersInTexture, where the needed area grows with its square.
                font.referenceSize = std::clamp(json.value("referenceSize", font.referenceSize), 1, 512);
                font.advance = json.value("advance", font.advance);
                font.ascent = json.value("ascent", font.ascent);
                font.descent = json.value("descent", font.descent);
            }
            return std::make_shared<FontAsset>(std::move(name), std::move(font));
        }
    }
    if (error) *error = "unknown asset kind";
    return nullptr;
}

}  // namespace engine

