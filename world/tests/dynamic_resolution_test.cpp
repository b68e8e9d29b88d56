/*
 * Checks how a quality level becomes a render size and how that size reaches the cameras as a
 * render texture. The size tests ask the shared DynamicResolution instance directly, while the
 * others go through DynamicResolutionBehaviour, which builds the texture a frame after the level
 * is set. A listener on the shared instance logs each texture change, so tests can check both the
 * size and the order in which the event and the camera change happen.
 */
#include "world/dynamic_resolution.h"

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/core/game_object.h"
#include "engine/render/shader.h"
#include "testing/engine_test.h"
#include "world/image_effects.h"

namespace {

using QM::DynamicResolution;
using QM::DynamicResolutionBehaviour;

// A screen size, a level, and the render size expected from them.
struct SizeCase {
    const char* name;
    int screenW, screenH, level, w, h;
};

class DynamicResolutionSizeTest : public qmtest::EngineTest, public ::testing::WithParamInterface<SizeCase> {};

// The expected heights run from 480 at level 10 upwards in ten equal whole steps. For 1080 lines a
// step is (1080 - 480) / 10 = 60, so level 5 gives 480 + 5 * 60 = 780, and the width is 1920 * 780
// / 1080 = 1386.67, cut to 1386.
TEST_P(DynamicResolutionSizeTest, LevelGivesTheRenderSize) {
    const SizeCase& c = GetParam();
    engine::Screen::SetResolution(c.screenW, c.screenH);
    auto& r = DynamicResolution::Instance();
    r.SetLevel(c.level);  // 0 is refused: the first state's level 0 stays
    int w = 0, h = 0;
    r.GetLevelResolution(w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    // Level 0 reports a scale of exactly 1 even where the size was rounded down, as with 1929 to
    // 1920.
    EXPECT_FLOAT_EQ(r.nativeScale, c.level == 0 ? 1.0f : static_cast<float>(c.w) / static_cast<float>(c.screenW));
}

// For 1085 lines the step of 60.5 is cut to 60, which gives 1080 at level 0. A 400-line screen has
// a step of -8, so its heights grow as the level falls no further than 1: level 10 gives 480 and
// level 1 gives 480 - 72 = 408.
INSTANTIATE_TEST_SUITE_P(Sizes, DynamicResolutionSizeTest,
                         ::testing::Values(SizeCase{"Level10", 1920, 1080, 10, 853, 480},
                                           SizeCase{"Level5", 1920, 1080, 5, 1386, 780},
                                           SizeCase{"Level1", 1920, 1080, 1, 1813, 1020},
                                           SizeCase{"Level0", 1920, 1080, 0, 1920, 1080},
                                           SizeCase{"Level0RoundsTo480PlusTens", 1929, 1085, 0, 1920, 1080},
                                           SizeCase{"LowScreenLevel10Is480", 640, 400, 10, 768, 480},
                                           SizeCase{"LowScreenLevel1IsTaller", 640, 400, 1, 652, 408}),
                         [](const auto& info) { return std::string(info.param.name); });

// One camera handed to one behaviour, with two parallel logs: the texture size of each event and
// whether the camera still had a target at that moment.
class DynamicResolutionTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Screen::SetResolution(1920, 1080);
        auto* camGo = engine::GameObject::Create("cam");
        cam = camGo->AddComponent<engine::Camera>();
        auto* go = engine::GameObject::Create("dr");
        behaviour = go->AddComponent<DynamicResolutionBehaviour>();
        behaviour->cameraList = {cam.get()};
        DynamicResolution::Instance().onRenderTextureChangedEvent.Add(
            [this](const std::shared_ptr<engine::RenderTexture>& rt) {
                events.push_back(rt ? std::to_string(rt->width()) + "x" + std::to_string(rt->height()) : "none");
                // The reference is tested before use because the event can also arrive during
                // teardown, when the camera may already be gone.
                cameraHadTarget.push_back(cam && cam->targetTexture != nullptr);
            });
    }
    engine::Ref<engine::Camera> cam;  // read by the listener, also while the engine tears down
    DynamicResolutionBehaviour* behaviour = nullptr;
    std::vector<std::string> events;
    std::vector<bool> cameraHadTarget;
};

