/*
 * Turns a JSON pack description and a source folder into a store: bundle files, optional .7z
 * copies and the manifests that list them. The public methods wrap the description in a Node, hand
 * the work to BuildAside and turn exceptions into false plus an error text. BuildAside gives its
 * callback a temporary folder and swaps it into place at the end. Within it, BuildOne and Run
 * write bundles through Store and merge the resulting Built records into manifest data. One
 * Context carries paths, key and claimed file names through a store. Bundles come before their
 * manifest, whose records need their sizes and hashes.
 */
#include "resources/store_builder.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/assets/bundle_file.h"
#include "host/cdb.h"
#include "host/code_manager.h"
#include "host/file_helper.h"
#include "host/lzma_tools.h"
#include "resources/common.h"
#include "resources/resources_manifest.h"

namespace QM::ABTools {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Record = ResourcesManifestData::AssetBundle;

// ExpandAt catches exactly this type to add a key path; file system and JSON exceptions pass it by
// and reach the public methods, which catch std::exception.
struct BuildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw BuildError("cannot read " + p.string());
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw BuildError("cannot write " + p.string());
}

// Number kinds (signed, unsigned, float) share the default branch, so a message reads "must be a
// text, not a number" for 3 and 3.5 alike.
const char* TypeText(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a text";
        case Json::value_t::boolean: return "true or false";
        default: return "a number";
    }
}

// One object of a pack description with the file it came from and its key path, so every error
// names both ("pack.json: outputs[0].description.main.bundles[1].name: ...").
struct Node {
    // A reference into the parsed document: the Json that the top node was made from must outlive
    // each Node derived from it.
    const Json& j;
    std::string file;
    std::string path;

    [[noreturn]] void Fail(const std::string& what) const {
        throw BuildError(file + ": " + (path.empty() ? std::string("top level") : path) + ": " + what);
    }
    std::string KeyPath(const std::string& key) const { return path.empty() ? key : path + "." + key; }
    Node Child(const std::string& key) const { return Node{j.at(key), file, KeyPath(key)}; }
    Node At(std::size_t i) const { return Node{j.at(i), file, path + "[" + std::to_string(i) + "]"}; }
    // An explicit null counts as absent, so {"tag": null} behaves like a missing tag in each
    // getter built on this. A value that is not an object has no keys at all.
    bool Has(const std::string& key) const { return j.contains(key) && !j.at(key).is_null(); }

    // Misspelt keys would otherwise be skipped silently and their setting lost.
    void OnlyKeys(std::initializer_list<const char*> allowed) const {
        // The getters do not check that the node is an object, so callers run OnlyKeys first;
        // otherwise a number where an object belongs would look like an object with everything
        // missing.
        if (!j.is_object()) Fail(std::string("must be an object, not ") + TypeText(j));
        for (const auto& [key, value] : j.items()) {
            bool known = false;
            for (const char* a : allowed) known |= key == a;
            // The error is raised on a node for the unknown key itself, so the path ends in the
            // misspelt word, e.g. "main.bundles[1].nmae".
            if (!known) Node{value, file, KeyPath(key)}.Fail("unknown key");
        }
    }
    std::optional<std::string> Text(const std::string& key) const {
        if (!Has(key)) return std::nullopt;
        const Json& v = j.at(key);
        if (!v.is_string()) Child(key).Fail(std::string("must be a text, not ") + TypeText(v));
        return v.get<std::string>();
    }
    std::string RequiredText(const std::string& key) const {
        auto t = Text(key);
        if (!t) Fail("missing \"" + key + "\"");
        return *t;
    }
    std::uint32_t UInt(const std::string& key, std::uint32_t fallback) const {
        if (!Has(key)) return fallback;
        const Json& v = j.at(key);
        // Parsed text such as 3.0 is stored as a float and fails the first test. The sign is
        // checked before the unsigned read, which would turn -1 into a huge value. 4294967295
        // passes and 4294967296 fails.
        if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<std::int64_t>() < 0) ||
            v.get<std::uint64_t>() > 0xFFFFFFFFull)
            Child(key).Fail("must be a whole number from 0 to 4294967295");
        return v.get<std::uint32_t>();
    }
    bool Bool(const std::string& key, bool fallback) const {
        if (!Has(key)) return fallback;
        if (!j.at(key).is_boolean()) Child(key).Fail(std::string("must be true or false, not ") + TypeText(j.at(key)));
        return j.at(key).get<bool>();
    }
    // A missing key gives an empty list, so optional arrays need no test by the caller. Each item
    // keeps its index in its path, which later errors about that item print.
    std::vector<Node> Items(const std::string& key) const {
        std::vector<Node> out;
        if (!Has(key)) return out;
        Node list = Child(key);
        if (!list.j.is_array()) list.Fail(std::string("must be an array, not ") + TypeText(list.j));
        for (std::size_t i = 0; i < list.j.size(); ++i) out.push_back(list.At(i));
        return out;
    }
    std::vector<std::string> Texts(const std::string& key) const {
        std::vector<std::string> out;
        for (const auto& item : Items(key)) {
            if (!item.j.is_string()) item.Fail(std::string("must be a text, not ") + TypeText(item.j));
            out.push_back(item.j.get<std::string>());
        }
        return out;
    }
};

