#pragma once
// Multicast callback fields (world/multicast.h) and listener lists (engine/ui/ui_event.h) seen by the scripts as write-only callback
// properties with the three member operations (replace, add, remove).
//
// The scripts' callbacks of one event of one object live in one invocation list that is added to
// the event once, so handlers the host added stay and the scripts replace, add and remove only
// their own. Lists of objects that are gone are dropped on the next write. Main thread only.

#include <map>
#include <memory>
#include <utility>

#include "engine/core/object.h"
#include "engine/lua/callback.h"
#include "engine/lua/registry.h"
#include "script/adapters/delegation.h"
#include "script/bindings/callback_member.h"

namespace QM::Lua {

// The setter of the multicast field Event of C, for callbacks of type CB.
template <class C, auto Event, class CB>
int SetMulticast(lua_State* L) {
    return detail::CallbackSetter(L, [&] {
        struct ScriptList {
            engine::Ref<C> owner;
            std::shared_ptr<engine::lua::Delegate<CB>> list;
        };
        // One table per event: two events of one object never share a list.
        static std::map<const C*, ScriptList> all;
        C* self = engine::lua::CheckSelf<C>(L);
        std::shared_ptr<CB> cb;
        int op = LuaDelegation::checkDelegateCustom<CB>(L, 2, cb);
        std::erase_if(all, [](const auto& e) { return e.second.owner.get() == nullptr; });
        ScriptList& s = all[self];
        if (!s.list) {
            s.owner = engine::Ref<C>(self);
            s.list = std::make_shared<engine::lua::Delegate<CB>>();
            auto relay = [weak = std::weak_ptr(s.list)](auto... args) {
                if (auto l = weak.lock()) (*l)(args...);
            };
            auto& event = self->*Event;
            // Multicast fields add with Add, the toolkit's listener lists with AddListener.
            if constexpr (requires { event.Add(relay); }) {
                event.Add(std::move(relay));
            } else {
                event.AddListener(std::move(relay));
            }
        }
        s.list->Apply(op, std::move(cb));
    });
}

}  // namespace QM::Lua
