/*
 * Keeps one table, shared by the whole process, from a game object's instance id to the handlers
 * its components registered, and runs those whose name equals that of a sent message. Registering
 * and unregistering find the list through the owner's game object, so the owner must be attached
 * to one at both calls. Entries hold their owner weakly: sending skips entries whose owner is
 * gone, and they are erased when that object's list is next changed.
 */
#include "engine/core/messages.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/loop/loop.h"

namespace engine {
namespace {

struct Entry {
    Ref<Component> owner;
    std::string name;
    MessageHandler handler;
};

using Table = std::unordered_map<InstanceId, std::vector<Entry>>;

// The table is allocated once and not deleted, so it stays usable during static destruction. The
// hook added on first use empties it in place.
Table& Handlers() {
    static Table* table = [] {
        auto* t = new Table();
        Loop::AddResetHook([t] { t->clear(); });
        return t;
    }();
    return *table;
}

}  // namespace

void RegisterMessageHandler(Component* owner, std::string name, MessageHandler handler) {
    if (!IsAlive(owner) || !owner->gameObject()) return;
    auto& list = Handlers()[owner->gameObject()->GetInstanceID()];
    std::erase_if(list, [](const Entry& e) { return !e.owner; });
    list.push_back({Ref<Component>(owner), std::move(name), std::move(handler)});
}

void UnregisterMessageHandlers(Component* owner) {
    if (!owner || !owner->gameObject()) return;
    auto it = Handlers().find(owner->gameObject()->GetInstanceID());
    if (it == Handlers().end()) return;
    std::erase_if(it->second, [owner](const Entry& e) { return !e.owner || e.owner.get() == owner; });
}

bool SendMessage(GameObject* target, std::string_view name, const std::any& param,
                 SendMessageOptions options) {
    bool received = false;
    if (IsAlive(target)) {
        auto it = Handlers().find(target->GetInstanceID());
        if (it != Handlers().end()) {
            // Copy the matching handlers first: a handler may register or drop handlers.
            std::vector<MessageHandler> matching;
            for (const Entry& e : it->second)
                if (e.owner && e.name == name) matching.push_back(e.handler);
            for (auto& h : matching) h(param);
            // Judged from the copies, because a handler that registers on a new object can rehash
            // the table and invalidate `it`.
            received = !matching.empty();
        }
    }
    if (!received && options == SendMessageOptions::RequireReceiver)
        Log::Errorf("SendMessage {} has no receiver!", name);
    return received;
}

}  // namespace engine