// A name that becomes one file of the store's own folder.
bool IsFileName(const std::string& name) {
    return Common::IsSafeName(name) && name.find('/') == std::string::npos;
}

// The record qm-pack keeps in the root of each output folder: every file and folder it wrote
// there. Only a folder whose whole content is listed in it is replaced by a later build.
constexpr const char* kRecordName = ".qm-pack-output";
// ReadRecord compares this text with "writtenBy". Changing it would make existing outputs look
// foreign, and CheckReplaceable would then refuse to replace them.
constexpr const char* kRecordWriter = "qm-pack";

// True when writing `name` (a path relative to the output) would write over the record.
bool IsRecordName(const std::string& name) {
    // Matches in any letter case, and also paths below the name: ".QM-Pack-Output/x" matches
    // because it would need a folder where the record file goes, while ".qm-pack-output2" does
    // not.
    const auto lower = engine::ToLowerAscii(name);
    return lower == kRecordName || lower.starts_with(std::string(kRecordName) + "/");
}

// The names the record at `dir` lists; nullopt when there is no record of ours there.
std::optional<std::set<std::string>> ReadRecord(const fs::path& dir) {
    std::error_code ec;
    // symlink_status does not follow links, so a link with the record's name is not accepted as a
    // record.
    if (!fs::is_regular_file(fs::symlink_status(dir / kRecordName, ec))) return std::nullopt;
    std::ifstream in(dir / kRecordName);
    // Parsing with exceptions off yields a discarded value for broken JSON, which is then treated
    // like having no record.
    auto j = Json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("writtenBy") || j.at("writtenBy") != kRecordWriter ||
        !j.contains("files") || !j.at("files").is_array())
        return std::nullopt;
    // An empty list gives an empty set, not nullopt. BuildAside relies on this difference to
    // recognise its own work folder from an interrupted run, whose record lists nothing yet.
    std::set<std::string> names;
    for (const auto& f : j.at("files"))
        if (f.is_string()) names.insert(f.get<std::string>());
    return names;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    return engine::ToLowerAscii(s).rfind(engine::ToLowerAscii(prefix), 0) == 0;
}

// The project-relative files an "assets" entry names, in name order.
std::vector<std::string> Expand(const fs::path& source, const std::string& entry) {
    // A file entry comes back exactly as spelled; a folder entry gives all regular files below it,
    // relative to the source folder and not to the entry. For "ui" holding b.png and a.png the
    // result is "ui/a.png", "ui/b.png".
    if (!Common::IsSafeName(entry)) throw BuildError("asset path leaves the source folder: " + entry);
    fs::path p = source / entry;
    std::vector<std::string> out;
    if (fs::is_regular_file(p)) {
        out.push_back(entry);
    } else if (fs::is_directory(p)) {
        for (const auto& f : fs::recursive_directory_iterator(p))
            if (f.is_regular_file()) out.push_back(fs::relative(f.path(), source).generic_string());
        // Directory iteration has no defined order, so sorting keeps the order of assets in a
        // bundle and its record the same from one machine to the next.
        std::sort(out.begin(), out.end());
    } else {
        throw BuildError("no such asset: " + entry);
    }
    return out;
}

