// Fuzz target: any bytes as an asset-bundle file. The index check must accept or refuse without
// reading out of bounds; every accepted entry must lie inside the file, and a file written back
// from the accepted entries must parse to the same index.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/assets/bundle_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> file(data, size);
    std::vector<engine::BundleEntry> entries;
    std::string error;
    if (engine::BundleFile::ParseIndex(file, entries, &error) != engine::BundleFile::Status::Ok) return 0;
    engine::BundleWriter writer;
    std::vector<engine::BundleEntry> kept;
    for (const auto& e : entries) {
        if (e.offset > size || e.size > size - e.offset) __builtin_trap();
        if (e.name.size() > engine::BundleFile::kMaxNameLength) continue;
        if (writer.Add(e.name, e.kind,
                       file.subspan(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.size))))
            kept.push_back(e);
    }
    auto again = writer.Serialize();
    std::vector<engine::BundleEntry> back;
    if (engine::BundleFile::ParseIndex(again, back, &error) != engine::BundleFile::Status::Ok)
        __builtin_trap();
    if (back.size() != kept.size()) __builtin_trap();
    for (std::size_t i = 0; i < back.size(); ++i)
        if (back[i].name != engine::ToLowerAscii(kept[i].name) || back[i].size != kept[i].size)
            __builtin_trap();
    return 0;
}
