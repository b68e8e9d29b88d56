/*
 * Keeps one process-wide fog flag; the first SetEnabled call adds the loop reset hook that clears
 * it.
 */
#include "engine/render/fog.h"

#include "engine/loop/loop.h"

namespace engine {

namespace {
bool g_fog = false;
bool g_hooked = false;
}  // namespace

bool Fog::enabled() {
    return g_fog;
}

void Fog::SetEnabled(bool on) {
    if (!g_hooked) {
        g_hooked = true;
        Loop::AddResetHook([] { g_fog = false; });
    }
    g_fog = on;
}

}  // namespace engine
