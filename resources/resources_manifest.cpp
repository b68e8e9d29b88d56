/*
 * Reads and writes the resource manifest and answers lookups over it. Loading goes from LZMA bytes
 * to JSON text, then to typed fields in Data, and last to Build, which derives the reverse tables
 * from asset, scene and origin names to bundles. Lookups by bundle name read Data directly, while
 * lookups by asset, scene path or DLC tag read the derived tables, so Build must run again after
 * Data is changed by hand. Saving writes Data alone, because the tables can be rebuilt from it.
 */
#include "resources/resources_manifest.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/log/log.h"
#include "host/lzma_tools.h"

namespace QM::ABTools {
namespace {

using Json = nlohmann::ordered_json;
using Record = ResourcesManifestData::AssetBundle;

// Thrown by the readers below when a value has the wrong type or range. FromJson catches it and
// turns it into its error text.
struct ShapeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn lets U32 and Size end with a call to it and no return value.
[[noreturn]] void Fail(const std::string& what) {
    throw ShapeError(what);
}

// Gives null for an absent key, which the readers treat like a JSON null. The pointer refers into
// obj and is good only while obj lives.
const Json* Member(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string Text(const Json& v, const std::string& where) {
    if (!v.is_string()) Fail(where + " must be text");
    return v.get<std::string>();
}

std::optional<std::string> TextOrNull(const Json* v, const std::string& where) {
    if (!v || v->is_null()) return std::nullopt;
    return Text(*v, where);
}

std::vector<std::string> TextList(const Json* v, const std::string& where) {
    std::vector<std::string> out;
    if (!v || v->is_null()) return out;
    if (!v->is_array()) Fail(where + " must be an array");
    // A missing or null list is empty, but a null inside a list is refused, because each entry
    // must be text.
    for (const auto& e : *v) out.push_back(Text(e, where + " entry"));
    return out;
}

// Absent or null gives 0. 4294967295 is accepted; 4294967296, -1 and 1.0 all fall through to the
// failure at the end.
std::uint32_t U32(const Json* v, const std::string& where) {
    if (!v || v->is_null()) return 0;
    if (v->is_number_unsigned()) {
        auto n = v->get<std::uint64_t>();
        if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
    } else if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
        auto n = v->get<std::int64_t>();
        if (n <= static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
            return static_cast<std::uint32_t>(n);
    }
    Fail(where + " must be an unsigned 32-bit integer");
}

std::int64_t Size(const Json* v, const std::string& where) {
    if (!v || v->is_null()) return 0;
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return v->get<std::int64_t>();
    // is_number_integer() is true for unsigned values as well, so one too large for the test above
    // gets here. Converted to signed it turns negative, as 9223372036854775808 does, and is
    // refused.
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return v->get<std::int64_t>();
    Fail(where + " must be a size of 0 or more bytes");
}

// Only real JSON booleans count; 0, 1 and "true" are refused.
bool Bool(const Json* v, const std::string& where) {
    if (!v || v->is_null()) return false;
    if (!v->is_boolean()) Fail(where + " must be true or false");
    return v->get<bool>();
}

// Both stored dictionary forms: [{"Key":k,"Value":v}, ...] always; {"k": v, ...} when text keys.
template <class K, class V, class KeyFn, class ValueFn>
void ReadDict(const Json* v, OrderedDict<K, V>& out, const std::string& where, bool textKeys, KeyFn key,
              ValueFn value) {
    // An absent dictionary leaves out as it is, which is empty for the fresh record that FromJson
    // passes in.
    if (!v || v->is_null()) return;
    if (v->is_array()) {
        for (const auto& e : *v) {
            if (!e.is_object()) Fail(where + " entries must be Key/Value objects");
            const Json* k = Member(e, "Key");
            if (!k) Fail(where + " entry lacks its Key");
            // A missing Value is no error: the value reader gets null and gives its default.
            const Json* val = Member(e, "Value");
            K kk = key(*k);
            // The first entry for a key wins. The value of a later duplicate is not even read, so
            // a malformed one there goes unnoticed.
            if (!out.Contains(kk)) out.Set(kk, value(val, kk));
        }
    } else if (v->is_object() && textKeys) {
        for (const auto& [k, val] : v->items()) {
            // The member name is wrapped as a JSON value so that the same key reader serves both
            // forms.
            K kk = key(Json(k));
            if (!out.Contains(kk)) out.Set(kk, value(&val, kk));
        }
    } else {
        Fail(where + " must be a dictionary");
    }
}

// A null bundle gives a default record, and members not listed here are ignored. The bundle's name
// goes into each error text, as in "bundle ui Size must be ...".
Record ReadRecord(const Json* v, const std::string& name) {
    Record r;
    if (!v || v->is_null()) return r;
    if (!v->is_object()) Fail("bundle " + name + " must be an object");
    auto w = "bundle " + name + " ";
    r.Assets = TextList(Member(*v, "Assets"), w + "Assets");
    r.Scenes = TextList(Member(*v, "Scenes"), w + "Scenes");
    r.OriginAsset = TextOrNull(Member(*v, "OriginAsset"), w + "OriginAsset");
    r.Size = Size(Member(*v, "Size"), w + "Size");
    r.CompressSize = Size(Member(*v, "CompressSize"), w + "CompressSize");
    r.IsCompress = Bool(Member(*v, "IsCompress"), w + "IsCompress");
    r.Hash = TextOrNull(Member(*v, "Hash"), w + "Hash");
    r.tag = TextOrNull(Member(*v, "tag"), w + "tag");
    r.dlcType = U32(Member(*v, "dlcType"), w + "dlcType");
    r.dlcTag = TextOrNull(Member(*v, "dlcTag"), w + "dlcTag");
    return r;
}

// Keeps none apart from empty text in the file, so a saved record loads back equal to the
// original.
Json OrNull(const std::optional<std::string>& s) {
    return s ? Json(*s) : Json(nullptr);
}

bool Empty(const std::optional<std::string>& s) {
    return !s || s->empty();
}

}  // namespace

// Dictionaries are written as Key/Value arrays, which keep their order and allow the numeric keys
// of DefaultDlc. Text must be valid UTF-8, or dump() throws; text that came through FromJson has
// already passed the parser's check for that.
std::string ResourcesManifestData::ToJson() const {
    Json root = Json::object();
    Json deps = Json::array();
    for (const auto& [k, v] : DependenceDict) deps.push_back(Json{{"Key", k}, {"Value", v}});
    root["DependenceDict"] = std::move(deps);
    root["Version"] = Version;
    Json bundles = Json::array();
    for (const auto& [k, r] : AssetBundles) {
        Json rec = Json::object();
        rec["Assets"] = r.Assets;
        rec["Scenes"] = r.Scenes;
        rec["OriginAsset"] = OrNull(r.OriginAsset);
        rec["Size"] = r.Size;
        rec["CompressSize"] = r.CompressSize;
        rec["IsCompress"] = r.IsCompress;
        rec["Hash"] = OrNull(r.Hash);
        rec["tag"] = OrNull(r.tag);
        rec["dlcType"] = r.dlcType;
        rec["dlcTag"] = OrNull(r.dlcTag);
        bundles.push_back(Json{{"Key", k}, {"Value", std::move(rec)}});
    }
    root["AssetBundles"] = std::move(bundles);
    Json scenes = Json::array();
    for (const auto& [k, s] : Scenes)
        scenes.push_back(Json{
            {"Key", k}, {"Value", Json{{"SceneLevelName", s.SceneLevelName}, {"ScenePath", s.ScenePath}}}});
    root["Scenes"] = std::move(scenes);
    Json dlc = Json::array();
    for (const auto& [k, v] : DefaultDlc) dlc.push_back(Json{{"Key", k}, {"Value", v}});
    root["DefaultDlc"] = std::move(dlc);
    return root.dump();
}

bool ResourcesManifestData::FromJson(std::string_view text, ResourcesManifestData& out, std::string* error) {
    // The last argument turns parse exceptions off, so bad syntax comes back as a discarded value.
    auto root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        if (error) *error = "manifest text is not valid JSON";
        return false;
    }
    try {
        if (!root.is_object()) Fail("manifest must be a JSON object");
        // Everything is read into a local record and moved to out only at the end, so a failure
        // halfway leaves out untouched.
        ResourcesManifestData d;
        auto textKey = [](const std::string& where) {
            // where is copied into the inner lambda, which is still in use after this outer call
            // has returned.
            return [where](const Json& k) { return Text(k, where + " key"); };
        };
        ReadDict(Member(root, "DependenceDict"), d.DependenceDict, "DependenceDict", true,
                 textKey("DependenceDict"),
                 [](const Json* v, const std::string& k) { return TextList(v, "DependenceDict " + k); });
        d.Version = U32(Member(root, "Version"), "Version");
        ReadDict(Member(root, "AssetBundles"), d.AssetBundles, "AssetBundles", true, textKey("AssetBundles"),
                 [](const Json* v, const std::string& k) { return ReadRecord(v, k); });
        ReadDict(Member(root, "Scenes"), d.Scenes, "Scenes", true, textKey("Scenes"),
                 [](const Json* v, const std::string& k) {
                     Scene s;
                     if (v && !v->is_null()) {
                         if (!v->is_object()) Fail("scene " + k + " must be an object");
                         s.SceneLevelName =
                             TextOrNull(Member(*v, "SceneLevelName"), "SceneLevelName").value_or("");
                         s.ScenePath = TextOrNull(Member(*v, "ScenePath"), "ScenePath").value_or("");
                     }
                     return s;
                 });
        // The keys are numbers, so only the array form is accepted; a JSON object could hold them
        // only as text.
        ReadDict(
            Member(root, "DefaultDlc"), d.DefaultDlc, "DefaultDlc", false,
            [](const Json& k) { return U32(&k, "DefaultDlc key"); },
            [](const Json* v, std::uint32_t) { return TextOrNull(v, "DefaultDlc value").value_or(""); });
        out = std::move(d);
        return true;
    } catch (const ShapeError& e) {
        if (error) *error = e.what();
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
    }
    return false;
}

// Data is replaced only on success, and Build runs only then. A failed load therefore keeps the
// earlier manifest together with its tables.
bool ResourcesManifest::LoadText(std::string_view text) {
    // A UTF-8 byte order mark is dropped before parsing. Text that is empty after that fails
    // without a log line, unlike malformed text.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    if (text.empty()) return false;
    std::string error;
    if (!ResourcesManifestData::FromJson(text, Data, &error)) {
        engine::Log::Error(error);
        return false;
    }
    Build();
    return true;
}

bool ResourcesManifest::Load(const std::string& fileName) {
    Bytes bytes;
    if (!LZMAtools::DecompressLMZAFileToByteArray(fileName, bytes)) return false;
    // The view points into bytes, which lives until LoadText returns; the record keeps its own
    // copies of the text.
    return LoadText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool ResourcesManifest::LoadByBytes(std::span<const std::uint8_t> byteData) {
    Bytes bytes;
    if (!LZMAtools::DecompressLZMAByteArrayToByteArray(byteData, bytes)) return false;
    return LoadText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Clears and refills all four tables, so it may be called repeatedly and leaves nothing from an
// earlier manifest.
void ResourcesManifest::Build() {
    IsBuild = true;
    AssetTable.clear();
    SceneTable.clear();
    OriginAssetTable.clear();
    DlcTagTable.clear();
    auto claim = [](std::unordered_map<std::string, std::string>& table, const std::string& item,
                    const std::string& bundle, const char* what) {
        // emplace does not replace an existing entry, so the first bundle keeps the item. If
        // bundles x and y both list "a.png", it stays with x, and the warning names y as abName
        // and x as correct.
        auto [it, inserted] = table.emplace(item, bundle);
        if (!inserted)
            engine::Log::Warningf("{} duplicate name:{}, abName:{}, correct:{}", what, item, bundle,
                                  it->second);
    };
    for (const auto& [name, r] : Data.AssetBundles) {
        // Bundles without a DLC tag add no entry, not even for their type.
        if (!Empty(r.dlcTag)) {
            const std::uint32_t type = r.dlcType;  // clang 14 (the fuzz build) cannot capture a binding
            auto it = std::find_if(DlcTagTable.begin(), DlcTagTable.end(),
                                   [&](const auto& e) { return e.first == type; });
            if (it == DlcTagTable.end()) {
                DlcTagTable.push_back({r.dlcType, {}});
                // push_back can invalidate iterators, so it is taken afresh from the end.
                it = DlcTagTable.end() - 1;
            }
            // Each tag is stored once per type, in the order of first appearance.
            if (std::find(it->second.begin(), it->second.end(), *r.dlcTag) == it->second.end())
                it->second.push_back(*r.dlcTag);
        }
        for (const auto& a : r.Assets) claim(AssetTable, a, name, "Asset");
        for (const auto& s : r.Scenes) claim(SceneTable, s, name, "Scene");
        if (!Empty(r.OriginAsset)) claim(OriginAssetTable, *r.OriginAsset, name, "Origin");
    }
}

ResourcesManifest::Bytes ResourcesManifest::SaveToBytes() const {
    auto json = Data.ToJson();
    return LZMAtools::CompressByteArrayToLZMAByteArray(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
        LZMAtools::LZMADictionarySize::Dict256KiB);
}

bool ResourcesManifest::Save(const std::string& fileName) const {
    auto json = Data.ToJson();
    LZMAtools::CompressByteArrayToLZMAFile(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
        fileName, LZMAtools::LZMADictionarySize::Dict256KiB);
    return true;
}

const ResourcesManifestData::AssetBundle* ResourcesManifest::Find(const std::string& name) const {
    return Data.AssetBundles.Find(name);
}

const ResourcesManifestData::Scene* ResourcesManifest::FindScene(const std::string& sceneName) const {
    return Data.Scenes.Find(sceneName);
}

// Gives the list stored under this name and does not follow the dependencies of its entries, so an
// indirect dependency appears only if the manifest lists it.
const std::vector<std::string>* ResourcesManifest::GetAllDependencies(const std::string& name) const {
    return Data.DependenceDict.Find(name);
}

namespace {
// Matches the exact spelling, with no change of case or slashes, and returns a copy that stays
// good after a rebuild.
std::optional<std::string> Lookup(const std::unordered_map<std::string, std::string>& t,
                                  const std::string& k) {
    auto it = t.find(k);
    if (it == t.end()) return std::nullopt;
    return it->second;
}
}  // namespace

std::optional<std::string> ResourcesManifest::GetAssetBundleName(const std::string& asset) const {
    return Lookup(AssetTable, asset);
}
std::optional<std::string> ResourcesManifest::GetAssetBundleNameByScene(const std::string& scenePath) const {
    return Lookup(SceneTable, scenePath);
}
// Takes two steps: the scene's name gives its ScenePath, and that path gives the bundle. None
// means that either the scene is not listed or no bundle claims its path.
std::optional<std::string> ResourcesManifest::GetAssetBundleNameBySceneLevelName(
    const std::string& sceneName) const {
    const auto* s = FindScene(sceneName);
    if (!s) return std::nullopt;
    return GetAssetBundleNameByScene(s->ScenePath);
}
// The result is the name of the bundle whose OriginAsset equals the argument, since that is what
// Build stores in this table.
std::optional<std::string> ResourcesManifest::GetAssetNameByOriginAsset(const std::string& asset) const {
    return Lookup(OriginAssetTable, asset);
}
std::int64_t ResourcesManifest::GetAssetBundleSize(const std::string& name) const {
    const auto* r = Find(name);
    // An unknown bundle gives 0, the same as a bundle recorded with size 0; use Find where the
    // difference matters.
    return r ? r->Size : 0;
}
std::int64_t ResourcesManifest::GetAssetBundleCompressSize(const std::string& name) const {
    const auto* r = Find(name);
    return r ? r->CompressSize : 0;
}
const std::vector<std::string>* ResourcesManifest::GetDlcTagList(std::uint32_t dlcType) const {
    // The pointer returned refers into DlcTagTable and is no longer good after the next Build or
    // successful load.
    for (const auto& [t, tags] : DlcTagTable)
        if (t == dlcType) return &tags;
    return nullptr;
}
bool ResourcesManifest::CheckDlcTagValid(std::uint32_t dlcType, const std::string& dlcTag) const {
    if (dlcTag.empty()) return false;
    const auto* tags = GetDlcTagList(dlcType);
    // A type without tags has no list, so the null check has to come before the search.
    return tags && std::find(tags->begin(), tags->end(), dlcTag) != tags->end();
}

}  // namespace QM::ABTools
