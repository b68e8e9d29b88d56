// The version answer's parser, apart from the version check so that it builds alone (the fuzz
// target of outside input links it without the HTTP client).
#include <nlohmann/json.hpp>

#include "engine/log/log.h"
#include "resources/version_check.h"

namespace QM::ABTools {
namespace {
bool ReadUint32(const nlohmann::json& j, const char* key, std::uint32_t& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<std::int64_t>() >= 0)) return false;
    auto v = it->get<std::uint64_t>();
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}
}  // namespace

bool VersionData::FromJson(const std::string& text, VersionData& out) {
    if (text.empty()) return false;
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        engine::Log::Error(e.what());
        return false;
    }
    if (!j.is_object()) return false;
    VersionData v;
    if (!ReadUint32(j, "MainCfgVersion", v.MainCfgVersion) ||
        !ReadUint32(j, "SubCfgVersion", v.SubCfgVersion)) {
        engine::Log::Error("version answer: a version is not an unsigned 32-bit number");
        return false;
    }
    if (auto it = j.find("Url"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) {
            engine::Log::Error("version answer: Url is not a text");
            return false;
        }
        v.Url = it->get<std::string>();
    }
    out = std::move(v);
    return true;
}

}  // namespace QM::ABTools
