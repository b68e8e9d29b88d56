/*
 * Runs the list tests and the single-model test end to end in a stepped application and judges
 * them by what they leave behind: report text on disk, log lines, scene objects and their own
 * removal. The fixture packs three small templates and builds the scene; a test adds a tool to the
 * tester object, fills in its list and limits, calls Start_Posi and steps frames until the tool's
 * reference goes empty. Settings have to be in place before Start_Posi, except where a test
 * changes them mid-run on purpose. The instance counters are static and outlive a test, so
 * expectations are relative to the value read at its start.
 */
#include "tools/model_effect_check.h"

#include <limits>

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "tools/tests/tool_fixture.h"

namespace {

using QM::AppointCheck;
using QM::ModelCheck;
using QM::ModelEffectCheck;
using qmtest::ExpectNear;

class LoadTestTest : public qmtest::ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        WriteSource("Assets/Res/Models/cube.prefab", R"({"name":"cube"})");
        WriteSource("Assets/Res/Models/tree.prefab", R"({"name":"tree","rotation":[0,90,0]})");
        WriteSource("Assets/Res/Effects/glow.prefab",
                    R"({"name":"glow","components":[{"type":"Engine.ParticleSystem"}]})");
        // The templates are loaded from the packed store, so their sources have to be written
        // before this call.
        PackAndLaunch();
        MakeCamera();
        tester = engine::GameObject::Create("tester");
        // AppointCheck measures its area from this z of 20, which puts the near edge at 15; the
        // list tests measure from the camera instead.
        tester->transform()->SetPosition({0, 0, 20});
        // A child of the tester, so that it can still be looked up through the parent's transform
        // once a run has made it inactive.
        auto* model = engine::GameObject::Create("model");
        model->transform()->SetParent(tester->transform());
        engine::GameObject::Create("npc");
        engine::GameObject::Create("monster");
    }
    std::string Report(const std::string& name) const {
        return root.Read("persistent/TestData/ModelEffectCheck/" + name);
    }
    template <class T>
    T* Add() {
        // Works for a component type with an FTime member. A wait of 0.25 s is 16 frames at the 64
        // frames a second used here, and is exact in binary, so step times do not drift.
        auto* t = tester->AddComponent<T>();
        t->FTime = 0.25f;
        return t;
    }
    // Not owned here: the world holds the object, and one test destroys it before the fixture
    // ends.
    engine::GameObject* tester = nullptr;
};

TEST_F(LoadTestTest, ModelCheckReportHoldsLimitFirstSampleAndOneCountPerLoadedTemplate) {
    // The counter is shared by all runs in the process, so the value left by earlier tests is the
    // base for the sums below.
    const int before = ModelCheck::test_number;
    engine::Ref<ModelCheck> check = Add<ModelCheck>();
    check->AddList("Assets/Res/Models/cube.prefab", 1);
    // Placed between two good entries to show that a template that cannot be loaded is passed
    // over: it gets no report entry and no log line, and the tree after it is still measured.
    check->AddList("Assets/Res/Models/missing.prefab", 2);
    check->AddList("Assets/Res/Models/tree.prefab", 3);
    check->Start_Posi();
    RunUntil([&] { return !check; });
    // RunUntil also returns when its frame limit is used up, so the end of the run has to be
    // asserted before the results mean anything.
    ASSERT_FALSE(check) << "the component removes itself";
    // The cube's load lowers the sample to 32 one step after the tenth instance: three steps
    // of 5 placed; the tree never lowers it and stops at NumLimit.
    EXPECT_EQ(Report("Models_ANDROID.txt"),
              "25 64 Assets/Res/Models/cube.prefab 15 Assets/Res/Models/tree.prefab 20 ");
    EXPECT_EQ(ModelCheck::test_number, before + 2) << "the missing template does not count";
    auto lines = ToolLines();
    const std::string folder = root.str() + "/persistent/TestData/ModelEffectCheck/";
    const std::vector<std::string> want = {"文件夹路径：" + folder, "测试开始", "Assets/Res/Models/cube.prefab",
                                           "Assets/Res/Models/tree.prefab",
                                           "测试完成,测试模型个数为：" + std::to_string(before + 2)};
    EXPECT_EQ(lines, want);
    EXPECT_EQ(CountNamed("cube") + CountNamed("tree"), 0);
    EXPECT_FALSE(engine::GameObject::Find("npc")) << "characters stay hidden";
    // Found through its parent and inactive, which shows that the model was hidden and not
    // destroyed.
    EXPECT_FALSE(tester->transform()->Find("model")->gameObject()->activeSelf());
    EXPECT_TRUE(follow->IsFollowImmidiate());
    ExpectNear(engine::GameObject::Find("MainCamera")->transform()->forward(), {0, 0, -1});

    // A second run in the same application counts on from the first.
    engine::Ref<ModelCheck> again = Add<ModelCheck>();
    again->AddList("Assets/Res/Models/tree.prefab", 1);
    again->Start_Posi();
    RunUntil([&] { return !again; });
    EXPECT_EQ(ToolLines().back(), "测试完成,测试模型个数为：" + std::to_string(before + 3));
}

