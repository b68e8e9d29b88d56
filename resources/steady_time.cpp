#include "resources/steady_time.h"

#include <chrono>

namespace QM::ABTools {
namespace {
std::function<double()>& Source() {
    static std::function<double()> source;
    return source;
}
}  // namespace

double SteadyNow() {
    if (auto& s = Source()) return s();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SetSteadyTimeSource(std::function<double()> source) {
    Source() = std::move(source);
}

}  // namespace QM::ABTools
