/*
 * Formats the current local time through localtime_r, which fills the caller's own tm.
 */
#include "resources/log_time.h"

#include <ctime>

namespace QM::ABTools {

std::string LocalLongTime() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

}  // namespace QM::ABTools
