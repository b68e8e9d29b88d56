/*
 * Sweeps a folder of effect templates with the particle counter and checks which effects it
 * reports, in what order and after how many frames. Test effects carry an emitter component that
 * sets up the particle system when it wakes and then raises the live count frame by frame, so
 * peaks are known in advance. The component type has to be registered before templates are loaded,
 * and the working directory has to be the source tree while the sweep lists its files.
 */
#include "tools/prefab_play.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/template.h"
#include "engine/render/particle_renderer.h"
#include "tools/tests/tool_fixture.h"

namespace {

// Drives the root particle system of an effect template: its emission switch, a renderer
// without trail material, and a live count that grows by one a frame up to its peak.
class TestEmitter final : public engine::Component {
  public:
    int peak = 0;
    bool emission = true;
    bool renderer = false;
    void Awake() override {
        // Runs after the template's fields have been filled in, so the switches hold the values
        // from the JSON text and not the defaults.
        if (auto* ps = GetComponent<engine::ParticleSystem>()) ps->emission.enabled = emission;
        if (renderer) gameObject()->AddComponent<engine::ParticleSystemRenderer>();
    }
    void Update() override {
        // The count grows only while the system plays, so a peak is reached only if the sweep lets
        // the effect run. A peak of 45 takes 45 frames.
        if (auto* ps = GetComponent<engine::ParticleSystem>(); ps && ps->isPlaying())
            ps->particleCount = std::min(peak, ps->particleCount + 1);
    }
};

// Builds the template text. Each effect made here is named fx, so one count by name at the end
// finds an instance left over from any of them.
std::string Effect(int peak, bool emission = true, bool renderer = false) {
    return R"({"name":"fx","components":[{"type":"Engine.ParticleSystem"},{"type":"Test.Emitter","fields":{"peak":)" +
           std::to_string(peak) + R"(,"emission":)" + (emission ? "true" : "false") + R"(,"renderer":)" +
           (renderer ? "true" : "false") + "}}]}";
}

class PrefabPlayTest : public qmtest::ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        // The field names have to match the keys written by Effect.
        engine::RegisterComponent<TestEmitter>("Test.Emitter")
            .Field("peak", &TestEmitter::peak)
            .Field("emission", &TestEmitter::emission)
            .Field("renderer", &TestEmitter::renderer);
        // The working directory belongs to the whole process, so it is saved here and put back in
        // TearDown for the tests that follow.
        oldCwd = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(oldCwd);
        ToolTest::TearDown();
    }
    // The sweep lists its folder relative to the working directory: the source tree here.
    void Launch() {
        PackAndLaunch();
        std::filesystem::current_path(root.path() / "src");
    }
    // Steps at 30 frames a second and returns the number, from 1, of the frame after which the
    // line is in the log, or -1 when the limit runs out. The log is cumulative: a line logged
    // earlier gives 1.
    int LineFrame(const std::string& line, int limit) {
        for (int f = 1; f <= limit; ++f) {
            engine::Loop::Step(1.0 / 30);
            if (log.Contains(line)) return f;
        }
        return -1;
    }
    std::filesystem::path oldCwd;
};

TEST_F(PrefabPlayTest, ReportsPeaksFromFortyFiveAndEmptyTrailsEachWatchedFiveHundredFrames) {
    // 45 is the lowest peak that is reported and 44 the highest that is not; b44 appears only for
    // its renderer without a material.
    WriteSource("Assets/Res/Effects/a45.prefab", Effect(45));
    WriteSource("Assets/Res/Effects/b44.prefab", Effect(44, true, true));
    // This effect and the next two are skipped without being watched: one has emission off, one
    // carries an aiming controller and one has no particle system. The peak of 90 would be
    // reported if c_off were played.
    WriteSource("Assets/Res/Effects/c_off.prefab", Effect(90, false));
    WriteSource("Assets/Res/Effects/d_aim.prefab",
                R"({"name":"aim","components":[{"type":"Engine.ParticleSystem"},{"type":"QM.PlayFightJoystickController"}]})");
    WriteSource("Assets/Res/Effects/sub/e_plain.prefab", R"({"name":"plain"})");
    WriteSource("Assets/Res/Effects/notes.txt", "not an effect");
    Launch();
    MakeCamera();
    engine::GameObject::Create("test");
    engine::GameObject::Create("sweeper")->AddComponent<QM::PrefabPlay>();

    const int end = LineFrame("粒子数量检测结束", 3000);
    // Start line in frame 1; the two effects that play take 500 frames each, the skipped ones none.
    EXPECT_EQ(end, 1 + 2 * QM::PrefabPlay::kSamples);
    const std::vector<std::string> want = {"粒子数量检测开始", "Assets/Res/Effects/a45.prefab:45",
                                           "Assets/Res/Effects/b44.prefab:Renderer为开启状态，并且材质为空",
                                           "粒子数量检测结束"};
    EXPECT_EQ(ToolLines(), want);
    EXPECT_EQ(CountNamed("fx"), 0);
    EXPECT_TRUE(follow->IsFollowImmidiate());
    // The object named test is no longer found one frame after the end line.
    engine::Loop::Step(1.0 / 30);
    EXPECT_FALSE(engine::GameObject::Find("test"));
}

TEST_F(PrefabPlayTest, WaitsForTheCameraAndEndsAtOnceOnAnEmptyFolder) {
    // The folder exists but is empty, so nothing is watched and no frames are spent.
    std::filesystem::create_directories(root.path() / "src/Assets/Res/Effects");
    WriteSource("Assets/Res/readme.txt", "-");
    Launch();
    engine::GameObject::Create("sweeper")->AddComponent<QM::PrefabPlay>();
    EXPECT_EQ(LineFrame("粒子数量检测开始", 5), -1) << "no start line before the camera exists";
    MakeCamera();
    // One step is enough for both lines: with nothing to play, start and end fall in the same
    // frame.
    engine::Loop::Step(1.0 / 30);
    const std::vector<std::string> want = {"粒子数量检测开始", "粒子数量检测结束"};
    EXPECT_EQ(ToolLines(), want);
}

}  // namespace
