#include "resources/store_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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

std::optional<std::string> OptText(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

// The project-relative files an "assets" entry names, in name order.
std::vector<std::string> Expand(const fs::path& source, const std::string& entry) {
    if (!Common::IsSafeName(entry)) throw BuildError("asset path leaves the source folder: " + entry);
    fs::path p = source / entry;
    std::vector<std::string> out;
    if (fs::is_regular_file(p)) {
        out.push_back(entry);
    } else if (fs::is_directory(p)) {
        for (const auto& f : fs::recursive_directory_iterator(p))
            if (f.is_regular_file()) out.push_back(fs::relative(f.path(), source).generic_string());
        std::sort(out.begin(), out.end());
    } else {
        throw BuildError("no such asset: " + entry);
    }
    return out;
}

struct Context {
    fs::path source;
    fs::path out;
    std::vector<std::uint8_t> key;
};

// Writes the bundle file (and its .7z when asked) and fills the record's sizes and hash.
void Store(const Context& ctx, const std::string& name, const std::vector<std::uint8_t>& bytes, bool compress,
           Record& r) {
    if (!Common::IsSafeName(name) || name.find('/') != std::string::npos)
        throw BuildError("bad bundle name: " + name);
    auto file = ctx.out / name;
    WriteFile(file, bytes);
    r.Size = static_cast<std::int64_t>(bytes.size());
    r.Hash = FileHelper::GetFileMd5Hash(file.string());
    r.IsCompress = compress;
    if (compress) {
        auto packed = file.string() + LZMAtools::EXTENSION;
        LZMAtools::CompressFileToLZMAFile(file.string(), packed);
        r.CompressSize = static_cast<std::int64_t>(fs::file_size(packed));
    } else {
        r.CompressSize = r.Size;
    }
}

struct Built {
    std::string name;
    Record record;
    std::vector<std::string> deps;
    std::vector<std::string> variants;
    std::vector<std::pair<std::string, std::string>> scenes;  // level name, path
};

Built BuildBundle(const Context& ctx, const Json& b) {
    Built out;
    out.name = b.at("name").get<std::string>();
    out.deps = b.value("deps", std::vector<std::string>{});
    out.variants = b.value("variants", std::vector<std::string>{});
    auto& r = out.record;
    r.tag = OptText(b, "tag");
    r.dlcType = b.value("dlcType", 0u);
    r.dlcTag = OptText(b, "dlcTag");
    bool compress = b.value("compress", false);
    if (auto origin = OptText(b, "origin")) {
        // A raw file kept in its own format: the stored file is the file itself.
        if (!Common::IsSafeName(*origin))
            throw BuildError("origin path leaves the source folder: " + *origin);
        r.OriginAsset = engine::ToLowerAscii(*origin);
        Store(ctx, out.name, ReadFile(ctx.source / *origin), compress, r);
        return out;
    }
    engine::BundleWriter writer;
    for (const auto& entry : b.value("assets", std::vector<std::string>{})) {
        for (const auto& file : Expand(ctx.source, entry)) {
            auto kind = engine::AssetKindFromPath(file);
            if (!writer.Add(file, kind, ReadFile(ctx.source / file))) continue;
            if (kind == engine::AssetKind::Scene) {
                r.Scenes.push_back(file);
                out.scenes.emplace_back(engine::AssetObjectName(file), file);
            } else {
                r.Assets.push_back(engine::ToLowerAscii(file));
            }
        }
    }
    Store(ctx, out.name, writer.Serialize(), compress, r);
    return out;
}

Built BuildScriptBundle(const Context& ctx, const Json& s) {
    Built out;
    out.name = s.at("bundle").get<std::string>();
    int index = s.at("index").get<int>();
    if (index < 0 || index > 9) throw BuildError("script bundle index must be 0..9");
    bool scramble = s.value("scramble", false);
    if (scramble && ctx.key.size() != CodeManager::kCryptKeyLength)
        throw BuildError("scrambled scripts need a 126-byte scrambleKey");
    auto folder = s.at("folder").get<std::string>();
    auto files = Expand(ctx.source, folder);
    auto tmp = ctx.out / (out.name + ".cdb.tmp");
    fs::remove(tmp);
    {
        CdbWriter cdb(tmp.string());
        for (const auto& file : files) {
            auto key = fs::relative(ctx.source / file, ctx.source / folder).generic_string();
            auto data = ReadFile(ctx.source / file);
            if (scramble) CodeManager::ScrambleInplace(data, ctx.key);
            cdb.Add(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()),
                data);
        }
        cdb.Finish();
    }
    auto db = ReadFile(tmp);
    fs::remove(tmp);
    engine::BundleWriter writer;
    auto asset = "assets/tovel/script/script" + std::to_string(index) + ".bytes";
    writer.Add(asset, engine::AssetKind::Bytes, db);
    out.record.Assets.push_back(asset);
    Store(ctx, out.name, writer.Serialize(), s.value("compress", false), out.record);
    return out;
}

void Add(ResourcesManifestData& d, const Built& b) {
    d.AssetBundles.Set(b.name, b.record);
    if (!b.deps.empty()) d.DependenceDict.Set(b.name, b.deps);
    for (const auto& [level, path] : b.scenes) d.Scenes.Set(level, ResourcesManifestData::Scene{level, path});
}

