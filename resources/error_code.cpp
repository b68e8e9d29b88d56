/*
 * Spells out error codes through one switch that returns straight from each case, so control gets
 * past it only for a value that is none of the enumerators. It holds no state and logs nothing;
 * each call builds a new string.
 */
#include "resources/error_code.h"

namespace QM::ABTools {

std::string ErrorCodeName(emErrorCode code) {
    // There is no default here, so a compiler that warns about unhandled enumerators can point at
    // a code added to the enum but not to this switch. A default would silence that warning.
    switch (code) {
        case emErrorCode::None:
            return "None";
        case emErrorCode::ParameterError:
            return "ParameterError";
        case emErrorCode::TimeOut:
            return "TimeOut";
        case emErrorCode::PreprocessError:
            return "PreprocessError";
        case emErrorCode::LoadMainManifestFailed:
            return "LoadMainManifestFailed";
        case emErrorCode::LoadResourcesManiFestFailed:
            return "LoadResourcesManiFestFailed";
        case emErrorCode::LoadResourcesPackagesFailed:
            return "LoadResourcesPackagesFailed";
        case emErrorCode::LoadNewMainManifestFailed:
            return "LoadNewMainManifestFailed";
        case emErrorCode::LoadNewResourcesManiFestFailed:
            return "LoadNewResourcesManiFestFailed";
        case emErrorCode::LoadSubManifestFailed:
            return "LoadSubManifestFailed";
        case emErrorCode::LoadNewSubManifestFailed:
            return "LoadNewSubManifestFailed";
        case emErrorCode::LoadDownloadConfigFaled:
            return "LoadDownloadConfigFaled";
        case emErrorCode::NotFindAssetBundle:
            return "NotFindAssetBundle";
        case emErrorCode::InvalidURL:
            return "InvalidURL";
        case emErrorCode::ServerNoResponse:
            return "ServerNoResponse";
        case emErrorCode::DownloadFailed:
            return "DownloadFailed";
        case emErrorCode::DownloadMainConfigFileFailed:
            return "DownloadMainConfigFileFailed";
        case emErrorCode::DownloadAssetBundleFailed:
            return "DownloadAssetBundleFailed";
        case emErrorCode::CopyCacheFileFailed:
            return "CopyCacheFileFailed";
        case emErrorCode::InvalidPackageName:
            return "InvalidPackageName";
    }
    // An enum based on int can hold a number that has no enumerator, for instance after a cast.
    // Such a value is still shown: 999 comes out as "999".
    return std::to_string(static_cast<int>(code));
}

}  // namespace QM::ABTools
