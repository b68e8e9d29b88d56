#pragma once
// Clocks that drive the frame loop: a manual clock that tests step exactly, and the real
// monotonic clock with frame pacing.
//
// Contract: Now() is seconds since an arbitrary origin and never goes backwards. Main thread
// only, except RealClock::Now(), which any thread may read.

#include <memory>

namespace engine {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
    // Waits until Now() >= t (a manual clock jumps there).
    virtual void SleepUntil(double t) = 0;
};

class ManualClock final : public Clock {
  public:
    explicit ManualClock(double start = 0.0) : now_(start) {}
    double Now() const override { return now_; }
    void SleepUntil(double t) override {
        if (t > now_) now_ = t;
    }
    // Moves time forward; a negative step is ignored.
    void Advance(double seconds) {
        if (seconds > 0) now_ += seconds;
    }

  private:
    double now_;
};

class RealClock final : public Clock {
  public:
    RealClock();
    double Now() const override;
    void SleepUntil(double t) override;

  private:
    double origin_;
};

}  // namespace engine
