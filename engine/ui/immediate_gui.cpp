#include "engine/ui/immediate_gui.h"

#include <vector>

#include "engine/core/world.h"

namespace engine {

int ImmediateGui::DeliverEvent() {
    // Handles first: a handler may destroy others (or itself) while the event goes round.
    std::vector<Ref<Component>> targets;
    for (GameObject* go : World::AllObjects()) {
        if (!go->alive() || !go->activeInHierarchy()) continue;
        for (auto& c : go->components())
            if (c->alive() && c->enabled() && c->As<IImmediateGuiHandler>()) targets.emplace_back(c.get());
    }
    int delivered = 0;
    for (auto& t : targets) {
        if (!t || !t->isActiveAndEnabled()) continue;
        t->As<IImmediateGuiHandler>()->OnGUI();
        ++delivered;
    }
    return delivered;
}

}  // namespace engine
