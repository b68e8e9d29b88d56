#pragma once
// The millisecond stopwatch of event dispatch. It reads the engine loop's clock, so tests that
// run the loop on a manual clock measure handler time exactly (a handler "takes" 20 ms by
// advancing the clock).

#include <chrono>
#include <cstdint>

namespace QM::Net {

class DispatchStopwatch {
  public:
    DispatchStopwatch() : start_(Now()) {}
    // Whole milliseconds since construction.
    std::int64_t ElapsedMilliseconds() const {
        return static_cast<std::int64_t>((Now() - start_) * 1000.0 + 1e-9);
    }

    static double Now();

  private:
    double start_;
};

}  // namespace QM::Net