struct Context {
    fs::path source;
    fs::path out;      // the folder being written (a temporary one until the build succeeded)
    fs::path scratch;  // a work file outside the store
    // Empty unless the description names a scrambleKey; its length is checked in
    // BuildScriptBundle, and only when a script bundle asks for scrambling.
    std::vector<std::uint8_t> key;
    // Every file the build writes into `out`, with the entry that asked for it: a second entry
    // writing the same file would silently replace the first.
    std::map<std::string, std::string> files;

    void Claim(const std::string& fileName, const Node& by) {
        auto lower = engine::ToLowerAscii(fileName);  // stores also live on case-blind file systems
        // emplace leaves an existing entry alone, so it->second still holds the path of the first
        // claimer when the second one fails.
        auto [it, fresh] = files.emplace(lower, by.path);
        if (!fresh) by.Fail("\"" + fileName + "\" is written twice (also by " + it->second + ")");
    }
};

// Writes the bundle file (and its .7z when asked) and fills the record's sizes and hash.
void Store(Context& ctx, const Node& by, const std::string& name, const std::vector<std::uint8_t>& bytes,
           bool compress, Record& r) {
    // All name checks and claims come before the first write, so a rejected bundle cannot
    // overwrite a file that another entry already produced.
    if (!IsFileName(name)) by.Fail("bad bundle name \"" + name + "\"");
    // The whole prefix is reserved, not just the exact name, because variant manifests are the
    // main manifest name plus a suffix.
    if (StartsWithNoCase(name, Common::MAIN_RES_CFG_NAME) || StartsWithNoCase(name, Common::SUB_RES_CFG_NAME))
        by.Fail("bundle \"" + name + "\" is named like a manifest");
    if (IsRecordName(name)) by.Fail("bundle \"" + name + "\" is named like qm-pack's record of its output");
    ctx.Claim(name, by);
    // The packed file is claimed as well: compressed bundle "ui" also takes "ui.7z", so another
    // bundle with that name is refused.
    if (compress) ctx.Claim(name + LZMAtools::EXTENSION, by);
    auto file = ctx.out / name;
    WriteFile(file, bytes);
    r.Size = static_cast<std::int64_t>(bytes.size());
    // The hash and Size describe the uncompressed file, also when a packed copy exists; only
    // CompressSize is taken from the packed one.
    r.Hash = FileHelper::GetFileMd5Hash(file.string());
    r.IsCompress = compress;
    if (compress) {
        auto packed = file.string() + LZMAtools::EXTENSION;
        LZMAtools::CompressFileToLZMAFile(file.string(), packed);
        r.CompressSize = static_cast<std::int64_t>(fs::file_size(packed));
    } else {
        // Without a packed copy both sizes are equal, so CompressSize holds a usable byte count
        // either way.
        r.CompressSize = r.Size;
    }
}

struct Built {
    std::string name;
    Record record;
    std::vector<std::string> deps;
    // The main manifest variants that list this bundle; empty means each of them. Run's main part
    // does the filtering.
    std::vector<std::string> variants;
    std::vector<std::pair<std::string, std::string>> scenes;  // level name, path
};

// Expand knows only the entry text, so its errors are caught here and raised again with the file
// and key path of the node. Fail does not return, which is why nothing follows the catch.
std::vector<std::string> ExpandAt(const Context& ctx, const Node& by, const std::string& entry) {
    try {
        return Expand(ctx.source, entry);
    } catch (const BuildError& e) {
        by.Fail(e.what());
    }
}

