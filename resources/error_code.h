#pragma once
// The error codes shared by the asset-bundle manager, the download engine and the updater.

#include <string>

namespace QM::ABTools {

// The shared error codes of resources and hot update.
enum class emErrorCode : int {
    None = 0,
    ParameterError = 1,
    TimeOut = 2,
    PreprocessError = 3,
    LoadMainManifestFailed = 101,
    LoadResourcesManiFestFailed = 102,
    LoadResourcesPackagesFailed = 103,
    LoadNewMainManifestFailed = 104,
    LoadNewResourcesManiFestFailed = 105,
    LoadSubManifestFailed = 106,
    LoadNewSubManifestFailed = 107,
    LoadDownloadConfigFaled = 108,
    NotFindAssetBundle = 201,
    InvalidURL = 1001,
    ServerNoResponse = 1002,
    DownloadFailed = 1003,
    DownloadMainConfigFileFailed = 1004,
    DownloadAssetBundleFailed = 1005,
    // The staged manifests could not be put in place (the live pair is left as it was).
    CopyCacheFileFailed = 1006,
    InvalidPackageName = 2001,
};
// The code's name, or its number as text when it has none.
std::string ErrorCodeName(emErrorCode code);

}  // namespace QM::ABTools
