#include "net/client_socket_manager.h"

#include <algorithm>

#include "engine/loop/loop.h"
#include "net/client_socket.h"

namespace QM::Net {
namespace {

ClientSocketManager::SocketSet& Set() {
    static ClientSocketManager::SocketSet* set = [] {
        // A fresh engine has no sockets: the engine's reset drops them (and closes them).
        engine::Loop::AddResetHook([] { ClientSocketManager::Reset(); });
        return new ClientSocketManager::SocketSet();
    }();
    return *set;
}

std::int64_t& Budget() {
    static std::int64_t budget = 15;
    return budget;
}

}  // namespace

void ClientSocketManager::Register(const std::shared_ptr<ClientSocket>& s) {
    if (!s) return;
    s->setMarkToUnregister(false);
    auto& set = Set();
    if (std::find(set.begin(), set.end(), s) == set.end()) set.push_back(s);
}

void ClientSocketManager::Unregister(const std::shared_ptr<ClientSocket>& s) {
    auto& set = Set();
    auto it = std::find(set.begin(), set.end(), s);
    if (it != set.end()) set.erase(it);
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
    dropped.clear();  // sockets close and join their send threads here, outside the set
}

}  // namespace QM::Net
