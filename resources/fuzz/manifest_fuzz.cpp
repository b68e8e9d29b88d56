// Fuzz target: a resource manifest as the updater receives it. The first byte picks the layer:
// even, the rest is the whole manifest file (LZMA container, then JSON, then typed fields); odd,
// the rest is the JSON text alone. A loaded manifest must save and load back to the same record,
// and every lookup over it must stay within it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/log/log.h"
#include "resources/resources_manifest.h"

using QM::ABTools::ResourcesManifest;
using QM::ABTools::ResourcesManifestData;

namespace {

void Exercise(ResourcesManifest& m) {
    m.Build();
    for (const auto& [name, record] : m.Data.AssetBundles) {
        if (!m.Find(name)) __builtin_trap();
        for (const auto& a : record.Assets) {
            auto owner = m.GetAssetBundleName(a);
            if (!owner || !m.Find(*owner)) __builtin_trap();
        }
        (void)m.GetAllDependencies(name);
        (void)m.GetAssetBundleSize(name);
    }
    for (const auto& [type, tag] : m.Data.DefaultDlc) (void)m.CheckDlcTagValid(type, tag);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        engine::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const bool jsonOnly = data[0] & 1;
    ++data;
    --size;
    if (jsonOnly) {
        ResourcesManifestData record;
        std::string error;
        if (!ResourcesManifestData::FromJson(
                std::string_view(reinterpret_cast<const char*>(data), size), record, &error))
            return 0;
        ResourcesManifestData again;
        if (!ResourcesManifestData::FromJson(record.ToJson(), again, &error) || !(again == record))
            __builtin_trap();
        ResourcesManifest m;
        m.Data = record;
        Exercise(m);
        return 0;
    }
    ResourcesManifest m;
    const bool loaded = m.LoadByBytes({data, size});
    if (loaded != m.IsBuild) __builtin_trap();
    if (!loaded) {
        if (!m.Data.AssetBundles.empty() || m.Data.Version != 0) __builtin_trap();  // nothing half-read
        return 0;
    }
    Exercise(m);
    auto bytes = m.SaveToBytes();
    ResourcesManifest back;
    if (!back.LoadByBytes(bytes) || !(back.Data == m.Data)) __builtin_trap();
    return 0;
}
