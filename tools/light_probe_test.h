#pragma once
// Light-probe sampling load: every frame it interpolates the scene's baked light probes at the
// spot where its object stood at start and evaluates the result in six directions, Times times
// over, throwing the colours away. The start log tells the probe and cell counts and the samples
// per frame. Main thread only.

#include <array>

#include "engine/core/core.h"
#include "engine/render/light_probes.h"

namespace QM::Test {

class LightProbeTest final : public engine::Component {
  public:
    int ProbeCount = 0;
    int ProbeCellCount = 0;
    int Times = 1;  // samples per frame, read each frame

    void Start() override;
    void Update() override;

    // Direction evaluations of the last frame (6 per sample), for checks of the load.
    int evaluationsLastFrame() const { return evaluations_; }
    const engine::SphericalHarmonicsL2& lastProbe() const { return Sh2; }

  private:
    engine::Vector3 pos{};
    engine::SphericalHarmonicsL2 Sh2;
    std::array<engine::Vector3, 6> directoins{engine::Vector3(0, 0, -1), engine::Vector3(0, 0, 1),
                                              engine::Vector3(1, 0, 0),  engine::Vector3(-1, 0, 0),
                                              engine::Vector3(-1, 0, 0), engine::Vector3(1, 0, 0)};
    int evaluations_ = 0;
};

}  // namespace QM::Test
