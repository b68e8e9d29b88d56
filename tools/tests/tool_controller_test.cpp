/*
 * Checks the resolution arithmetic by table, then drives a ToolController on a camera object
 * through whole frames and reads the results back from the engine's global screen, fog and quality
 * state. The second fixture builds on the first: it adds four drawn objects and a MipmapTool, then
 * steps one frame so that Start has run before a test body begins. Tests on the first fixture step
 * that frame themselves when they need it. Restored materials are compared by pointer, so an
 * object must get back the very material it had before.
 */
#include "tools/tool_controller.h"

#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/render/fog.h"
#include "engine/render/image_effects.h"
#include "engine/render/quality_settings.h"
#include "engine/render/renderer.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "tools/mipmap_tool.h"

namespace {

using QM::ResolutionStep;
using QM::ToolController;

// W and H are the expected size and are compared only when made is true; rows that expect false
// carry zeros as filler. The name becomes part of the test's name, so it must be unique and use
// only letters, digits or underscores.
struct StepCase {
    const char* name;
    int w, h, level;
    bool made;
    int W, H;
};
class ResolutionStepTable : public ::testing::TestWithParam<StepCase> {};
TEST_P(ResolutionStepTable, StepsFromTheCurrentHeight) {
    const auto& c = GetParam();
    int W = -1, H = -1;
    EXPECT_EQ(ResolutionStep(c.w, c.h, c.level, W, H), c.made);
    if (c.made) {
        EXPECT_EQ(H, c.H);
        EXPECT_EQ(W, c.W);
    }
}
// From 1080 one step is (1080 - 480) / 5 = 120, so the height becomes 960 and the width 1920 * 960
// / 1080 = 1706, truncated. Below 480 the step turns negative: (470 - 480) / 5 = -2, and the
// height rises to 472. Twelve steps from 1080 would give 1080 - 1440 = -360, so no size can be
// made.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolutionStepTable,
    ::testing::Values(StepCase{"OneFrom1080", 1920, 1080, 1, true, 1706, 960},
                      StepCase{"OneAgainFrom960", 1706, 960, 1, true, 1535, 864},
                      StepCase{"FiveReaches480", 1920, 1080, 5, true, 853, 480},
                      StepCase{"ZeroKeeps", 1920, 1080, 0, true, 1920, 1080},
                      StepCase{"At480Stays", 854, 480, 3, true, 854, 480},
                      StepCase{"Below480Rises", 940, 470, 1, true, 944, 472},
                      StepCase{"SevenGoesBelow480", 1920, 1080, 7, true, 426, 240},
                      StepCase{"TwelveLeavesNoHeight", 1920, 1080, 12, false, 0, 0},
                      StepCase{"ZeroHeightIsNoScreen", 1920, 0, 1, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class ToolControllerTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::Screen::SetResolution(1920, 1080);
        camera = engine::GameObject::Create("MainCamera");
        bloom = camera->AddComponent<engine::BloomEffect>();
        dof = camera->AddComponent<engine::DepthOfFieldEffect>();
        edge = camera->AddComponent<engine::EdgeDetectEffect>();
        vignette = camera->AddComponent<engine::VignetteEffect>();
        curves = camera->AddComponent<engine::ColorCorrectionCurvesEffect>();
        tone = camera->AddComponent<engine::ToneMappingEffect>();
        tools = camera->AddComponent<ToolController>();
    }
    void TearDown() override {
        // The screen size is global and outlives the fixture, so it is set back before later tests
        // run.
        engine::Screen::SetResolution(1280, 720);
        EngineTest::TearDown();
    }
    engine::GameObject* camera = nullptr;
    engine::ScreenEffectSwitch *bloom, *dof, *edge, *vignette, *curves, *tone;
    ToolController* tools = nullptr;
};

TEST_F(ToolControllerTest, EffectsStartOffAndSwitchOneByOne) {
    // Start runs inside this frame. The Open calls have to follow it, because Start switches all
    // six effects off.
    StepFrames(1);
    for (auto* e : {bloom, dof, edge, vignette, curves, tone}) EXPECT_FALSE(e->enabled());
    tools->OpenBloom(true);
    tools->OpenVignet(true);
    tools->OpenToneMap(true);
    tools->OpenAntialias(true);
    EXPECT_TRUE(bloom->enabled() && vignette->enabled() && tone->enabled());
    EXPECT_FALSE(dof->enabled() || edge->enabled() || curves->enabled());
    tools->OpenDepthOfField(true);
    tools->OpenEdgeDetect(true);
    tools->OpenColorCorrection(true);
    EXPECT_TRUE(dof->enabled() && edge->enabled() && curves->enabled());
    tools->OpenFog(true);
    EXPECT_TRUE(engine::Fog::enabled());
    tools->OpenFog(false);
    EXPECT_FALSE(engine::Fog::enabled());
}

TEST_F(ToolControllerTest, ResolutionChangesAtTheLateStepOnceForTheLastRequest) {
    StepFrames(1);
    tools->SetResolution(5);
    // Overwrites the pending level 5, which would have given a height of 480 instead of 960.
    tools->SetResolution(1);
    EXPECT_EQ(engine::Screen::height(), 1080) << "nothing before the late step";
    StepFrames(1);
    EXPECT_EQ(engine::Screen::width(), 1706);
    EXPECT_EQ(engine::Screen::height(), 960);
    StepFrames(1);
    EXPECT_EQ(engine::Screen::height(), 960) << "applied once";
    // The same level now gives a smaller step, (960 - 480) / 5 = 96, because it counts from the
    // current height.
    tools->SetResolution(1);
    StepFrames(1);
    EXPECT_EQ(engine::Screen::height(), 864);
    qmtest::LogCapture log;
    // One step from 864 is 384 / 5 = 76, and 864 - 20 * 76 is negative, so the size stays and a
    // warning is logged.
    tools->SetResolution(20);
    StepFrames(1);
    EXPECT_EQ(engine::Screen::height(), 864);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "resolution level 20 from 1535x864 leaves no height"));
}

