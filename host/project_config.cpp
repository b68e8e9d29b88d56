#include "host/project_config.h"

#include "engine/assets/package_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/log/log.h"
#include "host/platform_path.h"

namespace QM {

namespace fs = std::filesystem;

bool ProjectConfigData::IsValid() const {
    return VersionUrls && !VersionUrls->empty() && Tag && !Tag->empty();
}

void from_json(const Json& j, ProjectConfigData& d) {
    JsonFields::RequireObject(j, "ProjectConfigData");
    JsonFields::Read(j, "VersionUrls", d.VersionUrls);
    JsonFields::Read(j, "Tag", d.Tag);
    JsonFields::ReadValue(j, "SdkLogin", d.SdkLogin);
    JsonFields::Read(j, "SourceText", d.SourceText);
}

void to_json(Json& j, const ProjectConfigData& d) {
    j = Json::object();
    JsonFields::Write(j, "VersionUrls", d.VersionUrls);
    JsonFields::Write(j, "Tag", d.Tag);
    JsonFields::Write(j, "SdkLogin", d.SdkLogin);
    JsonFields::Write(j, "SourceText", d.SourceText);
}

namespace {

bool ReadWhole(const fs::path& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

std::string Fail(std::string message) {
    engine::Log::Error(message);
    return message;
}

}  // namespace

std::string ReadProjectConfig(std::shared_ptr<ProjectConfigData>& record) {
    const std::string writable = Platform::PERSISTENT_DATA_PATH() + "/config";
    record = std::make_shared<ProjectConfigData>();

    std::string text;
    std::string path;
    std::error_code ec;
    // The writable copy wins even when broken: it is how an installed client is re-pointed.
    if (fs::exists(writable, ec)) {
        path = writable;
        if (!ReadWhole(writable, text)) return Fail("json file not valid:" + path);
    } else {
        // The packed copy, through the package's own reader (the package need not be a folder);
        // its bytes are taken as UTF-8 text, and the JSON parser rejects bad sequences.
        auto bytes = engine::PackageFiles::Exists("config") ? engine::PackageFiles::ReadAllBytes("config")
                                                            : std::nullopt;
        if (!bytes) return Fail("load readonly cfg file failed");
        text.assign(bytes->begin(), bytes->end());
        path = "config";
    }

    std::shared_ptr<ProjectConfigData> parsed = record;
    if (!SimpleJsonReader::ReadFromString(parsed, text)) return Fail("json file not valid:" + path);
    // A JSON null is an absent record; the fresh one stays so that later readers never see none.
    if (!parsed) return Fail("project cfg file not valid:" + path);
    record = parsed;
    if (!record->IsValid()) return Fail("project cfg file not valid:" + path);

    record->SourceText = text;
    engine::Log::Info("[Updater] project cfg: " + text);
    return {};
}

}  // namespace QM
