#pragma once
// NetworkDispatcher: the component that, once per physics step, lets every registered socket hand
// its queued events to the scripts until the step's budget (ClientSocketManager::MaxTicksOnUpdate
// ms, shared by all sockets) is spent. Events beyond the budget wait for the next step.
//
// Thread safety: main thread only, like every component. A pass works on a snapshot of the set:
// sockets registered by a handler are served from the next pass on. Once warm, a pass allocates
// nothing (the snapshot and removal lists keep their capacity). A handler may destroy the
// dispatcher (the pass ends there) or drop its own socket (the pass holds it until the socket's
// turn is over); a Pass from inside a handler does nothing, the running pass goes on.

#include <memory>
#include <vector>

#include "engine/core/component.h"

namespace QM {

namespace Net {
class ClientSocket;
}

class NetworkDispatcher : public engine::Component {
  public:
    NetworkDispatcher();
    void FixedUpdate() override { Pass(); }
    // One pass over the sockets (what each physics step runs).
    void Pass();

  private:
    std::vector<std::shared_ptr<Net::ClientSocket>> snapshot_;
    std::vector<std::shared_ptr<Net::ClientSocket>> toRemoveList_;
    bool passing_ = false;
};

// Registers the folder's component types by full name ("QM.NetworkDispatcher") for templates.
void RegisterNetComponents();

}  // namespace QM
