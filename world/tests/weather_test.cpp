/*
 * Checks the switching between snow, rain and normal weather, and the weather records with their
 * id list. The controller cases issue a request, step frames and read the result from the
 * _WeatherInfo global and three shader keywords. Snow and melt each write that global for sixty
 * frames, and a melt changes the keywords one frame later, so the frame counts are exact. The
 * record cases work on the components directly and need no frames.
 */
#include "world/weather.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/render/shader.h"
#include "testing/engine_test.h"

namespace {

using engine::Shader;
using engine::Vector4;
using QM::Weather;
using QM::WeatherController;

class WeatherControllerTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        controller = engine::GameObject::Create("weather")->AddComponent<WeatherController>();
    }
    static Vector4 Info() { return Shader::GetGlobalVector("_WeatherInfo"); }
    // Joins the enabled keywords in a fixed order, so comparing with a single name also proves
    // that the other two are off.
    static std::string Keywords() {
        std::string s;
        for (const char* k : {"IS_RAIN", "IS_SNOW", "IS_NORMAL"})
            if (Shader::IsKeywordEnabled(k)) s += s.empty() ? k : std::string(" ") + k;
        return s;
    }
    WeatherController* controller = nullptr;
};

struct SnowCase {
    const char* name;
    int asked;
    int level;
    float stopZ;  // where the visible build-up stops
    float stopY;
};

class SnowLevelTest : public WeatherControllerTest, public ::testing::WithParamInterface<SnowCase> {};

// Frames 59 and 60 are read separately to show that the value still grows on the last visible
// step. After that the shader global stays fixed while the controller's own snowInfo goes on
// growing, so the two must not be taken for the same value.
TEST_P(SnowLevelTest, BuildUpShowsSixtyFramesThenHolds) {
    const SnowCase& c = GetParam();
    controller->Snow(c.asked);
    EXPECT_EQ(controller->level(), c.level);
    EXPECT_EQ(Keywords(), "IS_SNOW");
    EXPECT_EQ(Shader::GetGlobalColor("_SnowColor"), engine::Color(1, 1, 1, 1));
    StepFrames(59);
    const Vector4 at59 = Info();
    StepFrames(1);
    const Vector4 at60 = Info();
    EXPECT_GT(at60.z, at59.z);
    EXPECT_NEAR(at60.z, c.stopZ, 1e-4f);
    EXPECT_NEAR(at60.y, c.stopY, 1e-4f);
    StepFrames(40);
    EXPECT_EQ(Info(), at60) << "the global keeps the 60th state while the snow lasts";
    EXPECT_GT(controller->snowInfo().z, at60.z) << "the state itself keeps growing";
    EXPECT_EQ(Info().x, 0.0f);
    EXPECT_EQ(Info().w, 0.0f);
}

