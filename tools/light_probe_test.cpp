/*
 * Captures the position once in Start; Update then interpolates a single probe there per frame and
 * repeats only the evaluation, so a larger Times raises the evaluation and allocation load but not
 * the interpolation load.
 */
#include "tools/light_probe_test.h"

#include <memory>
#include <string>

#include "engine/log/log.h"

namespace QM::Test {

void LightProbeTest::Start() {
    pos = transform()->position();
    ProbeCellCount = engine::LightProbes::cellCount();
    ProbeCount = engine::LightProbes::count();
    engine::Log::Info(" LightProbes 个数: " + std::to_string(ProbeCount) + " LightProbes 空间数: " +
                      std::to_string(ProbeCellCount));
    engine::Log::Info("每帧采样次数为：" + std::to_string(Times));
}

void LightProbeTest::Update() {
    engine::LightProbes::GetInterpolatedProbe(pos, Sh2);
    // Reset so that the count covers one frame: Times 3 gives 18, zero or less gives 0.
    evaluations_ = 0;
    for (int i = 0; i < Times; ++i) {
        // A fresh array per sample: its cost is part of the load being measured.
        auto colours = std::make_unique<engine::Color[]>(directoins.size());
        Sh2.Evaluate(directoins, std::span<engine::Color>(colours.get(), directoins.size()));
        evaluations_ += static_cast<int>(directoins.size());
    }
}

}  // namespace QM::Test