// Produces one bundle in one of two forms: a raw "origin" file copied byte for byte, or a
// container filled from "assets". Both end in Store, which writes the file and completes the
// record. The result's deps, variants and scenes are left for Run and Add to place in the
// manifests.
Built BuildBundle(Context& ctx, const Node& b) {
    b.OnlyKeys({"name", "assets", "deps", "tag", "compress", "dlcType", "dlcTag", "variants", "origin"});
    Built out;
    out.name = b.RequiredText("name");
    out.deps = b.Texts("deps");
    out.variants = b.Texts("variants");
    auto& r = out.record;
    r.tag = b.Text("tag");
    r.dlcType = b.UInt("dlcType", 0u);
    r.dlcTag = b.Text("dlcTag");
    bool compress = b.Bool("compress", false);
    if (auto origin = b.Text("origin")) {
        // A raw file kept in its own format: the stored file is the file itself.
        if (!Common::IsSafeName(*origin)) b.Child("origin").Fail("leaves the source folder: " + *origin);
        if (!fs::is_regular_file(ctx.source / *origin))
            b.Child("origin").Fail("no such file: " + (ctx.source / *origin).string());
        if (b.Has("assets")) b.Fail("a bundle has either \"origin\" or \"assets\", not both");
        // The record keeps the path in lower case, but the file is read with the spelling given,
        // as the source folder may be on a case-sensitive file system.
        r.OriginAsset = engine::ToLowerAscii(*origin);
        Store(ctx, b, out.name, ReadFile(ctx.source / *origin), compress, r);
        return out;
    }
    engine::BundleWriter writer;
    for (const auto& entry : b.Items("assets")) {
        if (!entry.j.is_string()) entry.Fail(std::string("must be a text, not ") + TypeText(entry.j));
        for (const auto& file : ExpandAt(ctx, entry, entry.j.get<std::string>())) {
            auto kind = engine::AssetKindFromPath(file);
            // A file for which Add returns false is left out of the record too, so the manifest
            // lists only what the writer accepted.
            if (!writer.Add(file, kind, ReadFile(ctx.source / file))) continue;
            // Scenes keep their spelling and go into their own list together with a level name,
            // whereas other assets are recorded in lower case.
            if (kind == engine::AssetKind::Scene) {
                r.Scenes.push_back(file);
                out.scenes.emplace_back(engine::AssetObjectName(file), file);
            } else {
                r.Assets.push_back(engine::ToLowerAscii(file));
            }
        }
    }
    Store(ctx, b, out.name, writer.Serialize(), compress, r);
    return out;
}

// Packs a folder of scripts into one constant database and stores that as the single asset of a
// bundle. The database is built in the scratch file, read back whole and added under a path that
// contains the index.
Built BuildScriptBundle(Context& ctx, const Node& s) {
    s.OnlyKeys({"bundle", "index", "folder", "scramble", "compress"});
    Built out;
    out.name = s.RequiredText("bundle");
    // Tested apart from the range because UInt would return its fallback 0 for a missing key and
    // the bundle would silently take index 0.
    if (!s.Has("index")) s.Fail("missing \"index\"");
    std::uint32_t index = s.UInt("index", 0);
    if (index > 9) s.Child("index").Fail("must be 0..9");
    bool scramble = s.Bool("scramble", false);
    // Checked before any file is read, so a missing key (length 0) or one of the wrong length
    // stops the build before ScrambleInplace sees it.
    if (scramble && ctx.key.size() != CodeManager::kCryptKeyLength)
        s.Child("scramble").Fail("scrambled scripts need a 126-byte scrambleKey");
    auto folder = s.RequiredText("folder");
    auto files = ExpandAt(ctx, s.Child("folder"), folder);
    fs::remove(ctx.scratch);
    {
        // The inner block ends the writer's life before the scratch file is read back.
        CdbWriter cdb(ctx.scratch.string());
        for (const auto& file : files) {
            // Keys are relative to the script folder: with folder "lua", the file "lua/ui/a.lua"
            // gets the key "ui/a.lua". Only the contents are scrambled; keys go in as plain text.
            auto key = fs::relative(ctx.source / file, ctx.source / folder).generic_string();
            auto data = ReadFile(ctx.source / file);
            if (scramble) CodeManager::ScrambleInplace(data, ctx.key);
            cdb.Add(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
                data);
        }
        cdb.Finish();
    }
    auto db = ReadFile(ctx.scratch);
    fs::remove(ctx.scratch);
    engine::BundleWriter writer;
    auto asset = "assets/tovel/script/script" + std::to_string(index) + ".bytes";
    writer.Add(asset, engine::AssetKind::Bytes, db);
    // The same index always gives the same asset path, so two script bundles with index 3 would
    // both list script3.bytes; per the manifest's ownership rule the first one in file order owns
    // it.
    out.record.Assets.push_back(asset);
    Store(ctx, s, out.name, writer.Serialize(), s.Bool("compress", false), out.record);
    return out;
}

