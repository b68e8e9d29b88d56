#pragma once
// The tweening library's component add-on as the stand-in gives it: an animation component that
// moves its object's local position to a target over a duration when played (on start when
// auto-play is set), and the add-on's base of such components. Main thread only; the tween is
// killed with the component.

#include <memory>

#include "engine/core/component.h"
#include "engine/math/vector3.h"
#include "engine/tween/tween.h"

namespace engine {

class TweenAnimationComponentBase : public Component {};

// The class of the library's shortcut functions (DOLocalMove, DOScale, ...) as scripts reach
// them: a name, no objects.
struct TweenShortcuts {};

class TweenAnimation : public TweenAnimationComponentBase {
  public:
    float duration = 1.0f;
    Vector3 endValue;
    Ease easeType = Ease::OutQuad;
    bool autoPlay = true;

    // Starts the move from where the object is now (a running one is killed first).
    void DOPlay();
    void DOKill();
    bool isPlaying() const { return tween_ && tween_->IsPlaying(); }
    const std::shared_ptr<Tweener>& tween() const { return tween_; }

    void Start() override;
    void OnDestroy() override;

  private:
    std::shared_ptr<Tweener> tween_;
};

// Registers the animation component ("TweenAnimation") with its serialized fields. Idempotent.
void RegisterTweenComponents();

}  // namespace engine
