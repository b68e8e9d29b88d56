#pragma once
// What the scene utilities use of the main input controller: its scene-tap event (screen pixels),
// and the name of the touch-input canvas that carries it. Kept apart from the controller so that
// the world's scene utilities depend on this small interface only.

#include <cstdint>
#include <functional>

#include "engine/math/math.h"

namespace QM {

// The object that carries the input controller on the touch-input canvas.
inline constexpr const char* kTouchInputCanvasName = "TouchInputCanvas";

class SceneTapSource {
  public:
    using TapHandler = std::function<void(engine::Vector2)>;
    using TapListenerId = std::uint64_t;
    virtual ~SceneTapSource() = default;
    virtual TapListenerId AddSceneTapListener(TapHandler handler) = 0;
    virtual void RemoveSceneTapListener(TapListenerId id) = 0;
};

}  // namespace QM
