/*
 * Advances tweens once per frame and applies their eased values to transforms and text labels. The
 * DO functions and Tweens::Sequence hand each new tween to TweenManager, whose Update calls Step
 * on the playing ones. Step moves elapsed_ on and calls the virtual GoTo, and Finish ends the
 * tween and runs its callback. Once a tween is appended, its Sequence calls GoTo and Finish on it
 * instead of the manager. killed_ is the shared end mark, tested again after GoTo because
 * callbacks may have set it.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/loop/loop.h"
#include "engine/loop/time.h"
#include "engine/ui/text_kit.h"

namespace engine {

// Drives every tween that is not inside a sequence, once per frame.
class TweenManager {
  public:
    // Created on first use and never deleted. The reset hook marks the tweens killed before
    // dropping them, since callers may still hold them, and clears hooked_ so that the next Add
    // registers the frame hook again.
    static TweenManager& Get() {
        static TweenManager* m = [] {
            auto* p = new TweenManager();
            Loop::AddResetHook([p] {
                for (auto& t : p->tweens_) t->killed_ = true;
                p->tweens_.clear();
                p->hooked_ = false;
            });
            return p;
        }();
        return *m;
    }

    void Add(std::shared_ptr<Tween> t) {
        if (!hooked_) {
            hooked_ = true;
            Loop::AddHook(FramePhase::AfterUpdate, [this] { Update(Time::deltaTime()); });
        }
        tweens_.push_back(std::move(t));
    }

    void Update(float dt) {
        // Tweens made during this pass start next frame: walk only those that were there.
        size_t n = tweens_.size();
        // The second bound covers a callback that shrinks the list during the walk.
        for (size_t i = 0; i < n && i < tweens_.size(); ++i) {
            std::shared_ptr<Tween> t = tweens_[i];  // a callback may kill or add tweens
            if (t->killed_ || t->inSequence_) continue;
            if (t->playing_) t->Step(dt);
        }
        // Removal waits until the walk is over, so indices stay valid; appended tweens leave the
        // manager here.
        std::erase_if(tweens_, [](const std::shared_ptr<Tween>& t) { return t->killed_ || t->inSequence_; });
    }

    // Ended and appended tweens stay listed until the next Update, so the flags decide, not the
    // list size.
    int ActiveCount() const {
        int n = 0;
        for (auto& t : tweens_)
            if (!t->killed_ && !t->inSequence_) ++n;
        return n;
    }
    void KillAll(bool complete) {
        auto copy = tweens_;
        for (auto& t : copy)
            if (!t->inSequence_) t->Kill(complete);
    }

  private:
    std::vector<std::shared_ptr<Tween>> tweens_;
    bool hooked_ = false;
};

// The named curves work on a clamped t. OutQuad at 0.5 gives -0.5 * -1.5 = 0.75; InOutCubic at
// 0.75 gives -0.25 * -0.5 * -0.5 + 1 = 0.9375.
float Evaluate(Ease ease, float t) {
    t = Mathf::Clamp01(t);
    constexpr float kHalfPi = Mathf::PI * 0.5f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.0f - std::cos(t * kHalfPi);
        case Ease::OutSine:
            return std::sin(t * kHalfPi);
        case Ease::InOutSine:
            return -0.5f * (std::cos(Mathf::PI * t) - 1.0f);
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return -t * (t - 2.0f);
        case Ease::InOutQuad:
            return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            float u = t - 1.0f;
            return u * u * u + 1.0f;
        }
        case Ease::InOutCubic:
            return t < 0.5f ? 4.0f * t * t * t : (t - 1.0f) * (2.0f * t - 2.0f) * (2.0f * t - 2.0f) + 1.0f;
    }
    return t;
}

// ---- Tween ----

Tween& Tween::SetEase(Ease ease) {
    ease_ = ease;
    // EasedFraction prefers a custom curve, so it must go for the named one to count.
    customEase_ = nullptr;
    return *this;
}
Tween& Tween::SetEase(EaseFunction ease) {
    customEase_ = std::move(ease);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> callback) {
    onComplete_ = std::move(callback);
    return *this;
}

void ApplyParams(Tween& tween, const TweenParams& params) {
    if (params.ease_) tween.SetEase(*params.ease_);
    if (params.onComplete_) tween.OnComplete(params.onComplete_);
}

void SetAs(const std::shared_ptr<Tween>& tween, const std::shared_ptr<TweenParams>& params) {
    if (tween && params) ApplyParams(*tween, *params);
}

void SetAs(const std::shared_ptr<Sequence>& sequence, const std::shared_ptr<TweenParams>& params) {
    if (sequence && params) ApplyParams(*sequence, *params);
}

float Tween::EasedFraction(float t) const {
    // A tween of zero length takes its end value at once, which also avoids dividing by zero
    // below.
    if (duration_ <= 0.0f) return 1.0f;
    // Overshoot 1.70158 and period 0 are the curves' usual defaults.
    if (customEase_) return customEase_(t, duration_, 1.70158f, 0.0f);
    return Evaluate(ease_, t / duration_);
}

bool Tween::Step(float dt) {
    if (killed_) return false;
    if (TargetLost()) {
        killed_ = true;
        return false;
    }
    // A negative dt counts as 0, and the last step is cut to the duration: from 0.9 of 1.0, a dt
    // of 0.25 gives exactly 1.0, which the end test below relies on.
    elapsed_ = std::min(duration_, elapsed_ + std::max(0.0f, dt));
    auto keep = shared_from_this();  // callbacks may drop the last outside reference
    GoTo(elapsed_);
    if (killed_) return false;
    if (elapsed_ >= duration_) {
        Finish();
        return false;
    }
    return true;
}

// Both flags are set before the callback runs, so a Kill or Complete from inside it returns at
// once. The callback is moved out first, so it may set a new one without destroying itself while
// it runs.
void Tween::Finish() {
    completed_ = true;
    killed_ = true;
    if (onComplete_) {
        auto cb = std::move(onComplete_);
        cb();
    }
}

void Tween::Kill(bool complete) {
    if (killed_) return;
    if (complete) {
        Complete();
        return;
    }
    killed_ = true;
    // Members are no longer driven by the manager, so they must be ended here; a nested sequence
    // passes the kill on to its own members.
    if (auto* seq = dynamic_cast<Sequence*>(this))
        for (auto& item : seq->items_)
            if (item.tween) item.tween->Kill(false);
}

void Tween::Complete() {
    if (killed_) return;
    auto keep = shared_from_this();
    // A lost target ends the tween without its callback and leaves completed_ false.
    if (TargetLost()) {
        killed_ = true;
        return;
    }
    elapsed_ = duration_;
    GoTo(elapsed_);
    if (!killed_) Finish();
}

// ---- Tweener and the transform tweens ----

Tweener::Tweener(Transform* target, float duration) : Tween(duration), target_(target) {}

namespace {

class Vector3Tweener final : public Tweener {
  public:
    using Get = Vector3 (Transform::*)() const;
    using Set = void (Transform::*)(const Vector3&);
    Vector3Tweener(Transform* t, Vector3 to, float duration, Get get, Set set, bool snapping)
        : Tweener(t, duration), to_(to), get_(get), set_(set), snapping_(snapping) {}

  protected:
    void GoTo(float t) override {
        Transform* tr = target_.get();
        if (!tr) return;
        // Read on the first step, not at creation, so a tween later in a sequence starts from
        // where the earlier ones left the transform.
        if (!started_) {
            from_ = (tr->*get_)();
            started_ = true;
        }
        Vector3 v = Vector3::LerpUnclamped(from_, to_, EasedFraction(t));
        // The end value is rounded as well: a move to 2.6 ends at 3.
        if (snapping_) v = {std::round(v.x), std::round(v.y), std::round(v.z)};
        (tr->*set_)(v);
    }

  private:
    Vector3 from_, to_;
    Get get_;
    Set set_;
    bool snapping_;
};

}  // namespace

std::shared_ptr<Tweener> DOLocalMove(Transform* target, const Vector3& to, float duration, bool snapping) {
    auto t = std::make_shared<Vector3Tweener>(target, to, duration, &Transform::localPosition,
                                              &Transform::SetLocalPosition, snapping);
    TweenManager::Get().Add(t);
    return t;
}

std::shared_ptr<Tweener> DOScale(Transform* target, const Vector3& to, float duration) {
    auto t = std::make_shared<Vector3Tweener>(target, to, duration, &Transform::localScale,
                                              &Transform::SetLocalScale, false);
    TweenManager::Get().Add(t);
    return t;
}

// ---- the text kit's label colour ----

namespace {

class LabelColorTweener final : public Tweener {
  public:
    LabelColorTweener(TextBase* label, Color to, float duration, bool alphaOnly)
        : Tweener(label->transform(), duration), label_(label), to_(to), alphaOnly_(alphaOnly) {}

  protected:
    bool TargetLost() const override { return !label_ || Tweener::TargetLost(); }
    void GoTo(float t) override {
        TextBase* label = label_.get();
        if (!label) return;
        if (!started_) {
            from_ = label->color();
            started_ = true;
        }
        Color c = Color::LerpUnclamped(from_, to_, EasedFraction(t));
        // Red, green and blue are read afresh on each step, so a fade keeps changes made to them
        // elsewhere.
        if (alphaOnly_) {
            Color now = label->color();
            now.a = c.a;
            c = now;
        }
        label->SetColor(c);
    }

  private:
    Ref<TextBase> label_;
    Color from_, to_;
    bool alphaOnly_;
};

}  // namespace

std::shared_ptr<Tweener> DOColor(TextBase* target, const Color& to, float duration) {
    if (target == nullptr) return nullptr;
    auto t = std::make_shared<LabelColorTweener>(target, to, duration, false);
    TweenManager::Get().Add(t);
    return t;
}

std::shared_ptr<Tweener> DOFade(TextBase* target, float alpha, float duration) {
    if (target == nullptr) return nullptr;
    Color to = target->color();
    to.a = alpha;
    auto t = std::make_shared<LabelColorTweener>(target, to, duration, true);
    TweenManager::Get().Add(t);
    return t;
}

// ---- paths ----

PathTweener::PathTweener(Transform* target, std::vector<Vector3> points, float duration, PathType type,
                         int resolution)
    : Tweener(target, duration), points_(std::move(points)), type_(type), resolution_(std::max(1, resolution)) {}

// Gives the point between waypoints seg and seg + 1 for u from 0 to 1. With just two waypoints,
// the continued ends cancel the u2 and u3 terms and the curve becomes a straight line.
Vector3 PathTweener::SegmentPoint(int seg, float u) const {
    const auto& w = waypoints_;
    int last = static_cast<int>(w.size()) - 1;
    Vector3 p1 = w[seg], p2 = w[std::min(seg + 1, last)];
    if (type_ == PathType::Linear) return Vector3::LerpUnclamped(p1, p2, u);
    // Catmull-Rom; the ends are continued straight so the curve starts and ends on its points.
    Vector3 p0 = seg > 0 ? w[seg - 1] : p1 * 2.0f - p2;
    Vector3 p3 = seg + 2 <= last ? w[seg + 2] : p2 * 2.0f - p1;
    float u2 = u * u, u3 = u2 * u;
    return 0.5f * ((2.0f * p1) + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3);
}

// table_[k] is the length walked after k samples, starting with 0, so it holds segments *
// resolution_ + 1 entries. PathPoint needs this layout to turn k back into a segment. Lengths are
// summed over straight pieces between samples, so a curve's length is approximate.
void PathTweener::BuildTable() {
    table_.clear();
    length_ = 0.0f;
    table_.push_back(0.0f);
    int segs = static_cast<int>(waypoints_.size()) - 1;
    for (int s = 0; s < segs; ++s) {
        Vector3 prev = SegmentPoint(s, 0.0f);
        for (int i = 1; i <= resolution_; ++i) {
            Vector3 p = SegmentPoint(s, static_cast<float>(i) / resolution_);
            length_ += Vector3::Distance(prev, p);
            table_.push_back(length_);
            prev = p;
        }
    }
}

// Waypoints at x = 0, 1 and 4 on a linear path with resolution 2 give the table 0, 0.5, 1, 2.5, 4.
// For p = 0.5, d is 2 and k is 3, so f = (2 - 1) / 1.5 = 2/3, seg = 1, inSeg = 0 and u = 1/3,
// which lands at x = 2, half the length. Distance 0 would find entry 0, hence the lower bound of 1
// for k.
Vector3 PathTweener::PathPoint(float p) const {
    if (waypoints_.empty()) return {};
    int segs = static_cast<int>(waypoints_.size()) - 1;
    if (segs == 0 || length_ <= 0.0f) return waypoints_.back();
    float d = Mathf::Clamp01(p) * length_;
    // The sample interval holding distance d, then the fraction inside it.
    auto it = std::lower_bound(table_.begin(), table_.end(), d);
    int k = std::clamp(static_cast<int>(it - table_.begin()), 1, static_cast<int>(table_.size()) - 1);
    float a = table_[k - 1], b = table_[k];
    float f = b > a ? (d - a) / (b - a) : 1.0f;
    int seg = (k - 1) / resolution_;
    int inSeg = (k - 1) % resolution_;
    float u = (static_cast<float>(inSeg) + f) / resolution_;
    return SegmentPoint(seg, u);
}

void PathTweener::GoTo(float t) {
    Transform* tr = target_.get();
    if (!tr) return;
    if (!started_) {
        waypoints_.clear();
        waypoints_.push_back(tr->localPosition());
        waypoints_.insert(waypoints_.end(), points_.begin(), points_.end());
        BuildTable();
        started_ = true;
    }
    tr->SetLocalPosition(PathPoint(EasedFraction(t)));
}

std::shared_ptr<PathTweener> DOLocalPath(Transform* target, std::vector<Vector3> points, float duration,
                                         PathType type, PathMode /*mode: orientation is not tweened*/,
                                         int resolution) {
    auto t = std::make_shared<PathTweener>(target, std::move(points), duration, type, resolution);
    TweenManager::Get().Add(t);
    return t;
}

