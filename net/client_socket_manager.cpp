#include "net/client_socket_manager.h"

#include <algorithm>

#include "engine/loop/loop.h"
#include "net/client_socket.h"

namespace QM::Net {
namespace {

ClientSocketManager::SocketSet& Set() {
    static ClientSocketManager::SocketSet* set = [] {
        // A fresh engine has no sockets in the set: the engine's reset empties it.
        engine::Loop::AddResetHook([] { ClientSocketManager::Reset(); });
        return new ClientSocketManager::SocketSet();
    }();
    return *set;
}

// Sockets that left the set while their connection was alive. Never destroyed: at exit the
// platform's threads may still hold their connections.
ClientSocketManager::SocketSet& Left() {
    static auto* left = new ClientSocketManager::SocketSet();
    return *left;
}

void Leave(std::shared_ptr<ClientSocket> s) {
    if (s && s->HasLiveConnection()) Left().push_back(std::move(s));
}

std::int64_t& Budget() {
    static std::int64_t budget = 15;
    return budget;
}

}  // namespace

std::size_t ClientSocketManager::KeepLeftSockets() {
    auto& left = Left();
    for (std::size_t i = 0; i < left.size();) {
        auto& s = left[i];
        // Events are drained only while nobody else holds the socket (another holder may still
        // take them; a completion thread may hold it for a moment).
        if (s.use_count() == 1 && s->HasLiveConnection()) {
            Message m;
            while (s->TakeMessage(m)) {
            }
        }
        if (!s->HasLiveConnection()) {
            auto gone = std::move(s);
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            gone.reset();  // a socket nobody else holds closes here, on the main thread
        } else {
            ++i;
        }
    }
    return left.size();
}

void ClientSocketManager::Register(const std::shared_ptr<ClientSocket>& s) {
    if (!s) return;
    auto& left = Left();
    left.erase(std::remove(left.begin(), left.end(), s), left.end());
    KeepLeftSockets();
    s->setMarkToUnregister(false);
    auto& set = Set();
    if (std::find(set.begin(), set.end(), s) == set.end()) set.push_back(s);
}

void ClientSocketManager::Unregister(const std::shared_ptr<ClientSocket>& s) {
    auto& set = Set();
    auto it = std::find(set.begin(), set.end(), s);
    if (it != set.end()) {
        auto left = std::move(*it);
        set.erase(it);
        Leave(std::move(left));
    }
    // No upkeep here: the caller may hold more references only for the moment (a dispatcher
    // pass's lists), which would make the socket look held by someone else.
}

const ClientSocketManager::SocketSet& ClientSocketManager::GetAllClientSocketSet() {
    return Set();
}

std::int64_t ClientSocketManager::MaxTicksOnUpdate() {
    return Budget();
}

void ClientSocketManager::SetMaxTicksOnUpdate(std::int64_t ms) {
    Budget() = ms;
}

void ClientSocketManager::Reset() {
    SocketSet dropped;
    dropped.swap(Set());
    Budget() = 15;
    for (auto& s : dropped) Leave(std::move(s));
    dropped.clear();
}

}  // namespace QM::Net
