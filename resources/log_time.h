#pragma once
// The local time as a long time text ("HH:mm:ss") for the hot update's log prefixes. Thread-safe.

#include <string>

namespace QM::ABTools {

std::string LocalLongTime();

}  // namespace QM::ABTools
