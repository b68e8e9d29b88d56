#include "net/network_dispatcher.h"

#include "engine/core/template.h"
#include "net/client_socket.h"
#include "net/client_socket_manager.h"

namespace QM {

NetworkDispatcher::NetworkDispatcher() = default;

void RegisterNetComponents() {
    engine::RegisterComponent<NetworkDispatcher>("QM.NetworkDispatcher");
}

void NetworkDispatcher::Pass() {
    using Net::ClientSocketManager;
    std::int64_t budget = ClientSocketManager::MaxTicksOnUpdate();
    const auto& set = ClientSocketManager::GetAllClientSocketSet();
    snapshot_.assign(set.begin(), set.end());
    for (const auto& s : snapshot_) {
        if (s->markToUnregister()) toRemoveList_.push_back(s);
        std::int64_t used = s->DispatchMessage(budget);
        if (used > 0) budget -= used;
        if (budget <= 0) break;
    }
    for (const auto& s : toRemoveList_) ClientSocketManager::Unregister(s);
    toRemoveList_.clear();
    snapshot_.clear();
    ClientSocketManager::KeepLeftSockets();
}

}  // namespace QM
