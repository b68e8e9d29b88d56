/*
 * Serves the clock reading from a replaceable source and falls back to the engine's real time
 * since start-up when none is set.
 */
#include "resources/steady_time.h"

#include "engine/loop/time.h"

namespace QM::ABTools {
namespace {
std::function<double()>& Source() {
    static std::function<double()> source;
    return source;
}
}  // namespace

double SteadyNow() {
    if (auto& s = Source()) return s();
    return engine::Time::realtimeSinceStartup();
}

void SetSteadyTimeSource(std::function<double()> source) {
    Source() = std::move(source);
}

}  // namespace QM::ABTools