// The requested level is clamped to the two rows of the table: 5 becomes 1 and -3 becomes 0, each
// with the stop values of that row.
INSTANTIATE_TEST_SUITE_P(Levels, SnowLevelTest,
                         ::testing::Values(SnowCase{"LevelZero", 0, 0, 0.74f, 0.3f},
                                           SnowCase{"LevelOne", 1, 1, 0.9f, 0.0f},
                                           SnowCase{"AboveTableIsLastRow", 5, 1, 0.9f, 0.0f},
                                           SnowCase{"NegativeIsRowZero", -3, 0, 0.74f, 0.3f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The melt starts from a half-finished build-up of 30 frames and still takes its full sixty, with
// z falling on each frame and not going below zero.
TEST_F(WeatherControllerTest, MeltWritesSixtyStatesAndTurnsNormalOnTheSixtyFirstFrame) {
    controller->Snow(1);
    StepFrames(30);
    controller->Normal();
    EXPECT_EQ(Keywords(), "IS_SNOW") << "keywords wait for the end of the melt";
    // An upper bound for the first comparison; the visible z of level 1 stops at 0.9.
    float last = 1.0f;
    for (int frame = 1; frame <= 60; ++frame) {
        StepFrames(1);
        ASSERT_LT(Info().z, last) << "frame " << frame;
        ASSERT_GE(Info().z, 0.0f) << "frame " << frame;
        last = Info().z;
        ASSERT_EQ(Keywords(), "IS_SNOW") << "frame " << frame;
    }
    EXPECT_NEAR(Info().y, 0.0f, 1e-4f);
    StepFrames(1);
    EXPECT_EQ(Keywords(), "IS_NORMAL");
    EXPECT_FALSE(controller->melting());
    EXPECT_EQ(Info().z, last) << "the 61st frame writes no state";
}

// Rain changes the keywords but does not cancel the melt. With 10 frames before it and 50 after,
// the melt has written its sixty states, and the next frame replaces the rain with normal.
TEST_F(WeatherControllerTest, RainDuringAMeltSwitchesAtOnceAndTheMeltStillEndsNormal) {
    controller->Normal();  // a melt with no snow before it still runs its full length
    StepFrames(10);
    controller->Rain();
    EXPECT_EQ(Keywords(), "IS_RAIN");
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_RainIntensity"), 0.473f);
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_Speed"), 3.5f);
    EXPECT_TRUE(controller->melting()) << "rain leaves the snow state alone";
    StepFrames(50);
    EXPECT_EQ(Keywords(), "IS_RAIN");
    StepFrames(1);
    EXPECT_EQ(Keywords(), "IS_NORMAL");
    const auto& calls = Shader::keywordCalls();
    // The range below starts three entries before the end, which would be invalid on a shorter
    // list.
    ASSERT_GE(calls.size(), 3u);
    // Both old keywords are switched off before the new one goes on, so no two are enabled
    // together at the switch.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"-IS_RAIN", "-IS_SNOW", "+IS_NORMAL"}));
}

class WeatherRecordTest : public qmtest::EngineTest {};

// The id is what tells records apart, so a copy must leave the target's 900104 in place while
// text, numbers and colours are taken over.
TEST_F(WeatherRecordTest, CopyParamKeepsTheIdAndTakesEverythingElse) {
    auto* go = engine::GameObject::Create("records");
    Weather& to = *go->AddComponent<Weather>();
    Weather& from = *go->AddComponent<Weather>();
    to.Xid = 900104;
    from.Xid = 6000;
    from.Description = "rain";
    from.FogDensity = 12.0f;
    from.FogColor3 = engine::Color(0.1f, 0.2f, 0.3f, 0.4f);
    from.MinVirtualLitIntensity = 0.5f;
    from.MainLightIntensity = 2.0f;
    to.CopyParam(from);
    EXPECT_EQ(to.Xid, 900104);
    EXPECT_EQ(to.Description, "rain");
    EXPECT_EQ(to.FogDensity, 12.0f);
    EXPECT_EQ(to.FogColor3, from.FogColor3);
    EXPECT_EQ(to.MinVirtualLitIntensity, 0.5f);
    EXPECT_EQ(to.MainLightIntensity, 2.0f);
}

TEST_F(WeatherRecordTest, FirstActivationResetsExtraLightAndAmbientGlobals) {
    Shader::SetGlobalVector("_ExLightPos", Vector4(1, 2, 3, 4));
    Shader::SetGlobalVector("_pointCloud4", Vector4(0.5f, 0, 0, 0));
    auto* go = engine::GameObject::Create("weather");
    // Made inactive before the component is added, so that SetActive(true) is the first activation
    // and the seeded values survive until then.
    go->SetActive(false);
    go->AddComponent<Weather>();
    EXPECT_EQ(Shader::GetGlobalVector("_ExLightPos"), Vector4(1, 2, 3, 4)) << "not before it is active";
    go->SetActive(true);
    EXPECT_EQ(Shader::GetGlobalVector("_ExLightPos"), Vector4::zero());
    EXPECT_EQ(Shader::GetGlobalVector("_ExLightColor"), Vector4::zero());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Shader::GetGlobalVector("_pointCloud" + std::to_string(i)), Vector4::one()) << i;
}

// Adding 3 twice stores it once, so a single removal is enough to be rid of it. Removing 7, which
// is not in the list, changes nothing.
TEST_F(WeatherRecordTest, IdsAreKeptOnceAndRemovedByFirstOccurrence) {
    QM::WeatherParam& p = *engine::GameObject::Create("SceneSettings")->AddComponent<QM::WeatherParam>();
    p.AddWeather(3);
    p.AddWeather(3);
    p.AddWeather(5);
    EXPECT_EQ(p.GetWeathers(), (std::vector<int>{3, 5}));
    p.RemoveWeather(3);
    p.RemoveWeather(7);
    EXPECT_EQ(p.GetWeathers(), (std::vector<int>{5}));
    p.ClearWeather();
    EXPECT_TRUE(p.GetWeathers().empty());
}

}  // namespace
