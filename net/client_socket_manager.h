#pragma once
// ClientSocketManager: the set of live sockets the network dispatcher serves, and the per-step
// time budget they share.
//
// Thread safety: main thread only. A socket stays in the set (and alive) until Unregister,
// directly or through Dispose and a dispatcher pass that reaches it.
// Leaving the set neither closes the connection nor stops its send thread: a socket that left is
// kept alive apart while its connection lives. While nobody else holds it, its events, which
// nobody can take any more, are drained there (a "ConnectClose" or "ConnectError" closes it as
// usual); it is let go once its connection has ended. That upkeep runs on every change of the set and every
// dispatcher pass.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace QM::Net {

class ClientSocket;

class ClientSocketManager {
  public:
    using SocketSet = std::vector<std::shared_ptr<ClientSocket>>;  // identity set, in insertion order

    ClientSocketManager() = default;  // the scripts may make one; it holds nothing

    // Clears the socket's removal mark and adds it when absent.
    static void Register(const std::shared_ptr<ClientSocket>& s);
    // Removes it when present; the connection is not touched.
    static void Unregister(const std::shared_ptr<ClientSocket>& s);
    static const SocketSet& GetAllClientSocketSet();
    static std::int64_t MaxTicksOnUpdate();
    static void SetMaxTicksOnUpdate(std::int64_t ms);

    // Empties the set (connections untouched, as by Unregister) and restores the 15 ms budget
    // (an engine reset between tests or runs).
    static void Reset();
    // The upkeep of sockets that left the set (see above); returns how many are still kept.
    static std::size_t KeepLeftSockets();
};

}  // namespace QM::Net
