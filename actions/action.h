#pragma once
// The action library's two base classes: ActionInstant (acts once, at its start) and
// ActionInterval (runs over time with delay, duration, time scale and repetition).
//
// Contract (main thread only):
//  1. An action runs on one Actor (its target). It is attached (target set), started, stepped
//     once per frame by its owner through StepTimer, and ends by stopping itself or by a Stop
//     from outside. Starting it again restarts it from the current state of its object.
//  2. When a timed run ends, dtr() is how far that step went past the end, in the action's
//     scaled time, so the owner can hand the rest of the frame to the next action.
//  3. Misuse raises ActionError with the library's fixed English text; the action's state is
//     left as it was. A target that is a destroyed object counts as none.
//  4. Stepping allocates nothing. Actions are shared (std::shared_ptr): one instance may sit in
//     several places of a tree at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/core/object.h"
#include "engine/math/math.h"

namespace engine {
class Transform;
class Renderer;
class Image;
}  // namespace engine

namespace olvex {

class Actor;

// Every failure the library reports: misuse (with the fixed texts below) and missing objects.
class ActionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace errors {
inline constexpr const char* kStartDetached = "Can start the action only after it's atached to the actor";
inline constexpr const char* kUpdateDetached = "Can update the action only after it's atached to the actor";
inline constexpr const char* kStopDetached = "Can stop the action only after it's atached to the actor";
inline constexpr const char* kLockDetached =
    "Can calculate axises only after the action is atached to the actor";
inline constexpr const char* kNotReversable = "Can reverse only the reversable interval actions";
}  // namespace errors

enum class MoveMethod : std::int32_t {
    Linear = 0,
    EaseIn = 1,
    EaseOut = 2,
    EaseInOut = 3,
    BounceIn = 4,
    BounceOut = 5,
    BounceInOut = 6,
    EasyInElastic = 7,
    EasyOutElastic = 8,
    EasyInOutElastic = 9,
};

enum class Axises : std::int32_t {
    none = 0,
    x = 1,
    y = 2,
    z = 3,
    xy = 4,
    xz = 5,
    yz = 6,
    xyz = 7,
    rx = 8,
    ry = 9,
    rz = 10,
    rxy = 11,
    rxz = 12,
    ryz = 13,
    rxyz = 14,
};

class ActionInstant;
using ActionPtr = std::shared_ptr<ActionInstant>;

// A replacement easing (progress 0 to 1 in, eased ratio out), or none. Assigned, tested and
// called like a std::function; held out of line so that the slot takes one word of the lines a
// step reads (no class of the library fills it).
class EaseCurve {
  public:
    EaseCurve() = default;
    EaseCurve(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, EaseCurve> && std::is_invocable_r_v<float, F&, float>)
    EaseCurve(F&& f) {
        std::function<float(float)> fn(std::forward<F>(f));
        if (fn) fn_ = std::make_unique<std::function<float(float)>>(std::move(fn));
    }
    EaseCurve(const EaseCurve& o) : fn_(o.fn_ ? std::make_unique<std::function<float(float)>>(*o.fn_) : nullptr) {}
    EaseCurve(EaseCurve&&) noexcept = default;
    EaseCurve& operator=(EaseCurve o) noexcept {
        fn_ = std::move(o.fn_);
        return *this;
    }

    explicit operator bool() const { return fn_ != nullptr; }
    float operator()(float t) const { return (*fn_)(t); }

  private:
    std::unique_ptr<std::function<float(float)>> fn_;
};

class alignas(64) ActionInstant {
  public:
    ActionInstant() = default;
    virtual ~ActionInstant() = default;
    ActionInstant(const ActionInstant&) = delete;
    ActionInstant& operator=(const ActionInstant&) = delete;

    // A new, unattached action of the same class built from the same parameters.
    virtual ActionPtr Clone();
    // A new, unattached action that undoes this one; raises kNotReversable where there is none.
    virtual ActionPtr Reverse();
    virtual void Start();
    virtual void StepTimer(float dt);
    virtual void Stop();
    // True for ActionInterval and everything derived from it.
    virtual bool IsInterval() const { return false; }
    // The class name without namespace ("ActionMoveTo"), as templates and scripts know it.
    virtual const char* ClassName() const { return "ActionInstant"; }
    void SetActor(Actor* actor);
    Actor* actor() const;

    float duration() const { return durationValue_; }
    bool running() const { return isRunning_; }
    float dtr() const { return dtrValue_; }

  protected:
    // Pins components of `point` to the actor's current world position or Euler angles.
    void LockAxises(engine::Vector3& point) const;
    // Raises an ActionError unless the action has a live target.
    void RequireTarget(const char* message) const {
        if (!target) [[unlikely]]
            ThrowDetached(message);
    }
    [[noreturn]] static void ThrowDetached(const char* message);
    // The actor's transform, or an ActionError when the object has none.
    engine::Transform& RequireTransform() const {
        engine::Transform* t = transform.get();
        if (!t) ThrowNoTransform();
        return *t;
    }
    [[noreturn]] void ThrowNoTransform() const;

