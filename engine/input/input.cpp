/*
 * Each key maps to the one frame in which its release reads true: injected in frame 7, it is
 * stored as 8, and the entry goes stale by itself in frame 9.
 */
#include "engine/input/input.h"

#include <map>

#include "engine/loop/loop.h"
#include "engine/loop/time.h"

namespace engine {
namespace {

std::map<int, int>& Released() {
    static std::map<int, int>* released = [] {
        auto* m = new std::map<int, int>();
        Loop::AddResetHook([m] { m->clear(); });
        return m;
    }();
    return *released;
}

}  // namespace

bool Input::GetKeyUp(KeyCode key) {
    auto& r = Released();
    auto it = r.find(static_cast<int>(key));
    return it != r.end() && it->second == Time::frameCount();
}

void Input::InjectKeyUp(KeyCode key) {
    Released()[static_cast<int>(key)] = Time::frameCount() + 1;
}

}  // namespace engine