TEST_F(LoadTestTest, EffectCheckEmptyListWritesTwoTokensAndSetsTestBool) {
    const int before = ModelEffectCheck::test_number;
    bool sawDone = false;
    engine::Ref<ModelEffectCheck> check = Add<ModelEffectCheck>();
    check->Start_Posi();
    // The flag is up between the run's last step and the removal at the frame's end.
    engine::Loop::AddHook(engine::FramePhase::AfterLateUpdate, [&] { sawDone |= check && check->TestBool; });
    RunUntil([&] { return !check; });
    EXPECT_TRUE(sawDone);
    EXPECT_EQ(Report("Effects_ANDROID.txt"), "25 64 ");
    // An empty list still goes through the normal end of a run, and the count stays as it was.
    EXPECT_EQ(ToolLines().back(), "测试完成,测试特效个数为：" + std::to_string(before));
}

// A report folder that already holds files of the user's keeps them; only the run's own report
// is written over.
TEST_F(LoadTestTest, AnExistingReportFolderKeepsEverythingButTheRunsReport) {
    root.Write("persistent/TestData/ModelEffectCheck/notes.txt", "my notes");
    root.Write("persistent/TestData/ModelEffectCheck/Effects_ANDROID.txt", "an older run");
    engine::Ref<ModelEffectCheck> check = Add<ModelEffectCheck>();
    check->Start_Posi();
    RunUntil([&] { return !check; });
    EXPECT_EQ(Report("notes.txt"), "my notes");
    EXPECT_EQ(Report("Effects_ANDROID.txt"), "25 64 ");
    // One file for the notes and one for the report: the run neither removed a file nor added
    // another beside its own.
    EXPECT_EQ(qmtest::TreeSnapshot(root.path() / "persistent/TestData/ModelEffectCheck").size(), 2u);
}

TEST_F(LoadTestTest, EffectCheckPlacesInTheWedgeWithASilentParticleSystem) {
    // No template here bears this name, so the counts below are set by the limit alone.
    heavyName = "none";
    engine::Ref<ModelEffectCheck> check = Add<ModelEffectCheck>();
    check->NumLimit = 7;  // checked only before a step: two steps of 5 give 10
    check->AddList("Assets/Res/Models/tree.prefab", 1);
    check->AddList("Assets/Res/Effects/glow.prefab", 1);
    check->Start_Posi();
    int maxTrees = 0;
    RunUntil([&] {
        // The placing is checked inside the condition, after each frame, because the instances are
        // gone once the run has ended.
        for (auto* go : engine::World::AllObjects()) {
            // The world's list can still hold destroyed objects, so alive() is asked before the
            // name.
            if (!go->alive() || go->name() != "tree") continue;
            // Camera at z 10: the near edge lies Distance (15) before it, the wedge 30 deep.
            const auto p = go->transform()->position();
            // Depth into the wedge, whose half width is 5 at the near edge and grows by 1 per
            // unit. A tree at z -15 has d = 10 and may lie up to 15 to either side.
            const float d = -5 - p.z;
            EXPECT_GE(p.z, -35.0f);
            EXPECT_LE(p.z, -5.0f);
            EXPECT_LE(std::abs(p.x), d + 5 + 1e-4f);
            EXPECT_GE(p.y, 2.0f);
            EXPECT_LE(p.y, 3.0f);
            // The template's own rotation has to survive the placing.
            ExpectNear(go->transform()->eulerAngles(), {0, 90, 0}, 1e-3f);
            // The tree template has no components, so this particle system was added by the run,
            // with emission and shape switched off.
            auto* ps = go->GetComponent<engine::ParticleSystem>();
            EXPECT_TRUE(ps && !ps->emission.enabled && !ps->shape.enabled);
        }
        for (auto* go : engine::World::AllObjects())
            if (go->alive() && go->name() == "glow") {
                auto* ps = go->GetComponent<engine::ParticleSystem>();
                EXPECT_TRUE(ps && ps->emission.enabled) << "a template's own system is kept";
            }
        // The trees are removed before the glow instances are measured, so the highest count seen
        // is kept rather than the last one.
        maxTrees = std::max(maxTrees, CountNamed("tree"));
        return !check;
    });
    EXPECT_EQ(maxTrees, 10);
    EXPECT_EQ(Report("Effects_ANDROID.txt"),
              "25 64 Assets/Res/Models/tree.prefab 10 Assets/Res/Effects/glow.prefab 10 ");
}

