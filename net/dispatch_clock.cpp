#include "net/dispatch_clock.h"

namespace QM::Net {

double DispatchStopwatch::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace QM::Net
