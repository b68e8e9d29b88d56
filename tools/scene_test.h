#pragma once
// Scene sampling test: walks a grid over the scene's visible extent, drops a ray straight down at
// every grid point, moves its own object onto the ground where the ray lands and records the
// ground point with the frame rate of that moment; once for each of five camera headings, one
// report file per heading under the writable data folder. Scripts add it to the object the
// follow camera tracks and call Start_Posi; it removes itself at the end.
//
// Main thread only. One frame per grid point that hits, none for a miss. While it walks, the
// scene's world streaming manager is switched off (the object crosses the whole scene), and its
// setting is put back afterwards.

#include <array>
#include <string>

#include "engine/core/core.h"
#include "engine/physics/physics.h"
#include "engine/scenes/scene_manager.h"
#include "world/big_world_manager.h"

namespace QM {

class SceneTest final : public engine::Component {
  public:
    int speed = 1;  // grid step in world units; below 1 is taken as 1

    void Start_Posi();
    // The scene's visible extent: the box around every counted mesh renderer's world bounds.
    engine::Bounds GetCurrentSceneBound() const;
    // A ray from orginal straight down, radius long, against layer 11 only, triggers ignored.
    bool HitGround(const engine::Vector3& orginal, engine::RaycastHit& hit, float radius) const;

    void OnDestroy() override;

  private:
    engine::Routine Posi();
    void RestoreWorldStreaming();

    int dir = 0;
    float y = 0;
    int fps = 0;
    int _layerMask = 2048;
    std::string path = "TestData/SceneDotData/";
    std::array<const char*, 5> Dir{"forward", "left", "back", "right", "down"};
    engine::Vector3 orginal{};
    engine::Scene myScene;
    engine::Ref<BigWorldManager> streaming_;
    bool streamingWas_ = true;
};

}  // namespace QM
