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
    // Called by the frame loop as each frame begins, before it reads Now().
    virtual void BeginFrame() {}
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

// Every frame lasts exactly `step` seconds and nothing waits: a run on it is replayable frame for
// frame, whatever the machine's speed.
class FixedStepClock final : public Clock {
  public:
    explicit FixedStepClock(double step) : step_(step > 0 ? step : 0.0) {}
    double Now() const override { return now_; }
    void SleepUntil(double) override {}
    void BeginFrame() override { now_ += step_; }
    double step() const { return step_; }

  private:
    double step_;
    double now_ = 0.0;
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
