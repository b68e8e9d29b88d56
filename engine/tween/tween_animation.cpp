/*
 * Lets a component own one local-position tween, started by Start when autoPlay is set and killed
 * in OnDestroy.
 */
#include "engine/tween/tween_animation.h"

#include "engine/core/core.h"
#include "engine/core/template.h"

namespace engine {

void TweenAnimation::DOPlay() {
    // Without this, an earlier move would keep running beside the new one, with nothing here left
    // to kill it.
    DOKill();
    tween_ = DOLocalMove(transform(), endValue, duration);
    if (tween_) tween_->SetEase(easeType);
}

void TweenAnimation::DOKill() {
    if (tween_) tween_->Kill();
    tween_.reset();
}

void TweenAnimation::Start() {
    if (autoPlay) DOPlay();
}

void TweenAnimation::OnDestroy() {
    DOKill();
}

void RegisterTweenComponents() {
    // The static's initializer runs once, so repeated calls register nothing more.
    static const bool done = [] {
        RegisterComponent<TweenAnimation>("TweenAnimation")
            .Field("duration", &TweenAnimation::duration)
            .Field("endValue", &TweenAnimation::endValue)
            .Field("autoPlay", &TweenAnimation::autoPlay);
        return true;
    }();
    (void)done;
}

}  // namespace engine