// Order of calls becomes file order in the manifest, which decides who owns a duplicate asset.
// Scenes are keyed by level name, so a later scene with the same level name replaces the entry of
// an earlier one.
void Add(ResourcesManifestData& d, const Built& b) {
    d.AssetBundles.Set(b.name, b.record);
    if (!b.deps.empty()) d.DependenceDict.Set(b.name, b.deps);
    for (const auto& [level, path] : b.scenes) d.Scenes.Set(level, ResourcesManifestData::Scene{level, path});
}

void WriteManifest(Context& ctx, const Node& by, const ResourcesManifestData& d, const std::string& name) {
    // Manifests are claimed like bundles, so two equal variant names, or two that differ only in
    // letter case, fail here instead of overwriting each other.
    ctx.Claim(name, by);
    ResourcesManifest m;
    m.Data = d;
    if (!m.Save((ctx.out / name).string())) throw BuildError("cannot write " + (ctx.out / name).string());
}

// Builds one store into ctx.out, which exists and is empty.
void Run(Context& ctx, const Node& desc) {
    desc.OnlyKeys({"scrambleKey", "main", "sub"});
    if (!desc.Has("main") && !desc.Has("sub")) desc.Fail("describes no output (neither \"main\" nor \"sub\")");
    if (!fs::is_directory(ctx.source)) desc.Fail("source folder " + ctx.source.string() + " does not exist");
    if (auto key = desc.Text("scrambleKey")) {
        if (!Common::IsSafeName(*key)) desc.Child("scrambleKey").Fail("leaves the source folder: " + *key);
        // The key is loaded before any bundle is built, since the script bundles in "sub" read it
        // from the context.
        ctx.key = ReadFile(ctx.source / *key);
    }
    if (desc.Has("main")) {
        Node main = desc.Child("main");
        main.OnlyKeys({"version", "variants", "bundles", "defaultDlc"});
        std::vector<Built> bundles;
        // Each bundle is built once, ahead of the variant loop; the variant manifests share the
        // same files and differ only in which records they list.
        for (const auto& b : main.Items("bundles")) bundles.push_back(BuildBundle(ctx, b));
        auto variants = main.Texts("variants");
        for (std::size_t i = 0; i < variants.size(); ++i)
            if (!IsFileName(variants[i]) || variants[i].empty())
                main.Child("variants").At(i).Fail("bad variant name \"" + variants[i] + "\"");
        // Without variants one manifest with no suffix is written, so the loop below needs no
        // special case.
        if (variants.empty()) variants.push_back("");
        ResourcesManifestData base;
        base.Version = main.UInt("version", 0u);
        if (main.Has("defaultDlc")) {
            ResourcesManifestData parsed;
            std::string error;
            // Wrapped as a tiny manifest so that the manifest parser applies its own checks to the
            // table; only DefaultDlc is taken from the result.
            Json wrapper = {{"DefaultDlc", main.j.at("defaultDlc")}};
            if (!ResourcesManifestData::FromJson(wrapper.dump(), parsed, &error))
                main.Child("defaultDlc").Fail(error);
            base.DefaultDlc = parsed.DefaultDlc;
        }
        for (const auto& v : variants) {
            ResourcesManifestData d = base;
            // With variants "cn" and "en", a bundle listing only "cn" enters the first manifest,
            // and one listing none enters both. When main has no variants, v is empty and a bundle
            // that names some matches nothing, though its file is still written.
            for (const auto& b : bundles)
                if (b.variants.empty() ||
                    std::find(b.variants.begin(), b.variants.end(), v) != b.variants.end())
                    Add(d, b);
            WriteManifest(ctx, main, d, std::string(Common::MAIN_RES_CFG_NAME) + v);
        }
    }
    if (desc.Has("sub")) {
        Node sub = desc.Child("sub");
        sub.OnlyKeys({"version", "scripts", "bundles"});
        ResourcesManifestData d;
        d.Version = sub.UInt("version", 0u);
        for (const auto& s : sub.Items("scripts")) Add(d, BuildScriptBundle(ctx, s));
        for (const auto& b : sub.Items("bundles")) Add(d, BuildBundle(ctx, b));
        WriteManifest(ctx, sub, d, Common::SUB_RES_CFG_NAME);
    }
}

