/*
 * Holds one replaceable loader function and passes on only assets still alive.
 */
#include "host/host_assets.h"

#include <utility>

namespace QM {
namespace {
HostAssets::Loader& Current() {
    // A function-local static exists from first use, whatever the initialisation order.
    static HostAssets::Loader loader;
    return loader;
}
}  // namespace

void HostAssets::SetLoader(Loader loader) {
    Current() = std::move(loader);
}

engine::AssetPtr HostAssets::Load(const std::string& path) {
    if (!Current()) return nullptr;
    engine::AssetPtr asset = Current()(path);
    return engine::IsAlive(asset) ? asset : nullptr;
}

}  // namespace QM
