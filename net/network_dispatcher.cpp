/*
 * Shares one time budget among a copy of the registered sockets and unregisters marked ones only
 * after the loop.
 */
#include "net/network_dispatcher.h"

#include "engine/core/call_out.h"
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
    if (passing_) return;
    passing_ = true;
    std::int64_t budget = ClientSocketManager::MaxTicksOnUpdate();
    const auto& set = ClientSocketManager::GetAllClientSocketSet();
    snapshot_.assign(set.begin(), set.end());
    for (std::size_t i = 0; i < snapshot_.size(); ++i) {
        // Held here: a handler may destroy this dispatcher, and the snapshot with it.
        const std::shared_ptr<Net::ClientSocket> s = snapshot_[i];
        // Read before the dispatch, so a marked socket still gets this turn; one marked by its own
        // handler leaves in a later pass.
        if (s->markToUnregister()) toRemoveList_.push_back(s);
        std::int64_t used = 0;
        // On false this object is gone: return without touching any member, even passing_.
        if (!engine::CallOut(this, [&] { used = s->DispatchMessage(budget); })) return;
        if (used > 0) budget -= used;
        // From 15, turns of 6 and 10 leave 9, then -1: later sockets wait, their removal marks
        // unread.
        if (budget <= 0) break;
    }
    for (const auto& s : toRemoveList_) ClientSocketManager::Unregister(s);
    toRemoveList_.clear();
    snapshot_.clear();
    ClientSocketManager::KeepLeftSockets();
    passing_ = false;
}

}  // namespace QM