void BuildOne(const fs::path& source, const Node& desc, const fs::path& out) {
    // The scratch database sits beside the output folder, not in it, so it is not taken for a
    // store file.
    Context ctx{source, out, fs::path(out.string() + ".scripts.cdb"), {}, {}};
    fs::create_directories(out);
    try {
        Run(ctx, desc);
    } catch (...) {
        // The error_code form keeps a failed removal from throwing and hiding the original error.
        // The half-filled output folder is left for BuildAside, which deletes the whole temporary
        // tree.
        std::error_code ec;
        fs::remove(ctx.scratch, ec);
        throw;
    }
}

// Everything below dir, relative, folders with a trailing '/'; symbolic links are listed, never
// followed.
std::vector<std::string> ListTree(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // lexically_relative works on the text of the path alone; fs::relative would resolve a
        // symbolic link and record its target's name instead.
        auto name = it->path().lexically_relative(dir).generic_string();
        if (it->symlink_status().type() == fs::file_type::directory) name += '/';
        names.push_back(std::move(name));
    }
    if (ec) throw BuildError("cannot read the folder " + dir.string() + ": " + ec.message());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteRecord(const fs::path& dir, const std::vector<std::string>& names) {
    Json j = {{"writtenBy", kRecordWriter}, {"files", names}};
    const auto text = j.dump(1);
    WriteFile(dir / kRecordName, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Refuses a folder the build may not replace or clear: one that is a symbolic link or a file, or
// that holds anything an earlier build did not list in its record. A missing or empty folder is
// free. Stops at the first foreign entry, so a folder named by mistake (a home folder) is not
// walked whole. `what` names the folder's role in the message.
void CheckReplaceable(const fs::path& dir, const std::string& what) {
    std::error_code ec;
    const auto st = fs::symlink_status(dir, ec);
    // A missing folder may also set ec, so the type is tested and ec is left aside here.
    if (st.type() == fs::file_type::not_found) return;
    if (st.type() == fs::file_type::symlink)
        throw BuildError(what + " " + dir.string() + " is a symbolic link: name the folder itself");
    if (st.type() != fs::file_type::directory) throw BuildError(what + " " + dir.string() + " exists and is not a folder");
    std::optional<std::set<std::string>> record;
    bool recordRead = false;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        auto name = it->path().lexically_relative(dir).generic_string();
        // The record does not list itself, so it has to be skipped or each earlier output would
        // look foreign.
        if (name == kRecordName) continue;
        if (it->symlink_status().type() == fs::file_type::directory) name += '/';
        // Read only at the first entry other than the record, so an empty folder passes without
        // one.
        if (!recordRead) {
            record = ReadRecord(dir);
            recordRead = true;
        }
        // Names must have the form ListTree writes, trailing slash included: a recorded file "ui"
        // does not cover a folder "ui/". Only names are compared, so a listed file whose contents
        // were edited still counts as written by qm-pack.
        if (!record || !record->contains(name))
            throw BuildError(what + " " + dir.string() + " holds \"" + name +
                             "\", which qm-pack did not write; nothing was changed (name a new or empty folder, "
                             "or one that only qm-pack wrote)");
    }
    if (ec) throw BuildError("cannot read the folder " + dir.string() + ": " + ec.message());
}

// Builds into a temporary folder beside outDir and, only when the build succeeded, puts it in
// place of outDir whole: a failed or interrupted build leaves the old output as it was, and
// files of an older build never stay behind. Only an output that qm-pack wrote is replaced (see
// CheckReplaceable); a temporary folder left by an interrupted run carries the record from its
// start and is removed by the next one.
template <class F>
void BuildAside(const fs::path& outDir, F build) {
    fs::path out = fs::absolute(outDir).lexically_normal();
    // "/a/out/" has an empty file name after normalising. Without this step the work folder would
    // become "/a/out/.qm-pack-new", inside the folder it is meant to replace.
    if (out.filename().empty()) out = out.parent_path();
    // Both work folders share the output's parent, since a rename works only within one file
    // system.
    const fs::path tmp = out.string() + ".qm-pack-new";
    const fs::path old = out.string() + ".qm-pack-old";
    CheckReplaceable(out, "the output folder");
    // Checked before the remove_all calls below, which would otherwise delete a folder that merely
    // happens to have one of these names.
    for (const auto& aside : {tmp, old})
        if (fs::exists(fs::symlink_status(aside)) && !ReadRecord(aside))
            throw BuildError("the folder " + aside.string() +
                             " is in the way of qm-pack's work folder and qm-pack did not write it; nothing was "
                             "changed");
    std::error_code ec;
    fs::create_directories(out.parent_path());
    fs::remove_all(tmp);
    fs::remove_all(old);
    try {
        fs::create_directory(tmp);
        // Written before the build starts, so that a run cut short leaves a folder the next run
        // recognises and may remove.
        WriteRecord(tmp, {});
        build(tmp);
        auto names = ListTree(tmp);
        std::erase(names, std::string(kRecordName));
        // Replaces the empty record with the full list; the next build's CheckReplaceable compares
        // the output folder against it.
        WriteRecord(tmp, names);
    } catch (...) {
        fs::remove_all(tmp, ec);
        throw;
    }
    if (fs::exists(out)) {
        // Both names stay valid at every moment: exchanged in one step where the file system can.
        if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) == 0) {
            // After the exchange the name tmp refers to the previous output, so this deletes the
            // old content. A failure to delete does not fail the build, as the new output is
            // already in place.
            fs::remove_all(tmp, ec);
            return;
        }
        // Used when the exchange fails. A rename cannot replace a folder that has content, so the
        // old output moves aside first.
        fs::rename(out, old);
        fs::rename(tmp, out);
        fs::remove_all(old, ec);
    } else {
        fs::rename(tmp, out);
    }
}

}  // namespace