TEST_F(LoadTestTest, ReportIsOnDiskAsFarAsWrittenWhileTheRunGoesOn) {
    engine::Ref<ModelCheck> check = Add<ModelCheck>();
    check->AddList("Assets/Res/Models/tree.prefab", 1);
    check->Start_Posi();
    // The first step of five is enough to stop mid-template: the path is written before placing
    // starts and the count after it ends, so the report has a path without a number.
    RunUntil([&] { return CountNamed("tree") >= 5; });
    ASSERT_TRUE(check);
    EXPECT_EQ(Report("Models_ANDROID.txt"), "25 64 Assets/Res/Models/tree.prefab ");
    // Destroying the owner ends the run without its closing work. The text already written stays,
    // and no count is added for the unfinished template.
    engine::Object::DestroyImmediate(tester);  // stopped from outside
    EXPECT_EQ(Report("Models_ANDROID.txt"), "25 64 Assets/Res/Models/tree.prefab ");
}

TEST_F(LoadTestTest, FewerThanOneInstancePerStepIsRefused) {
    engine::Ref<ModelCheck> check = Add<ModelCheck>();
    // Zero instances per step would never bring the count nearer to the limit. The value is
    // refused at Start_Posi with an error, before the start line is logged.
    check->EveryNumber = 0;
    check->AddList("Assets/Res/Models/tree.prefab", 1);
    check->Start_Posi();
    engine::Ref<AppointCheck> appoint = Add<AppointCheck>();
    appoint->EvNum = -1;
    appoint->s = "tree.prefab";
    appoint->Start_Posi();
    // The condition is never true, so all 600 frames pass, over nine seconds at 64 a second, in
    // which a run wrongly started would show itself.
    RunUntil([] { return false; }, 600);
    EXPECT_TRUE(check && appoint) << "nothing ran, nothing removed itself";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ModelCheck: EveryNumber is 0"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "AppointCheck: EvNum is -1"));
    EXPECT_FALSE(log.Contains("测试开始"));
}

TEST_F(LoadTestTest, AWaitThatIsNotFiniteIsRefused) {
    engine::Ref<ModelCheck> check = Add<ModelCheck>();
    // NaN compares false with every number, so a plain range test can let it through, and an
    // infinite wait would never elapse. Both have to be refused by name.
    check->FTime = std::numeric_limits<float>::quiet_NaN();
    check->AddList("Assets/Res/Models/tree.prefab", 1);
    check->Start_Posi();
    engine::Ref<AppointCheck> appoint = Add<AppointCheck>();
    appoint->FTime = std::numeric_limits<float>::infinity();
    appoint->s = "tree.prefab";
    appoint->Start_Posi();
    RunUntil([] { return false; }, 600);
    EXPECT_TRUE(check && appoint) << "nothing ran, nothing removed itself";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ModelCheck: FTime is nan"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "AppointCheck: FTime is inf"));
    EXPECT_FALSE(log.Contains("测试开始"));
}

// Scripts may change the live settings while a run places instances: settings under which a step
// can never end the placing end it instead, and the run finishes with what it placed.
struct MidRunCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* name;
    // A plain function pointer: the lambdas in the table cannot capture anything and get the
    // running component as their argument.
    void (*change)(ModelCheck&);
    const char* logged;
};

class LoadTestMidRun : public LoadTestTest, public ::testing::WithParamInterface<MidRunCase> {};

