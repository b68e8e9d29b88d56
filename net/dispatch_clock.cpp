/*
 * Supplies the stopwatch's time in seconds, which ElapsedMilliseconds multiplies by 1000.
 */
#include "net/dispatch_clock.h"

#include "engine/loop/loop.h"

namespace QM::Net {

double DispatchStopwatch::Now() {
    return engine::Loop::clock().Now();
}

}  // namespace QM::Net
