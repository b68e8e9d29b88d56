#include "host/utils.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace QM {
namespace {
std::function<void()>& Collector() {
    static std::function<void()> collector;
    return collector;
}
// 100 ns ticks from the year 1 to the Unix epoch.
constexpr long long kEpochTicks = 621355968000000000LL;
}  // namespace

double Utils::Ticks() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    long long unixTicks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
    long long ticks = kEpochTicks + unixTicks + static_cast<long long>(local.tm_gmtoff) * 10000000LL;
    return static_cast<double>(ticks) / 10000000.0;
}

void Utils::StartGC() {
    if (Collector()) Collector()();
}

void Utils::SetGarbageCollector(std::function<void()> collector) {
    Collector() = std::move(collector);
}

bool Game::InEditor() {
    if (editorMode == 1) return true;
    if (editorMode != 0) editorMode = 0;
    return false;
}

}  // namespace QM
