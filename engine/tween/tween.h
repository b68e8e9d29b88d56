#pragma once
// Tweens: values of a transform (local position, local scale, a local path) changed over time,
// and sequences that run tweens, callbacks and intervals one after another.
//
//   auto seq = engine::Tweens::Sequence();
//   seq->Append(engine::DOLocalMove(t, {1, 0, 0}, 0.1f));
//   seq->AppendCallback([] { ... });
//   seq->Kill();             // stops it where it is; Kill(true) first runs it to its end
//
// Contract (main thread only):
//  1. A new tween plays from the next frame on: every frame, after Update and the routines, each
//     playing tween advances by the frame's scaled delta time. Its start value is taken when it
//     first advances (inside a sequence: when the sequence reaches it).
//  2. A tween appended to a sequence belongs to it: only the sequence drives it, and killing the
//     sequence kills it.
//  3. A tween ends by completing (its end value applied, then OnComplete) or by Kill. A killed
//     tween never changes its target again and runs no callback; Kill(true) completes it first.
//     Killing from inside a callback is safe.
//  4. A tween whose target is destroyed is killed quietly at its next step.
//  5. An engine reset kills every tween without callbacks.

#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"

namespace engine {

class Transform;
class Sequence;
class TextBase;

enum class Ease { Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic };
// A custom curve: (elapsed, duration, overshoot or amplitude, period) to the eased fraction.
using EaseFunction = std::function<float(float time, float duration, float overshootOrAmplitude, float period)>;
enum class PathType { Linear, CatmullRom };
enum class PathMode { Ignore, Full3D, TopDown2D, Sidescroller2D };

// The eased fraction of a named curve at fraction t (0..1).
float Evaluate(Ease ease, float t);

class Tween : public std::enable_shared_from_this<Tween> {
  public:
    virtual ~Tween() = default;

    // The curve of the fraction (OutQuad unless set).
    Tween& SetEase(Ease ease);
    Tween& SetEase(EaseFunction ease);
    Tween& OnComplete(std::function<void()> callback);
    Ease ease() const { return ease_; }

    // Ends the tween; with complete, it first jumps to its end (callbacks on the way run).
    void Kill(bool complete = false);
    // Jumps to the end, runs the callbacks and ends the tween.
    void Complete();
    void Pause() { playing_ = false; }
    void Play() { playing_ = true; }

    bool IsActive() const { return !killed_; }
    bool IsPlaying() const { return !killed_ && playing_; }
    bool IsComplete() const { return completed_; }
    float Duration() const { return duration_; }
    float Elapsed() const { return elapsed_; }

  protected:
    explicit Tween(float duration) : duration_(duration > 0.0f ? duration : 0.0f) {}
    // Moves to local time t (0..duration); may run callbacks.
    virtual void GoTo(float t) = 0;
    // True when the target is gone (the tween is then killed).
    virtual bool TargetLost() const { return false; }
    float EasedFraction(float t) const;

  private:
    friend class TweenManager;
    friend class Sequence;
    // Advances by dt; returns false once the tween has ended.
    bool Step(float dt);
    void Finish();

    float duration_;
    float elapsed_ = 0.0f;
    bool killed_ = false;
    bool completed_ = false;
    bool playing_ = true;
    bool inSequence_ = false;
    Ease ease_ = Ease::OutQuad;
    EaseFunction customEase_;
    std::function<void()> onComplete_;
};

// A tween of a transform's value between the value at its start and an end value.
class Tweener : public Tween {
  public:
    Ref<Transform> target() const { return target_; }

  protected:
    Tweener(Transform* target, float duration);
    bool TargetLost() const override { return !target_; }
    Ref<Transform> target_;
    bool started_ = false;
};

class Sequence final : public Tween {
  public:
    Sequence() : Tween(0.0f) {}
    // Adds tween at the current end; it leaves the tween manager and is driven by this sequence.
    Sequence& Append(const std::shared_ptr<Tween>& tween);
    Sequence& AppendCallback(std::function<void()> callback);
    Sequence& AppendInterval(float seconds);
    int itemCount() const { return static_cast<int>(items_.size()); }

  protected:
    void GoTo(float t) override;
    bool TargetLost() const override { return false; }

  private:
    struct Item {
        float start;
        std::shared_ptr<Tween> tween;  // null for callbacks
        std::function<void()> callback;
        bool done = false;
    };
    std::vector<Item> items_;
    friend class Tween;
};

// A path through points in the parent's space, walked at constant speed.
class PathTweener final : public Tweener {
  public:
    PathTweener(Transform* target, std::vector<Vector3> points, float duration, PathType type, int resolution);
    // The point at fraction p (0..1) of the path's length; the path starts at the transform's
    // local position taken at the tween's start.
    Vector3 PathPoint(float p) const;
    float pathLength() const { return length_; }
    const std::vector<Vector3>& waypoints() const { return waypoints_; }

  protected:
    void GoTo(float t) override;

  private:
    void BuildTable();
    Vector3 SegmentPoint(int seg, float u) const;
    std::vector<Vector3> points_;     // as given
    std::vector<Vector3> waypoints_;  // start point + points_
    PathType type_;
    int resolution_;
    std::vector<float> table_;  // cumulative length at each sample
    float length_ = 0.0f;
};

// A reusable record of tween settings, built once and applied to any number of tweens. Only
// the settings given are applied.
class TweenParams {
  public:
    TweenParams& SetEase(Ease ease) {
        ease_ = ease;
        return *this;
    }
    TweenParams& OnComplete(std::function<void()> callback) {
        onComplete_ = std::move(callback);
        return *this;
    }

  private:
    friend void ApplyParams(Tween& tween, const TweenParams& params);
    std::optional<Ease> ease_;
    std::function<void()> onComplete_;
};

// Applies the settings of params to the tween (or sequence); a null tween or null params does
// nothing.
void SetAs(const std::shared_ptr<Tween>& tween, const std::shared_ptr<TweenParams>& params);
void SetAs(const std::shared_ptr<Sequence>& sequence, const std::shared_ptr<TweenParams>& params);

class Tweens {
  public:
    static std::shared_ptr<engine::Sequence> Sequence();
    // Tweens playing or paused and not yet ended (sequence members not counted).
    static int activeCount();
    // Kills every tween; with complete they are completed first.
    static void KillAll(bool complete = false);
};

// Tween of the local position to `to` (snapping: whole units only).
std::shared_ptr<Tweener> DOLocalMove(Transform* target, const Vector3& to, float duration, bool snapping = false);
std::shared_ptr<Tweener> DOScale(Transform* target, const Vector3& to, float duration);
std::shared_ptr<PathTweener> DOLocalPath(Transform* target, std::vector<Vector3> points, float duration,
                                         PathType type = PathType::Linear, PathMode mode = PathMode::Full3D,
                                         int resolution = 10);

// The text kit's shortcuts: a label's colour (alpha included), or its alpha alone, from the value
// at the tween's start. The tween ends quietly once the label is destroyed; a null label gives
// no tween.
std::shared_ptr<Tweener> DOColor(TextBase* target, const Color& to, float duration);
std::shared_ptr<Tweener> DOFade(TextBase* target, float alpha, float duration);

}  // namespace engine
