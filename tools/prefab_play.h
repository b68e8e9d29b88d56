#pragma once
// Effect sweep: plays every effect template under "Assets/Res/Effects" (on disk, relative to the
// working directory) one after the other in front of the camera, and logs the effects whose root
// particle system grows too many live particles and those whose particle renderer is on without
// a trail material. It starts by itself; its results are log lines only.
//
// Main thread only. One effect instance exists at a time; each is watched for exactly 500 frames.

#include <string>

#include "engine/core/core.h"

namespace QM {

class PrefabPlay final : public engine::Component {
  public:
    static constexpr int kSamples = 500;  // frames each effect is watched

    engine::Ref<engine::GameObject> mainCamera;
    engine::Vector3 center_orginal{0, 1, 0};
    float times = 10;  // what is left of the current effect's watch, 5 at its start
    int particles = 0;
    int particlesMax = 45;
    std::string path = "Assets/Res/Effects";

    void Start() override;
    // The sweep routine; it runs once per start and cannot be restarted.
    engine::Routine Count();
};

}  // namespace QM