class MipmapToolTest : public ToolControllerTest {
  protected:
    // Each object gets a material of its own, so a pointer comparison shows whether that object's
    // material came back.
    engine::GameObject* Drawn(const char* name, const char* shader, std::shared_ptr<engine::Texture> main = nullptr) {
        auto* go = engine::GameObject::Create(name);
        auto m = std::make_shared<engine::Material>(std::string(name) + "_mat", shader);
        if (main) m->SetTexture("_MainTex", main);
        go->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(m);
        return go;
    }
    static engine::Material* Drawing(engine::GameObject* go) {
        return go->GetComponent<engine::Renderer>()->materials().front().get();
    }
    void SetUp() override {
        ToolControllerTest::SetUp();
        brick = std::make_shared<engine::Texture>("brick", 128, 64);
        house = Drawn("house", "Standard", brick);
        rock = Drawn("rock", "k7/k7_environment");
        leaf = Drawn("leaf", "k7/k7_leave");
        sky = Drawn("sky", "Sky/Gradient");
        mip = camera->AddComponent<QM::MipmapTool>();
        // Both view materials are set before the frame is stepped, so they are in place when the
        // tool starts.
        mip->mMipMap = std::make_shared<engine::Material>("mip", "Debug/MipColours");
        mip->mOverdraw = std::make_shared<engine::Material>("overdraw", "Debug/Overdraw");
        StepFrames(1);
    }
    std::shared_ptr<engine::Texture> brick;
    engine::GameObject *house, *rock, *leaf, *sky;
    QM::MipmapTool* mip = nullptr;
};