void WriteManifest(const ResourcesManifestData& d, const fs::path& file) {
    ResourcesManifest m;
    m.Data = d;
    if (!m.Save(file.string())) throw BuildError("cannot write " + file.string());
}

void Run(const Context& ctx, const Json& desc) {
    fs::create_directories(ctx.out);
    if (auto main = desc.find("main"); main != desc.end()) {
        std::vector<Built> bundles;
        for (const auto& b : main->value("bundles", Json::array())) bundles.push_back(BuildBundle(ctx, b));
        auto variants = main->value("variants", std::vector<std::string>{});
        if (variants.empty()) variants.push_back("");
        ResourcesManifestData base;
        base.Version = main->value("version", 0u);
        if (auto dlc = main->find("defaultDlc"); dlc != main->end()) {
            ResourcesManifestData parsed;
            std::string error;
            Json wrapper = {{"DefaultDlc", *dlc}};
            if (!ResourcesManifestData::FromJson(wrapper.dump(), parsed, &error)) throw BuildError(error);
            base.DefaultDlc = parsed.DefaultDlc;
        }
        for (const auto& v : variants) {
            ResourcesManifestData d = base;
            for (const auto& b : bundles)
                if (b.variants.empty() ||
                    std::find(b.variants.begin(), b.variants.end(), v) != b.variants.end())
                    Add(d, b);
            WriteManifest(d, ctx.out / (std::string(Common::MAIN_RES_CFG_NAME) + v));
        }
    }
    if (auto sub = desc.find("sub"); sub != desc.end()) {
        ResourcesManifestData d;
        d.Version = sub->value("version", 0u);
        for (const auto& s : sub->value("scripts", Json::array())) Add(d, BuildScriptBundle(ctx, s));
        for (const auto& b : sub->value("bundles", Json::array())) Add(d, BuildBundle(ctx, b));
        WriteManifest(d, ctx.out / Common::SUB_RES_CFG_NAME);
    }
}

}  // namespace

bool StoreBuilder::Build(const std::string& sourceDir, const nlohmann::json& description,
                         const std::string& outDir, std::string* error) {
    try {
        if (!description.is_object()) throw BuildError("the pack description must be a JSON object");
        Context ctx{sourceDir, outDir, {}};
        if (auto key = OptText(description, "scrambleKey")) ctx.key = ReadFile(ctx.source / *key);
        Run(ctx, description);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool StoreBuilder::BuildProject(const std::string& projectDir, const std::string& outDir,
                                std::string* error) {
    try {
        fs::path project(projectDir);
        std::ifstream in(project / "pack.json");
        if (!in) throw BuildError("cannot read " + (project / "pack.json").string());
        auto desc = Json::parse(in, nullptr, false);
        if (desc.is_discarded() || !desc.is_object()) throw BuildError("pack.json is not a JSON object");
        for (const auto& o : desc.value("outputs", Json::array())) {
            auto folder = o.at("folder").get<std::string>();
            if (!Common::IsSafeName(folder)) throw BuildError("bad output folder: " + folder);
            fs::path target = fs::path(outDir) / folder;
            fs::create_directories(target);
            if (auto copy = OptText(o, "copy")) {
                if (!Common::IsSafeName(*copy)) throw BuildError("bad copy folder: " + *copy);
                fs::copy(project / *copy, target,
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            }
            auto store = target;
            if (auto sub = OptText(o, "store")) {
                if (!Common::IsSafeName(*sub)) throw BuildError("bad store folder: " + *sub);
                store /= *sub;
            }
            auto source = project;
            if (auto src = OptText(o, "source")) {
                if (!Common::IsSafeName(*src)) throw BuildError("bad source folder: " + *src);
                source /= *src;
            }
            std::string err;
            if (!Build(source.string(), o.at("description"), store.string(), &err))
                throw BuildError(folder + ": " + err);
            if (auto names = o.find("downloadNames"); names != o.end()) {
                auto platform = names->value("platform", std::string());
                auto tag = names->value("tag", std::string());
                const auto& d = o.at("description");
                if (auto main = d.find("main"); main != d.end()) {
                    auto version = std::to_string(main->value("version", 0u));
                    auto variants = main->value("variants", std::vector<std::string>{});
                    for (const auto& v : variants)
                        fs::copy_file(store / (std::string(Common::MAIN_RES_CFG_NAME) + v),
                                      store / fmt::format("{}-{}-{}-{}-{}", Common::MAIN_RES_CFG_NAME,
                                                          platform, tag, v, version),
                                      fs::copy_options::overwrite_existing);
                }
                if (auto sub = d.find("sub"); sub != d.end())
                    fs::copy_file(store / Common::SUB_RES_CFG_NAME,
                                  store / fmt::format("{}-{}-{}-{}", Common::SUB_RES_CFG_NAME, platform, tag,
                                                      sub->value("version", 0u)),
                                  fs::copy_options::overwrite_existing);
            }
        }
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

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
    return Build(sourceDir, desc, outDir, error);
}

}  // namespace QM::ABTools
