#pragma once
// Hands a stored tween parameter set to the tweening library's own operation, unchanged. A
// plain class of static functions: nothing is kept and nothing runs per frame.

#include <memory>

#include "engine/tween/tween.h"

namespace QM {

class TweenParamsForwarder {
  public:
    static void SetAs(const std::shared_ptr<engine::Tween>& tween, const std::shared_ptr<engine::TweenParams>& p) {
        engine::SetAs(tween, p);
    }
    static void SetAs(const std::shared_ptr<engine::Sequence>& sequence,
                      const std::shared_ptr<engine::TweenParams>& p) {
        engine::SetAs(sequence, p);
    }
};

}  // namespace QM
