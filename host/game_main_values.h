#pragma once
// The process-wide values that start-up shares with the resource code: the project configuration
// record and three texts set during the hot update. The start-up component (QM::GameMain, in the
// application layer) inherits them, so `GameMain::resVariant` reads the same value; code below
// the application layer (bundle manager, content downloader, updater, SDK bridge) reads and writes
// them here.
//
// Main thread only; plain values with a plain read and write, all empty until set.

#include <memory>
#include <string>

#include "host/project_config.h"

namespace QM {

struct GameMainValues {
    // Set by the configuration read at creation; the scripts may replace it. Null until then.
    static inline std::shared_ptr<ProjectConfigData> projectConfigData;
    // The resource variant ("old", "SD" or "HD") the update screen chose.
    static inline std::string resVariant;
    // The resource server's base address, set by the updater after the version check.
    static inline std::string downloadUrl;
    // The raw text of the version answer, set by the updater.
    static inline std::string versionDataString;

    // Back to the empty start values (tests).
    static void ResetValues() {
        projectConfigData.reset();
        resVariant.clear();
        downloadUrl.clear();
        versionDataString.clear();
    }
};

}  // namespace QM