// ---- Sequence ----

Sequence& Sequence::Append(const std::shared_ptr<Tween>& tween) {
    if (!tween || tween.get() == this || tween->inSequence_ || tween->killed_) {
        Log::Warning("[Engine] tween sequence: refused to append a tween that is missing, ended or already placed");
        return *this;
    }
    // Makes the manager skip the tween and drop it at its next Update; items_ now keeps it alive.
    tween->inSequence_ = true;
    // duration_ doubles as the insertion point: after a 0.5 tween and a 0.25 interval, a 1.0 tween
    // starts at 0.75 and the sequence lasts 1.75.
    items_.push_back({duration_, tween, nullptr});
    duration_ += tween->duration_;
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    items_.push_back({duration_, nullptr, std::move(callback)});
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (seconds > 0.0f) duration_ += seconds;
    return *this;
}

void Sequence::GoTo(float t) {
    // Items in time order; each one reached is brought to its local time. A callback may kill
    // the sequence: stop at once then.
    for (size_t i = 0; i < items_.size() && !killed_; ++i) {
        Item& item = items_[i];
        if (item.done || item.start > t) continue;
        if (!item.tween) {
            // Marked done and copied before the call, because a callback may append to this
            // sequence and move items_, leaving item dangling.
            item.done = true;
            auto cb = item.callback;
            if (cb) cb();
            continue;
        }
        std::shared_ptr<Tween> tw = item.tween;
        if (tw->killed_) {
            item.done = true;
            continue;
        }
        if (tw->TargetLost()) {
            tw->killed_ = true;
            item.done = true;
            continue;
        }
        // One step can pass several items: at t = 0.75, a 0.5 tween from 0 gets 0.5 and finishes,
        // and the next one, starting at 0.5, gets 0.25.
        float local = std::min(tw->duration_, t - item.start);
        tw->elapsed_ = local;
        tw->GoTo(local);
        if (!tw->killed_ && local >= tw->duration_) {
            item.done = true;
            tw->Finish();
        }
    }
}

std::shared_ptr<Sequence> Tweens::Sequence() {
    // Qualified because the member function's name hides the class. An empty sequence has duration
    // 0 and finishes on its first step, so items must be appended before that.
    auto s = std::make_shared<engine::Sequence>();
    TweenManager::Get().Add(s);
    return s;
}

int Tweens::activeCount() {
    return TweenManager::Get().ActiveCount();
}

void Tweens::KillAll(bool complete) {
    TweenManager::Get().KillAll(complete);
}

}  // namespace engine