TEST_P(LoadTestMidRun, SettingsThatNeverEndAStepEndThePlacing) {
    engine::Ref<ModelCheck> check = Add<ModelCheck>();
    check->AddList("Assets/Res/Models/tree.prefab", 1);
    // The same template is listed twice, to show that the bad setting also ends the second entry,
    // which starts after the change.
    check->AddList("Assets/Res/Models/tree.prefab", 2);
    check->Start_Posi();
    RunUntil([&] { return CountNamed("tree") >= 5; });
    // Exactly one step has run when the setting is changed, which fixes the first count in the
    // report at 5.
    ASSERT_EQ(CountNamed("tree"), 5);
    GetParam().change(*check);
    RunUntil([&] { return !check; });
    ASSERT_FALSE(check) << "the run ended and removed itself";
    // The first entry keeps the five trees it had. The setting is still bad when the second
    // begins, so that one ends with 0 and the run can finish.
    EXPECT_EQ(Report("Models_ANDROID.txt"),
              "25 64 Assets/Res/Models/tree.prefab 5 Assets/Res/Models/tree.prefab 0 ");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, GetParam().logged));
    EXPECT_EQ(CountNamed("tree"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadTestMidRun,
    ::testing::Values(MidRunCase{"NoInstancesPerStep", [](ModelCheck& c) { c.EveryNumber = 0; },
                                 "ModelCheck: 0 instances per step"},
                      MidRunCase{"NegativeInstancesPerStep", [](ModelCheck& c) { c.EveryNumber = -3; },
                                 "ModelCheck: -3 instances per step"},
                      MidRunCase{"NaNWait", [](ModelCheck& c) { c.FTime = std::numeric_limits<float>::quiet_NaN(); },
                                 "nan s between steps"},
                      MidRunCase{"EndlessWait", [](ModelCheck& c) { c.FTime = std::numeric_limits<float>::infinity(); },
                                 "inf s between steps"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTestTest, AppointCheckMeasuresOneModelFromItsOwnPlace) {
    engine::Ref<AppointCheck> check = Add<AppointCheck>();
    check->s = "cube.prefab";
    // With steps of 5, ten instances are still below 12 and allow one more step, so up to 15 can
    // be placed.
    check->numLimit = 12;
    check->Start_Posi();
    RunUntil([&] {
        for (auto* go : engine::World::AllObjects())
            if (go->alive() && go->name() == "cube") {
                // Own object at z 20: the near edge lies 5 before it.
                EXPECT_LE(go->transform()->position().z, 15.0f);
                // The area is 30 deep, so its far edge lies at 15 - 30 = -15.
                EXPECT_GE(go->transform()->position().z, -15.0f);
            }
        return !check;
    });
    EXPECT_EQ(Report("AppointCheck_ANDROID.txt"), "25 64 Assets/Res/Models/cube.prefab 15 ");
    auto lines = ToolLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "cube : 15");
    EXPECT_EQ(lines.back(), "测试完成");
    // Unlike the list tests, this one tilts the camera down, by 2 units over a distance of 90. The
    // vector is normalized because forward has length 1.
    ExpectNear(engine::GameObject::Find("MainCamera")->transform()->forward(),
               (engine::Vector3(0, -2, -90)).normalized());
}

TEST_F(LoadTestTest, AppointCheckWithAMissingModelLogsItAndEnds) {
    engine::Ref<AppointCheck> check = Add<AppointCheck>();
    // With a single model there is nothing to go on to: the missing path is logged, the report
    // keeps its two leading tokens, and the run still ends with its finish line.
    check->s = "nothing.prefab";
    check->Start_Posi();
    RunUntil([&] { return !check; });
    EXPECT_EQ(Report("AppointCheck_ANDROID.txt"), "25 64 ");
    auto lines = ToolLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "error:文件路径不存在Assets/Res/Models/nothing.prefab");
    EXPECT_EQ(lines.back(), "测试完成");
}

TEST_F(LoadTestTest, WithoutAMainCameraTheListTestWaitsAndAppointCheckStops) {
    engine::Object::DestroyImmediate(engine::GameObject::Find("MainCamera"));
    engine::Ref<AppointCheck> appoint = Add<AppointCheck>();
    appoint->s = "cube.prefab";
    appoint->Start_Posi();
    engine::Ref<ModelCheck> check = Add<ModelCheck>();
    check->Start_Posi();
    // A hundred frames without a camera: the list test is still there and has not opened its
    // report.
    RunUntil([] { return false; }, 100);
    EXPECT_TRUE(check);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "persistent/TestData/ModelEffectCheck/AppointCheck_ANDROID.txt"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "persistent/TestData/ModelEffectCheck/Models_ANDROID.txt"));
    MakeCamera();
    // The waiting run goes on by itself once the camera exists; Start_Posi is not called again.
    RunUntil([&] { return !check; });
    EXPECT_EQ(Report("Models_ANDROID.txt"), "25 64 ");
}

}  // namespace
