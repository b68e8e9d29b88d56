/*
 * Walks an object over a grid laid across the visible scene and checks the five reports, the
 * camera's heading in each pass and the state left behind. The fixture loads a scene, whose name
 * goes into the report file names, and gives the tests two building blocks: drawn boxes, which set
 * the extent of the grid, and colliders, which decide where a grid point counts. A walk starts
 * with Start_Posi, pauses for a second, makes five passes over the same points and then removes
 * its component.
 */
#include "tools/scene_test.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/render/lod_group.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "resources/resources_manager.h"
#include "tools/tests/tool_fixture.h"

namespace {

using engine::Vector3;

class SceneTestTest : public qmtest::ToolTest {
  protected:
    void SetUp() override {
        ToolTest::SetUp();
        WriteSource("Assets/Res/Scenes/Field.scene", R"({"objects":[{"name":"field_root"}]})");
        PackAndLaunch();
        auto ao = QM::ABTools::SceneResourcesManager::LoadSceneAsync("Assets/Res/Scenes/Field.scene",
                                                                     engine::LoadSceneMode::Single);
        // A failed assertion in SetUp keeps the test body from running, so no test goes on without
        // its scene.
        ASSERT_TRUE(ao);
        // Loading is asynchronous and moves on with the frames; ten are allowed before the name
        // check below fails.
        for (int i = 0; i < 10 && !ao->isDone(); ++i) StepFrames(1);
        ASSERT_EQ(engine::SceneManager::GetActiveScene().name, "field");
        camera = MakeCamera();

        player = engine::GameObject::Create("player");
        engine::GameObject::Create("model")->transform()->SetParent(player->transform());
        engine::GameObject::Create("npc");
    }
    // The mesh consists of just two opposite corners, which is enough to give it bounds from lo to
    // hi. The object stays at the origin, so these are world coordinates too.
    engine::GameObject* Drawn(const std::string& name, Vector3 lo, Vector3 hi, bool visible = true) {
        auto* go = engine::GameObject::Create(name);
        go->AddComponent<engine::MeshFilter>()->mesh = std::make_shared<engine::Mesh>(std::vector<Vector3>{lo, hi});
        go->AddComponent<engine::MeshRenderer>()->SetVisible(visible);
        return go;
    }
    // The walked surface is the top of the box, at centre.y + size.y / 2.
    void Ground(Vector3 centre, Vector3 size, int layer, bool trigger = false) {
        auto* go = engine::GameObject::Create("ground");
        go->SetLayer(layer);
        go->transform()->SetPosition(centre);
        auto* box = go->AddComponent<engine::BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
    }
    // Extent x -3.7 .. 13.2 (the lowest from a hidden renderer in a detail group), z -1.5 .. 1.2;
    // ground of layer 11 under x -3 and x 10 .. 12, other layers and a trigger elsewhere.
    void BuildField() {
        Drawn("floor", {10.7f, 0, -1.5f}, {13.2f, 2.5f, 1.2f});
        // Hidden, yet counted because it belongs to a detail group. The box named unseen is hidden
        // without one and must not stretch the extent to x 51.
        Drawn("far_hill", {-3.7f, 0, 0}, {-3.5f, 0.1f, 0.2f}, false)->AddComponent<engine::LODGroup>();
        Drawn("unseen", {50, 0, 0}, {51, 9, 1}, false);
        Drawn("Skybox", {100, 0, 0}, {101, 1, 1});
        // Objects below this parent are left out of the extent, as is the Skybox; otherwise the
        // grid would begin near x -100.
        auto* far = engine::GameObject::Create("yuanjing");
        Drawn("mountain", {-100, 0, 0}, {-99, 1, 1})->transform()->SetParent(far->transform());
        // Covers x 10 to 13 and z -2 to 2. The points at x 13 and z 1 have ground too but are not
        // in the reports, which shows that the upper ends of the grid are exclusive.
        Ground({11.5f, 0, 0}, {3, 1, 4}, 11);
        Ground({-3, -0.5f, 0}, {0.8f, 1, 4}, 11);
        // Lies under x -2 and -1, but on layer 0, so those points are not recorded; the trigger
        // below fails in the same way at x 5 and 6.
        Ground({-1.5f, 0, 0}, {2, 1, 4}, 0);
        Ground({5.5f, 0, 0}, {1, 1, 4}, 11, true);
    }
    std::string Report(const std::string& dir) const {
        return root.Read("persistent/TestData/SceneDotData/field_" + dir + ".txt");
    }
    engine::GameObject* camera = nullptr;
    engine::GameObject* player = nullptr;
};

TEST_F(SceneTestTest, FivePassesRecordEveryLayerElevenHitOfTheTruncatedGrid) {
    BuildField();
    auto* streaming = engine::GameObject::Create("world")->AddComponent<QM::BigWorldManager>();
    engine::Ref<QM::SceneTest> test = player->AddComponent<QM::SceneTest>();
    test->Start_Posi();
    EXPECT_FALSE(streaming->EnableBigWorld()) << "the scene's streaming is off while the object crosses it";
    EXPECT_FALSE(engine::GameObject::Find("npc"));
    // The camera's heading in the middle of each pass: four a quarter turn apart.
    std::vector<float> headings;
    bool immediate = false;
    int frame = 0;
    const int frames = RunUntil([&] {
        // After the pause of 64 frames each pass takes 8, so this picks frames 68, 76, 84 and 92.
        // The size test leaves out the fifth pass, which looks down.
        if (frame >= 64 && (frame - 64) % 8 == 4 && headings.size() < 4) {
            headings.push_back(camera->transform()->eulerAngles().y);
            immediate |= follow->IsFollowImmidiate();
        }
        ++frame;
        return !test;
    });
    EXPECT_TRUE(immediate) << "immediate follow while the first passes walk";
    // 1 s at 64 frames a second, then one frame per hit: 8 points in each of five passes.
    EXPECT_EQ(frames, 64 + 5 * 8 + 1);
    // Each point is written as x, y, z and frame rate. The extent is cut towards zero, so -3.7
    // starts the grid at -3 and -1.5 at -1. The ground at x 10 to 12 is 0.5 high and is written as
    // 0.
    const std::string want = "-3 0 -1 64 -3 0 0 64 10 0 -1 64 10 0 0 64 11 0 -1 64 11 0 0 64 12 0 -1 64 12 0 0 64 ";
    for (const char* dir : {"forward", "left", "back", "right", "down"}) EXPECT_EQ(Report(dir), want) << dir;
    EXPECT_TRUE(streaming->EnableBigWorld());
    EXPECT_TRUE(engine::GameObject::Find("npc")) << "hidden objects are shown again";
    EXPECT_TRUE(player->transform()->Find("model")->gameObject()->activeSelf());
    ASSERT_EQ(headings.size(), 4u);
    for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(std::fmod(headings[k] - headings[0] + 720.0f, 360.0f), 90.0f * static_cast<float>(k), 0.01f) << k;
    EXPECT_FALSE(follow->IsFollowImmidiate()) << "the down pass leaves immediate follow off";
    // The camera stays where the down pass left it, 6 above the object and 5 behind it; the object
    // itself stays on the last point hit, at the true ground height of 0.5.
    qmtest::ExpectNear(camera->transform()->position(), Vector3(12, 6.5f, -5));
    EXPECT_EQ(camera->GetComponent<engine::Camera>()->farClipPlane, 30.0f);
    qmtest::ExpectNear(player->transform()->position(), Vector3(12, 0.5f, 0));
}

struct StepCase {
    const char* name;
    int speed;
    const char* report;
};
class SceneTestStep : public SceneTestTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SceneTestStep, StepSamplesEveryNthPoint) {
    BuildField();
    engine::Ref<QM::SceneTest> test = player->AddComponent<QM::SceneTest>();
    test->speed = GetParam().speed;
    test->Start_Posi();
    RunUntil([&] { return !test; }, 2000);
    ASSERT_FALSE(test);
    EXPECT_EQ(Report("forward"), GetParam().report);
}
INSTANTIATE_TEST_SUITE_P(
    Steps, SceneTestStep,
    ::testing::Values(StepCase{"Two", 2, "-3 0 -1 64 11 0 -1 64 "},
                      StepCase{"ZeroWalksAsOne", 0,
                               "-3 0 -1 64 -3 0 0 64 10 0 -1 64 10 0 0 64 11 0 -1 64 11 0 0 64 12 0 -1 64 12 0 0 64 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneTestTest, LargestStepWalksOnePointPerRowWithoutOverflow) {
    // Positive grid starts: the first step past them is beyond the int range.
    Drawn("floor", {10.7f, 0, 0.2f}, {13.2f, 2.5f, 1.2f});
    Ground({11.5f, 0, 0.5f}, {4, 1, 4}, 11);
    engine::Ref<QM::SceneTest> test = player->AddComponent<QM::SceneTest>();
    // The grid runs from x 10 to 13, and 10 + 2147483647 does not fit an int. The walk has to
    // notice the end without forming that sum, so one point is recorded.
    test->speed = std::numeric_limits<int>::max();
    test->Start_Posi();
    RunUntil([&] { return !test; }, 200);
    ASSERT_FALSE(test);
    EXPECT_EQ(Report("forward"), "10 0 0 64 ");
}

TEST_F(SceneTestTest, NoCountedRendererGivesFiveEmptyReports) {
    Drawn("Skybox", {1, 0, 0}, {5, 1, 5});
    // There is ground of the right layer under the origin, so the empty reports come from the
    // empty extent and not from missing ground.
    Ground({0, 0, 0}, {4, 1, 4}, 11);
    engine::Ref<QM::SceneTest> test = player->AddComponent<QM::SceneTest>();
    auto box = test->GetCurrentSceneBound();
    qmtest::ExpectNear(box.center, Vector3());
    qmtest::ExpectNear(box.size(), Vector3());
    test->Start_Posi();
    RunUntil([&] { return !test; });
    for (const char* dir : {"forward", "left", "back", "right", "down"}) {
        // Each report has to be created even with nothing to record, so its existence is tested
        // apart from its text.
        EXPECT_TRUE(std::filesystem::exists(root.path() / ("persistent/TestData/SceneDotData/field_" + std::string(dir) + ".txt")));
        EXPECT_EQ(Report(dir), "");
    }
    EXPECT_TRUE(log.Contains("文件夹创建成功"));
}

// A report folder that already holds files of the user's keeps them: only the five reports of
// the walk are written over.
TEST_F(SceneTestTest, AnExistingReportFolderKeepsEverythingButTheWalksReports) {
    const std::string folder = "persistent/TestData/SceneDotData/";
    root.Write(folder + "notes.txt", "my notes");
    // A report of another scene: it shares the folder and the direction but not the name, so it
    // has to survive.
    root.Write(folder + "town_forward.txt", "1 2 3 60 ");
    root.Write(folder + "field_forward.txt", "an older walk");
    Drawn("Skybox", {1, 0, 0}, {5, 1, 5});
    engine::Ref<QM::SceneTest> test = player->AddComponent<QM::SceneTest>();
    test->Start_Posi();
    RunUntil([&] { return !test; });
    EXPECT_EQ(root.Read(folder + "notes.txt"), "my notes");
    EXPECT_EQ(root.Read(folder + "town_forward.txt"), "1 2 3 60 ");
    EXPECT_EQ(Report("forward"), "") << "the walk's own report is written anew";
    // field_forward.txt was there before and is one of the five, so 5 + 2 makes 7. The folder
    // existed already, so no creation line is logged.
    EXPECT_EQ(qmtest::TreeSnapshot(root.path() / folder).size(), 7u) << "the five reports and the two files";
    EXPECT_FALSE(log.Contains("文件夹创建成功"));
}

TEST_F(SceneTestTest, WithoutAFollowCameraTheWalkStopsAfterItsPause) {
    BuildField();
    engine::Object::DestroyImmediate(camera);
    auto* streaming = engine::GameObject::Create("world")->AddComponent<QM::BigWorldManager>();
    engine::Ref<QM::SceneTest> test = player->AddComponent<QM::SceneTest>();
    test->Start_Posi();
    // 200 frames are well past the pause of 64, so the walk has had time to look for the camera
    // and give up.
    RunUntil([] { return false; }, 200);
    EXPECT_TRUE(test) << "the component stays";
    EXPECT_FALSE(engine::GameObject::Find("npc")) << "the hidden objects stay hidden";
    EXPECT_FALSE(std::filesystem::exists(root.path() / "persistent/TestData/SceneDotData/field_forward.txt"));
    EXPECT_TRUE(streaming->EnableBigWorld());
}

TEST(SafeFileNameTest, SeparatorsAndParentStepsAreTakenOut) {
    EXPECT_EQ(QM::SafeFileName("../../etc/passwd"), "etcpasswd");
    EXPECT_EQ(QM::SafeFileName("..\\town"), "town");
    // The first two of the three dots are taken out as a parent step and the slash as a separator,
    // which leaves one dot before the x.
    EXPECT_EQ(QM::SafeFileName(".../x"), ".x");
    EXPECT_EQ(QM::SafeFileName("field"), "field");
}

}  // namespace
