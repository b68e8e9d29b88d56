/*
 * Holds one process-wide limit that starts at 0; the first set registers the reset hook, since
 * before it there is nothing to undo.
 */
#include "engine/render/quality_settings.h"

#include "engine/loop/loop.h"

namespace engine {

namespace {
int g_limit = 0;
bool g_hooked = false;
}  // namespace

int QualitySettings::masterTextureLimit() {
    return g_limit;
}

void QualitySettings::SetMasterTextureLimit(int limit) {
    if (!g_hooked) {
        g_hooked = true;
        Loop::AddResetHook([] { g_limit = 0; });
    }
    g_limit = limit;
}

}  // namespace engine