    void SetDuration(float d) { durationValue_ = d; }
    void SetRunning(bool r) {
        if (isRunning_ != r) ChangedStepWay();
        isRunning_ = r;
    }
    void SetDtr(float d) { dtrValue_ = d; }
    // Copies the locks and the duration into a clone.
    void CopyBaseTo(ActionInstant& other) const;

    // The link a step goes on to; composites keep it (see StepPath).
    ActionInstant* StepLink() const { return stepChild_; }
    void SetStepLink(ActionInstant* child) {
        if (stepChild_ != child) ChangedStepWay();
        stepChild_ = child;
    }

    // The rest of a composite's step once its linked child `stepped` has stepped (the child's
    // run may have ended); nothing for other actions. See StepPath.
    virtual void AfterLinkStep(ActionInstant& /*stepped*/) {}

    // The way a step takes down a tree (links, running flags, time scales) changes only through
    // SetStepLink, SetRunning and ActionInterval::SetTimeScale; each change counts in
    // stepWayVersion_, so a composite may keep the path its last step took while the count
    // stands (StepPath).
    static void ChangedStepWay() { ++stepWayVersion_; }

    // The data members are declared in the order a step reads them, not by class: over many
    // action trees a step waits on memory, so what it reads shares as few lines as it can
    // (objects are line-aligned). A composite's step reads only the first line (flag, time
    // scale, link); a timed leaf's the first (timing, target), the second (curve, transform)
    // and the first fields of its own class, which start in the third. The timing and curve of
    // ActionInterval are kept here for that reason; instant actions leave them unused.
  private:
    friend class StepPath;
    // Main thread only, as the actions are.
    static inline std::uint64_t stepWayVersion_ = 1;

    bool isRunning_ = false;

  public:
    bool unstopable = false;

  private:
    float durationValue_ = 0;

  protected:
    // ActionInterval's timing (see there).
    float timer = 0;
    float timeScale = 1;
    float delayTime = 0;
    MoveMethod moveMethod = MoveMethod::Linear;
    engine::Ref<Actor> target;

  private:
    ActionInstant* stepChild_ = nullptr;

  protected:
    // ActionInterval's replacement easing (public there).
    EaseCurve functionCurve;
    engine::Ref<engine::Transform> transform;
    engine::Ref<engine::Renderer> renderer;
    float repeatTimes = 0;

  private:
    float dtrValue_ = 0;

  public:
    Axises locks = Axises::none;

  protected:
    engine::Ref<engine::Image> image;
};

class ActionInterval : public ActionInstant {
  public:
    explicit ActionInterval(float duration);
    ActionInterval(float duration, MoveMethod method, float delay = 0, float repeatCnt = 0);

    ActionPtr Clone() override;
    ActionPtr Reverse() override;
    void Start() override;
    void StepTimer(float dt) override;
    void Stop() override;
    bool IsInterval() const override { return true; }
    const char* ClassName() const override { return "ActionInterval"; }

    // Time-driven actions move by the step's share of the run (never negative; the steps of
    // one run add up to exactly the duration).
    virtual void Step(float /*dt*/) {}
    // Ratio-driven actions set their state from the eased progress.
    virtual void StepRatio(float /*ratio*/) {}

    void SetTimeScale(float ts) {
        if (!(timeScale == ts)) ChangedStepWay();
        timeScale = ts;
    }
    float GetTimeScale() const { return timeScale; }
    MoveMethod GetMoveMethod() const { return moveMethod; }
    float GetDelay() const { return delayTime; }
    float GetRepeatTimes() const { return repeatTimes; }

    // The eased value of progress t by the move method (or functionCurve when set).
    float CalcMoveDeltaTime(float t) const;
    static float Ease(MoveMethod method, float t);

    // Replaces the move method when set; the library itself never sets it.
    using ActionInstant::functionCurve;

  protected:
    // Copies duration, move method, delay, current repeat count and locks.
    void CopyIntervalTo(ActionInterval& other) const;

  private:
    // The step for the cases the common one leaves (see StepTimer): the delay crossed, the run
    // ended, an easing other than linear.
    void StepTimerRest(float before, float t);
    // The timing fields timer, timeScale, moveMethod, delayTime, repeatTimes and functionCurve
    // are declared in ActionInstant, beside its handles, so that a step reads them from its
    // first two lines.
};

// Helper for Clone/Reverse implementations.
template <class T, class... A>
std::shared_ptr<T> MakeAction(A&&... args) {
    return std::make_shared<T>(std::forward<A>(args)...);
}

}  // namespace olvex