TEST_F(MipmapToolTest, MipTextureCarriesOneFlatColourPerLevel) {
    auto& tex = *mip->mMipmapTex;
    // A 64x64 texture halves down to 1x1 in seven levels: 64, 32, 16, 8, 4, 2, 1.
    ASSERT_EQ(tex.mipmapCount(), 7);
    const engine::Color32 want[] = {{0, 0, 255, 204},   {0, 128, 255, 102}, {255, 255, 255, 0}, {255, 179, 0, 51},
                                    {255, 255, 255, 0}, {255, 77, 0, 153},  {255, 0, 0, 204}};
    for (int level = 0; level < 7; ++level) {
        const auto px = tex.GetPixels32(level);
        ASSERT_EQ(px.size(), static_cast<std::size_t>((64 >> level) * (64 >> level)));
        for (const auto& p : px) ASSERT_EQ(p, want[level]) << "level " << level;
    }
    EXPECT_EQ(tex.uploadCount(), 1);
}

TEST_F(MipmapToolTest, ViewsReplaceAndHidingRestoresEverythingEitherReplaced) {
    auto* houseOwn = Drawing(house);
    auto* rockOwn = Drawing(rock);
    auto* leafOwn = Drawing(leaf);
    ASSERT_EQ(mip->mAll.size(), 2u) << "collected at start: the Standard and environment renderers";

    tools->SwitchMipmapMode();
    EXPECT_TRUE(tools->mipmapMode());
    EXPECT_EQ(mip->mAll.size(), 4u) << "the show collects the same two again";
    EXPECT_EQ(Drawing(house), mip->mMipMap.get());
    EXPECT_EQ(Drawing(house)->GetTexture("_MainTex"), brick);
    EXPECT_EQ(Drawing(house)->GetVector("mainTextureSize"), engine::Vector4(128, 64, 0, 0));
    EXPECT_EQ(Drawing(house)->GetTexture("_MipMix"), mip->mMipmapTex);
    EXPECT_EQ(Drawing(rock), mip->mMipMap.get());
    EXPECT_EQ(Drawing(leaf), leafOwn);

    // Calls the tool directly, past the controller, so the controller's own flag does not change
    // and stays true.
    mip->ShowMipmapMode(true);
    EXPECT_EQ(mip->mAll.size(), 4u) << "replaced objects carry the mip material: nothing new";
    tools->MipmapLevel(2);
    EXPECT_TRUE(tools->mipmapMode()) << "the level does not flip the view";

    tools->OpenOverdraw(true);
    EXPECT_EQ(mip->mAll.size(), 5u) << "only the leaf still had one of the six shaders";
    for (auto* go : {house, rock, leaf}) EXPECT_EQ(Drawing(go), mip->mOverdraw.get());
    EXPECT_EQ(Drawing(sky)->shader(), "Sky/Gradient");

    // OpenOverdraw left the controller's flag true, so this call asks the tool to hide. That
    // single hide must also take the overdraw material off the leaf, which the mip view never
    // replaced.
    tools->SwitchMipmapMode();
    EXPECT_FALSE(tools->mipmapMode());
    EXPECT_EQ(Drawing(house), houseOwn);
    EXPECT_EQ(Drawing(rock), rockOwn);
    EXPECT_EQ(Drawing(leaf), leafOwn);
}

TEST_F(MipmapToolTest, MipLimitFollowsOnlyWithAnEnvironmentRenderer) {
    tools->MipmapLevel(2);
    EXPECT_EQ(engine::QualitySettings::masterTextureLimit(), 2);
    // The rock is the one object here with an environment shader. It must be gone before the next
    // call, hence the immediate destruction; the limit then keeps its old value 2.
    engine::Object::DestroyImmediate(rock);
    tools->MipmapLevel(3);
    EXPECT_EQ(engine::QualitySettings::masterTextureLimit(), 2);
}

TEST_F(ToolControllerTest, ViewsDoNothingWithoutAMipmapTool) {
    // This fixture adds no MipmapTool, so the controller returns before flipping its flag.
    tools->SwitchMipmapMode();
    tools->OpenOverdraw(true);
    tools->MipmapLevel(1);
    EXPECT_FALSE(tools->mipmapMode());
}

}  // namespace