bool StoreBuilder::Build(const std::string& sourceDir, const nlohmann::json& description,
                         const std::string& outDir, std::string* error) {
    return BuildDescribed(sourceDir, description, "pack description", outDir, error);
}

// descriptionName only labels error messages; the description itself is already parsed. The empty
// path makes errors about the whole document say "top level".
bool StoreBuilder::BuildDescribed(const std::string& sourceDir, const nlohmann::json& description,
                                  const std::string& descriptionName, const std::string& outDir,
                                  std::string* error) {
    try {
        Node desc{description, descriptionName, ""};
        if (!description.is_object()) desc.Fail("the pack description must be a JSON object");
        BuildAside(outDir, [&](const fs::path& tmp) { BuildOne(sourceDir, desc, tmp); });
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

// Builds each entry of the project's "outputs" within a single BuildAside call, so all folders
// appear together or, after any error, none do. Paths in the description are taken relative to the
// project folder.
bool StoreBuilder::BuildProject(const std::string& projectDir, const std::string& outDir,
                                std::string* error) {
    try {
        fs::path project(projectDir);
        const fs::path descFile = project / "pack.json";
        std::ifstream in(descFile);
        if (!in) throw BuildError("cannot read " + descFile.string());
        auto desc = Json::parse(in, nullptr, false);
        if (desc.is_discarded()) throw BuildError(descFile.string() + " is not valid JSON");
        Node top{desc, descFile.string(), ""};
        top.OnlyKeys({"outputs"});
        auto outputs = top.Items("outputs");
        if (outputs.empty()) top.Fail("describes no output (\"outputs\" is missing or empty)");
        BuildAside(outDir, [&](const fs::path& tmpOut) {
            fs::create_directories(tmpOut);
            std::set<std::string> folders;
            for (const auto& o : outputs) {
                o.OnlyKeys({"folder", "copy", "store", "source", "description", "downloadNames"});
                auto folder = o.RequiredText("folder");
                if (!Common::IsSafeName(folder)) o.Child("folder").Fail("bad output folder \"" + folder + "\"");
                // Each output needs its own folder name; a second entry with the same text would
                // mix its files into the first one's.
                if (!folders.insert(folder).second) o.Child("folder").Fail("two outputs write \"" + folder + "\"");
                if (IsRecordName(folder))
                    o.Child("folder").Fail("\"" + folder + "\" is the name of qm-pack's record of its output");
                fs::path target = tmpOut / folder;
                fs::create_directories(target);
                if (auto copy = o.Text("copy")) {
                    if (!Common::IsSafeName(*copy)) o.Child("copy").Fail("bad copy folder \"" + *copy + "\"");
                    if (!fs::is_directory(project / *copy))
                        o.Child("copy").Fail("folder " + (project / *copy).string() + " does not exist");
                    // The copy runs before the store is built, so store files moved in afterwards
                    // replace copied files of the same name.
                    fs::copy(project / *copy, target,
                             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
                }
                // Without "store" the files go straight into the output folder; likewise, without
                // "source" the project folder itself is the source.
                auto store = target;
                if (auto sub = o.Text("store")) {
                    if (!Common::IsSafeName(*sub)) o.Child("store").Fail("bad store folder \"" + *sub + "\"");
                    store /= *sub;
                }
                auto source = project;
                if (auto src = o.Text("source")) {
                    if (!Common::IsSafeName(*src)) o.Child("source").Fail("bad source folder \"" + *src + "\"");
                    source /= *src;
                }
                if (!o.Has("description")) o.Fail("missing \"description\"");
                Node d = o.Child("description");
                // A store folder that the copy already filled keeps those files: build beside it.
                fs::path built = store.string() + ".qm-pack-store";
                BuildOne(source, d, built);
                // Bundle and manifest names hold no slash, so the built folder is flat and moving
                // its direct entries is enough.
                for (const auto& f : fs::directory_iterator(built)) {
                    fs::create_directories(store);
                    fs::rename(f.path(), store / f.path().filename());
                }
                fs::remove_all(built);
                if (o.Has("downloadNames")) {
                    Node names = o.Child("downloadNames");
                    names.OnlyKeys({"platform", "tag"});
                    auto platform = names.Text("platform").value_or("");
                    auto tag = names.Text("tag").value_or("");
                    // Empty values are allowed and leave an empty field between the dashes; others
                    // become part of a file name and so may not contain a slash.
                    if ((!platform.empty() && !IsFileName(platform)) || (!tag.empty() && !IsFileName(tag)))
                        names.Fail("platform and tag must be plain names");
                    // Adds copies of the manifests under names that carry the version: platform
                    // "android", tag "r1", variant "cn" and version 7 give the main manifest name
                    // plus "-android-r1-cn-7". The sub manifest has no variant field and ends in
                    // "-android-r1-7". This must follow the move, as the copies are read from the
                    // store folder.
                    if (d.Has("main")) {
                        Node main = d.Child("main");
                        auto version = std::to_string(main.UInt("version", 0u));
                        for (const auto& v : main.Texts("variants"))
                            fs::copy_file(store / (std::string(Common::MAIN_RES_CFG_NAME) + v),
                                          store / fmt::format("{}-{}-{}-{}-{}", Common::MAIN_RES_CFG_NAME,
                                                              platform, tag, v, version),
                                          fs::copy_options::overwrite_existing);
                    }
                    if (d.Has("sub"))
                        fs::copy_file(store / Common::SUB_RES_CFG_NAME,
                                      store / fmt::format("{}-{}-{}-{}", Common::SUB_RES_CFG_NAME, platform,
                                                          tag, d.Child("sub").UInt("version", 0u)),
                                      fs::copy_options::overwrite_existing);
                }
            }
        });
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

// Unreadable or invalid descriptions are reported before BuildAside runs, so the output folder is
// not touched. The file's path is passed on as the label for later errors.
bool StoreBuilder::BuildFromFile(const std::string& sourceDir, const std::string& descriptionFile,
                                 const std::string& outDir, std::string* error) {
    std::ifstream in(descriptionFile);
    if (!in) {
        if (error) *error = "cannot read " + descriptionFile;
        return false;
    }
    auto desc = Json::parse(in, nullptr, false);
    if (desc.is_discarded()) {
        if (error) *error = descriptionFile + " is not valid JSON";
        return false;
    }
    return BuildDescribed(sourceDir, desc, descriptionFile, outDir, error);
}

}  // namespace QM::ABTools
