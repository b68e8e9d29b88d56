#pragma once
// The project configuration record and its reading from the file "config" at start-up.
// Read on the main thread during start-up; the record is a plain value afterwards.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/simple_json.h"

namespace QM {

struct ProjectConfigData {
    std::optional<std::vector<std::string>> VersionUrls;  // version server base addresses, in order
    std::optional<std::string> Tag;                       // project tag of version and manifest requests
    bool SdkLogin = false;                                // whether the publisher SDK may be called
    std::optional<std::string> SourceText;                // the JSON text the record was read from

    // At least one version address and a non-empty tag.
    bool IsValid() const;
};

void from_json(const Json& j, ProjectConfigData& d);
void to_json(Json& j, const ProjectConfigData& d);

// Reads the configuration: the writable copy PERSISTENT_DATA_PATH + "/config" when it exists
// (even when broken), else the packed "config". record is first set to a fresh empty record.
// On failure logs and returns one of "load readonly cfg file failed", "json file not valid:" + path,
// "project cfg file not valid:" + path (path: the full writable path or "config"); record then
// holds the fresh record, or the parsed but invalid one. On success record->SourceText holds the
// text and "[Updater] project cfg: " + text is logged. The returned text is empty on success.
std::string ReadProjectConfig(std::shared_ptr<ProjectConfigData>& record);

}  // namespace QM
