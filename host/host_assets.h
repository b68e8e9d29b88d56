#pragma once
// HostAssets: how code of the host layer loads an asset by path. The host sits below the resource
// layer, so the resource facade installs itself here at start (SetLoader); until then, and for a
// path it does not know, Load gives null. Main thread only.

#include <functional>
#include <string>

#include "engine/assets/asset.h"

namespace QM {

class HostAssets {
  public:
    using Loader = std::function<engine::AssetPtr(const std::string& path)>;
    static void SetLoader(Loader loader);
    static engine::AssetPtr Load(const std::string& path);
};

}  // namespace QM
