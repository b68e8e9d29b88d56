/*
 * Places two different light probes ten units apart and checks which one the component samples,
 * how many evaluations it makes per frame and what it logs at start. The object is then moved and
 * Times changed, to show which inputs are read once and which on every frame.
 */
#include "tools/light_probe_test.h"

#include <gtest/gtest.h>

#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace {

class LightProbeTestTest : public qmtest::EngineTest {};

TEST_F(LightProbeTestTest, SamplesTheStartSpotTimesOverEveryFrame) {
    qmtest::LogCapture log;
    engine::SphericalHarmonicsL2 warm, cold;
    warm.AddAmbientLight(engine::Color(1, 0.5f, 0, 1));
    cold.AddAmbientLight(engine::Color(0, 0.2f, 1, 1));
    engine::LightProbes::SetProbes({{engine::Vector3(0, 0, 0), warm}, {engine::Vector3(10, 0, 0), cold}});
    engine::LightProbes::SetCellCount(1);
    auto* go = engine::GameObject::Create("probe_load");
    auto* test = go->AddComponent<QM::Test::LightProbeTest>();
    StepFrames(1);
    EXPECT_EQ(test->ProbeCount, 2);
    EXPECT_EQ(test->ProbeCellCount, 1);
    const std::vector<std::string> want = {" LightProbes 个数: 2 LightProbes 空间数: 1", "每帧采样次数为：1"};
    EXPECT_EQ(log.Messages(), want);
    // Each round makes six evaluations, so Times = 1 gives 6 and Times = 3 below gives 18.
    EXPECT_EQ(test->evaluationsLastFrame(), 6);
    EXPECT_EQ(test->lastProbe(), warm);

    // The object now stands on the cold probe; a component that followed it would return cold.
    go->transform()->SetPosition({10, 0, 0});
    test->Times = 3;
    StepFrames(1);
    EXPECT_EQ(test->lastProbe(), warm) << "sampled where the object stood at start";
    EXPECT_EQ(test->evaluationsLastFrame(), 18);
    test->Times = 0;
    StepFrames(1);
    EXPECT_EQ(test->evaluationsLastFrame(), 0) << "the interpolation alone";
    EXPECT_EQ(log.Messages().size(), 2u) << "the start log shows the value at start only";
}

}  // namespace
