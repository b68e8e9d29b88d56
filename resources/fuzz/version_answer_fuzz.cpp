// Fuzz target: any text as a version server's answer. Parsing gives true or false, never a crash;
// an accepted answer written back in the same shape parses to the same record.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/log/log.h"
#include "resources/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        engine::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    QM::ABTools::VersionData v;
    v.MainCfgVersion = 7;
    const QM::ABTools::VersionData before = v;
    if (!QM::ABTools::VersionData::FromJson(text, v)) {
        // A refused answer leaves the record as it was.
        if (v.MainCfgVersion != before.MainCfgVersion || v.SubCfgVersion != before.SubCfgVersion ||
            v.Url != before.Url)
            __builtin_trap();
        return 0;
    }
    // Text that parsed is valid UTF-8, so the record always writes back.
    const std::string again =
        nlohmann::json{{"MainCfgVersion", v.MainCfgVersion}, {"SubCfgVersion", v.SubCfgVersion}, {"Url", v.Url}}
            .dump();
    QM::ABTools::VersionData w;
    if (!QM::ABTools::VersionData::FromJson(again, w) || w.MainCfgVersion != v.MainCfgVersion ||
        w.SubCfgVersion != v.SubCfgVersion || w.Url != v.Url)
        __builtin_trap();
    return 0;
}