// Turning on is deferred and turning off is immediate. SetLevel(10) raises nothing until the next
// frame, while SetLevel(0) has released the texture and cleared the camera by the time it returns.
TEST_F(DynamicResolutionTest, ALevelBuildsTheTextureInTheNextFrameAndOffRestoresTheScreen) {
    behaviour->SetLevel(10);
    EXPECT_TRUE(events.empty());
    StepFrames(1);
    ASSERT_EQ(events, (std::vector<std::string>{"853x480"}));
    ASSERT_TRUE(cam->targetTexture);
    EXPECT_EQ(std::static_pointer_cast<engine::RenderTexture>(cam->targetTexture)->depth(), 24);
    EXPECT_EQ(cam->targetTexture->wrapMode, engine::TextureWrapMode::Clamp);
    StepFrames(2);  // no change: no rebuild
    EXPECT_EQ(events.size(), 1u);
    behaviour->SetLevel(5);
    StepFrames(1);
    EXPECT_EQ(events.back(), "1386x780");
    // A rebuild must give the old temporary texture back; two in use here would mean the 853x480
    // one was kept.
    EXPECT_EQ(engine::RenderTexture::temporariesInUse(), 1);

    behaviour->SetLevel(0);  // off: the event with no texture comes before the cameras go back
    EXPECT_EQ(events.back(), "none");
    EXPECT_TRUE(cameraHadTarget.back());
    EXPECT_EQ(cam->targetTexture, nullptr);
    EXPECT_EQ(engine::RenderTexture::temporariesInUse(), 0);
    EXPECT_FALSE(DynamicResolution::Instance().active);
    EXPECT_FLOAT_EQ(DynamicResolution::Instance().nativeScale, 1.0f);

    behaviour->SetLevel(11);  // on again at the previous level
    EXPECT_TRUE(behaviour->enabled());
    StepFrames(1);
    EXPECT_EQ(events.back(), "1386x780");
    // 11 is a request to resume and is not stored as a level, so the level reads 5 again.
    EXPECT_EQ(behaviour->Level(), 5);
}

// No frame is stepped, so the scaling applies as soon as the level is set, before a texture
// exists. The right edge at x 1920 becomes 853, left of the centre at 960, which makes the ray
// point to negative x.
TEST_F(DynamicResolutionTest, ScreenRaysScaleWhileOnAndBadIndexesGiveTheFixedRay) {
    cam->transform()->SetPosition({0, 0, 0});
    behaviour->SetLevel(10);
    engine::Ray ray;
    ASSERT_TRUE(behaviour->ScreenPointToWorldRay({1920, 540, 0}, 0, ray));
    // x 1920 scaled by 853/1920 lands left of the centre line of the 1920-wide camera.
    EXPECT_LT(ray.direction.x, 0);
    // The list holds one camera, so index 1 is out of range. The call returns false and still
    // overwrites the ray, replacing the earlier result with the origin and straight up.
    EXPECT_FALSE(behaviour->ScreenPointToWorldRay({0, 0, 0}, 1, ray));
    EXPECT_EQ(ray.origin, engine::Vector3(0, 0, 0));
    EXPECT_EQ(ray.direction, engine::Vector3(0, 1, 0));
}

TEST_F(DynamicResolutionTest, TheDistortionSwitchFollowsTheTexture) {
    engine::GameObject::Create("fx")->AddComponent<QM::FXDistortion>();
    // Gives the effect a frame to start before the level changes.
    StepFrames(1);
    behaviour->SetLevel(3);
    StepFrames(1);
    EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat("_IsFullPix"), 0.0f);
    // No frame follows, so the switch back to 1 must happen within the call that turns the texture
    // off.
    behaviour->SetLevel(0);
    EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat("_IsFullPix"), 1.0f);
}

}  // namespace
