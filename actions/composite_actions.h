#pragma once
// Composite actions: sequences, parallels, random choice, repeats, delays and blinks. A
// composite sets a child's target right before starting it, hands its children the time it
// receives times its own time scale, and passes a finished child's carried-over time on to the
// next child in the same step, so a chain loses no time between its links.
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "actions/action.h"

namespace olvex {

using ActionList = std::vector<ActionPtr>;

// Uniform random numbers for the composites; tests replace it to make draws predictable.
struct ActionRandomSource {
    // An integer in [0, n).
    static std::function<int(int n)> intBelow;
    // A float in [lo, hi], both ends included.
    static std::function<float(float lo, float hi)> floatBetween;
    static void Reset();
};

// The path a composite's step last took down its running links to the action that does the
// work, with the time scales on the way; kept while the way stands (see
// ActionInstant::ChangedStepWay), so a step of a deep tree reaches its working action in one go
// instead of through each level's call.
// Levels passed on the way are composites of the library whose step only hands the scaled time
// to their running link; any other action ends the path and steps as itself.
class StepPath {
  public:
    // Steps `owner`, a composite whose own step hands its running link `dt` times its time
    // scale, along the path (taken again first when stale); false, with nothing stepped, when
    // the owner's link does not run.
    bool Step(ActionInstant& owner, float dt);

  private:
    bool Take(ActionInstant& owner);
    // The rest of a step whose way changed during it (out of line: rare).
    [[gnu::noinline]] void Finish(ActionInstant& owner);
    static bool PassesOn(const ActionInstant& a);

    static constexpr int kLevels = 4;
    // What a step along the path reads first, in 32 bytes.
    std::uint64_t version_ = 0;
    ActionInstant* work_ = nullptr;  // links_[depth_ - 1]
    int depth_ = 0;
    float scales_[kLevels - 1] = {};
    ActionInstant* links_[kLevels] = {};
};

class ActionSequence : public ActionInterval {
  public:
    ActionSequence(ActionPtr action1, ActionPtr action2);
    explicit ActionSequence(ActionList actionsList);

    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void StepTimer(float dt) override;
    void Stop() override;
    const char* ClassName() const override { return "ActionSequence"; }
    const ActionList& children() const { return actions; }

  protected:
    void AfterLinkStep(ActionInstant& stepped) override;

  private:
    StepPath path_;
    // actions[index] from the start of that child on, held here (and reached by a step through
    // the base's link, beside the fields a step reads) so that a step reaches the running child
    // without going through the array; a derived class that refills `actions` does so before
    // ActionSequence::Start, which sets it again.
    ActionPtr current_;

    // The child at `index`, read through the link once a start has set it.
    ActionInstant& Current() {
        ActionInstant* c = StepLink();
        return c ? *c : ChildAt(index);
    }
    ActionInstant& ChildAt(int i);
    // The rest of a step once the current child has stopped (or was not running).
    void StepOn(float carry);
    // The step from the start, for when no kept path applies (no running link).
    [[gnu::noinline]] void StepGeneral(float dt);

  protected:
    // Starts the child at `i` (the new `index`) with this sequence's target.
    void StartChild(int i);
    ActionList actions;
    int index = 0;
};

class ActionParallel : public ActionInterval {
  public:
    ActionParallel(ActionPtr action1, ActionPtr action2);
    explicit ActionParallel(ActionList actionsList);

    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void StepTimer(float dt) override;
    void Stop() override;
    const char* ClassName() const override { return "ActionParallel"; }
    const ActionList& children() const { return actions; }

  protected:
    ActionList actions;
};

class ActionRandom : public ActionInterval {
  public:
    ActionRandom(ActionPtr action1, ActionPtr action2);
    explicit ActionRandom(ActionList actionsList);

    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void StepTimer(float dt) override;
    void Stop() override;
    const char* ClassName() const override { return "ActionRandom"; }
    const ActionList& children() const { return actions; }
    int chosen() const { return index; }

  protected:
    ActionList actions;
    int index = 0;
};

class ActionRepeat : public ActionInterval {
  public:
    ActionRepeat(std::shared_ptr<ActionInterval> targetAction, int targetCount);
    explicit ActionRepeat(std::shared_ptr<ActionInterval> targetAction);

    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void StepTimer(float dt) override;
    void Stop() override;
    const char* ClassName() const override { return "ActionRepeat"; }

  protected:
    void AfterLinkStep(ActionInstant& stepped) override;

  private:
    StepPath path_;
    // The rest of a step once the child has stopped (or was not running); out of line, so
    // that the common step keeps a short frame.
    [[gnu::noinline]] void StepOn();

  protected:
    std::shared_ptr<ActionInterval> action;
    int count = 0;
    int counter = 0;
    bool forever = false;
};

class ActionDelay : public ActionInterval {
  public:
    explicit ActionDelay(float targetDuration);
    ActionDelay(float targetDuration, float targetDurationMax);

    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    const char* ClassName() const override { return "ActionDelay"; }
    float durationMinimum() const { return durationMin; }
    float durationMaximum() const { return durationMax; }

  protected:
    float durationMin = 0;
    float durationMax = 0;
};

class ActionBlink : public ActionRepeat {
  public:
    ActionBlink(int targetBlinks, float targetDuration);
    ActionBlink(int targetBlinks, float targetDurationMin, float targetDurationMax);

    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    const char* ClassName() const override { return "ActionBlink"; }

  protected:
    bool randomDelay = false;
    std::shared_ptr<ActionDelay> delay;
    ActionList blinkSeq;
    float durationMin = 0;
    float durationMax = 0;
};

// A child slot that is empty raises this missing-object error when it is reached.
[[noreturn]] void ThrowMissingChild(const char* owner, std::size_t slot);

}  // namespace olvex
