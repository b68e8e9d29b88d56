/*
 * Runs small visual components on live objects for a few frames and checks what they write to
 * particles, transforms, materials, meshes and layers. A test builds an object, adds the component
 * and lets StepFrames drive it, then compares with values worked out by hand from the setup. The
 * tests of SceneEffectsTest share a camera helper and a replaceable random source, which is put
 * back after each test. ReplayTest packs and loads a real scene instead, because the component
 * under test reloads the scene that holds it.
 */
#include "world/scene_effects.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/loop/time.h"
#include "engine/render/camera.h"
#include "resources/resources_manager.h"
#include "resources/tests/store_fixture.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "world/world_components.h"

namespace {

using qmtest::ExpectNear;

class SceneEffectsTest : public qmtest::EngineTest {
  protected:
    // A test may replace the static intRange with a lambda that captures its locals by reference.
    // Without the reset, a later test could call it after those locals are gone.
    void TearDown() override {
        QM::SceneEffectRandom::Reset();
        EngineTest::TearDown();
    }
    engine::GameObject* MainCamera(engine::Vector3 at) {
        auto* go = engine::GameObject::Create("MainCamera");
        go->SetTag("MainCamera");
        go->AddComponent<engine::Camera>();
        go->transform()->SetPosition(at);
        return go;
    }
};

TEST_F(SceneEffectsTest, FixRotationSetsTheStartRotationFromTheObject) {
    auto* go = engine::GameObject::Create("fx");
    go->transform()->SetEulerAngles({0, 90, 0});
    auto* ps = go->AddComponent<engine::ParticleSystem>();
    auto* fix = go->AddComponent<QM::FixRotation>();
    ps->Play();
    StepFrames(1);
    EXPECT_TRUE(ps->main.startRotation3D);
    EXPECT_EQ(ps->main.simulationSpace, engine::ParticleSystemSimulationSpace::World);
    // The transform holds degrees and the particle system radians, so a yaw of 90 must arrive as
    // PI / 2.
    EXPECT_NEAR(ps->main.startRotationY, engine::Mathf::PI / 2, 1e-4);
    EXPECT_NEAR(ps->main.startRotationX, 0, 1e-4);

    // Randomised: one draw per axis and frame, whatever the number of particles.
    int draws = 0;
    // Stands in for the random source: it checks the requested range, counts the calls and returns
    // -360 for the first axis and 359 for the other two.
    QM::SceneEffectRandom::intRange = [&draws](int lo, int hi) {
        EXPECT_EQ(lo, -360);
        EXPECT_EQ(hi, 360);
        ++draws;
        return draws == 1 ? -360 : 359;
    };
    fix->randomize = {10, 0, 0};
    StepFrames(1);
    EXPECT_EQ(draws, 0);  // no particle alive: left as it was
    ps->SetParticles(std::vector<engine::Particle>(5));
    StepFrames(1);
    EXPECT_EQ(draws, 3);
    // X gets 10 * (-360 / 360) = -10 degrees on top of the object's 0. Y also has a draw, but its
    // factor is 0, so the object's 90 degrees stay.
    EXPECT_NEAR(ps->main.startRotationX, -10 * engine::Mathf::Deg2Rad, 1e-5);
    EXPECT_NEAR(ps->main.startRotationY, engine::Mathf::PI / 2, 1e-4);
}

TEST_F(SceneEffectsTest, VortexSwirlsAroundTheAxisAndNeverWritesNaN) {
    auto* go = engine::GameObject::Create("fx");
    auto* ps = go->AddComponent<engine::ParticleSystem>();
    auto* vortex = go->AddComponent<QM::Vortex>();
    ps->Play();
    std::vector<engine::Particle> in(3);
    in[0].position = {2, 0, 0};
    in[0].velocity = {0, 0, 5};
    in[1].position = {0, 0, 3};  // on the axis
    in[1].velocity = {1, 0, 4};
    in[2].position = {0, 0, 0};  // the origin keeps its speed
    in[2].velocity = {7, 7, 7};
    ps->SetParticles(in);
    StepFrames(1);
    std::vector<engine::Particle> out;
    ps->GetParticles(out);
    // cross((1,0,0), (0,0,1)) = (0,-1,0): swirl (0,-2,0) plus the along-axis (0,0,5).
    ExpectNear(out[0].velocity, {0, -2, 5});
    // On the axis there is no direction to swirl in: the sideways 1 is dropped and the 4 along the
    // axis stays. Normalising a zero offset would divide by zero, which is what the NaN check
    // after this guards.
    ExpectNear(out[1].velocity, {0, 0, 4});
    ExpectNear(out[2].velocity, {7, 7, 7});
    for (const auto& p : out) EXPECT_FALSE(std::isnan(p.velocity.x) || std::isnan(p.velocity.y));

    vortex->useCurve = true;
    vortex->vortexOverLifetime = engine::AnimationCurve::Linear(0, 0, 1, 1);
    // 0.75 s left of 1 s means a quarter of the life is over. The linear curve gives 0.25 there,
    // and the swirl of 2 shrinks to 0.5.
    in[0].remainingLifetime = 0.75f;
    in[0].startLifetime = 1;
    // The input has to be set again, since the first step overwrote the velocities in the particle
    // system.
    ps->SetParticles(in);
    StepFrames(1);
    ps->GetParticles(out);
    ExpectNear(out[0].velocity, {0, -0.5f, 5});

    vortex->strength = 0;  // untouched
    // Counting writes also catches a component that writes the particles back unchanged, which
    // comparing velocities would miss.
    const int writes = ps->particleWrites();
    StepFrames(1);
    EXPECT_EQ(ps->particleWrites(), writes);
}

TEST_F(SceneEffectsTest, BillBoardWithLockYOnlyTurnsAboutTheVertical) {
    MainCamera({0, 50, 10});
    auto* go = engine::GameObject::Create("plate");
    auto* bb = go->AddComponent<QM::BillBoard>();
    StepFrames(1);  // the main camera as target
    ExpectNear(go->transform()->forward(), engine::Vector3(0, 50, 10).normalized());
    bb->lockY = true;
    StepFrames(1);
    // With lockY the height difference of 50 is left out: (0, 50, 10) becomes (0, 0, 10), which
    // points along (0, 0, 1).
    ExpectNear(go->transform()->forward(), {0, 0, 1});
    ExpectNear(go->transform()->up(), {0, 1, 0});
}

TEST_F(SceneEffectsTest, ScaleTrajectoryStretchesToTheTargetThenHides) {
    MainCamera({0, 10, 0});
    auto* go = engine::GameObject::Create("beam");
    auto* beam = go->AddComponent<QM::ScaleTrajectory>();
    // A beam that is 2 long at scale 1 needs a z scale of 20 / 2 = 10 to cover the distance of 20.
    beam->lineInitLength = 2;
    beam->SetStartAndTarget(engine::Vector3(0, 0, 0), engine::Vector3(0, 0, 20));
    beam->StartScale();
    // StartScale takes effect at once: the length is 0 before any frame has run, and the width
    // keeps its scale of 1.
    EXPECT_EQ(go->transform()->localScale(), engine::Vector3(1, 1, 0));
    ExpectNear(go->transform()->forward(), {0, 0, 1});
    StepFrames(20, 0.1);  // 2 s
    EXPECT_NEAR(go->transform()->localScale().z, 10, 1e-3);
    StepFrames(2, 0.1);
    // The beam is switched off at the end, not destroyed, so pointers to the object still hold.
    EXPECT_FALSE(go->activeSelf());
    EXPECT_TRUE(go->alive());
}

TEST_F(SceneEffectsTest, MaterialComponentsWriteTheRenderersOwnCopies) {
    auto* go = engine::GameObject::Create("hero");
    auto* body = go->AddComponent<engine::SkinnedMeshRenderer>();
    auto skin = std::make_shared<engine::Material>("skin");
    auto cloth = std::make_shared<engine::Material>("cloth");
    body->SetSharedMaterials({skin, cloth});
    go->AddComponent<engine::Animator>();
    auto* dissolve = go->AddComponent<QM::PlayerDissolveController>();
    go->AddComponent<QM::MaterialQueueSetter>()->mQueue = 3100;
    StepFrames(1);
    ASSERT_EQ(dissolve->collected().size(), 2u);
    EXPECT_EQ(dissolve->collected()[0]->name(), "cloth (Instance)");  // slots last to first
    EXPECT_TRUE(dissolve->collected()[1]->IsKeywordEnabled("USE_DISSOLVE"));
    EXPECT_FLOAT_EQ(dissolve->collected()[1]->GetFloat("_Progress"), 0.5f);
    // The queue goes to the renderer's own instance, and the shared "skin" keeps its 2000. Writing
    // to the shared material would change each renderer that uses it.
    EXPECT_EQ(body->sharedMaterials()[0]->renderQueue(), 3100);
    EXPECT_EQ(skin->renderQueue(), 2000);
    EXPECT_FALSE(skin->IsKeywordEnabled("USE_DISSOLVE"));
    EXPECT_EQ(go->GetComponent<engine::Animator>()->cullingMode, engine::AnimatorCullingMode::AlwaysAnimate);

    auto* fx = engine::GameObject::Create("fx");
    // A checked reference: the component destroys this object before the test ends, and a raw
    // pointer could not tell.
    engine::Ref<engine::GameObject> fxRef(fx);
    auto* r = fx->AddComponent<engine::MeshRenderer>();
    r->SetSharedMaterial(std::make_shared<engine::Material>("glow"));
    auto* bm = fx->AddComponent<QM::BaseMaterial>();
    bm->alphaCurve = engine::AnimationCurve::Linear(0, 1, 2, 0);
    bm->UVSpeed = {1, 0};
    bm->UVTile = {2, 2};
    bm->life = 1;
    StepFrames(10, 0.05);
    const engine::Color tint = r->material()->GetColor("_TintColor");
    // The curve is read at the engine's clock, not at the object's age, so the frame stepped
    // earlier in this test counts too. It falls from 1 to 0 over 2 s and scales an alpha of 0.5.
    EXPECT_NEAR(tint.a, 0.5f * (1 - engine::Time::time() / 2), 1e-3);
    EXPECT_EQ(r->material()->mainTextureScale(), engine::Vector2(2, 2));
    // The offset grows frame by frame while the object lives: 10 frames of 0.05 s at a speed of 1
    // give 0.5.
    EXPECT_NEAR(r->material()->mainTextureOffset().x, 0.5f, 1e-3);
    StepFrames(14, 0.05);
    // 10 + 14 frames of 0.05 s make 1.2 s, past the life of 1 s.
    EXPECT_FALSE(fxRef);
}

TEST_F(SceneEffectsTest, DelayBringsItsObjectBackAndSmallSettersDoTheirOneJob) {
    // The layer name has to be registered before the step in which the setter turns it into number
    // 9.
    engine::LayerMask::SetLayerName(9, "render_texture");
    auto* sky = engine::GameObject::Create("sky");
    sky->AddComponent<QM::SkyboxLayerSetter>();
    auto* late = engine::GameObject::Create("late");
    late->AddComponent<QM::Delay>()->delayTime = 0.5f;
    auto* cam = engine::GameObject::Create("cam");
    cam->transform()->SetEulerAngles({30, 120, 0});
    auto* lightGo = engine::GameObject::Create("light");
    lightGo->AddComponent<QM::SelectLightRotater>()->_cameraTrans = cam->transform();
    auto* meshGo = engine::GameObject::Create("mesh");
    auto mesh = std::make_shared<engine::Mesh>(std::vector<engine::Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // The texture coordinates equal x and y of the vertices, so u grows along +x and the
    // recalculated tangent is (1, 0, 0).
    mesh->uv0 = {{0, 0}, {1, 0}, {0, 1}};
    mesh->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->triangles = {0, 1, 2};
    // The nines can't result from this geometry, which tells the stored old tangents apart from
    // the recalculated ones.
    mesh->tangents = {{9, 9, 9, 1}, {9, 9, 9, 1}, {9, 9, 9, 1}};
    meshGo->AddComponent<engine::MeshFilter>()->mesh = mesh;
    auto* holder = meshGo->AddComponent<QM::TangentsHolder>();
    StepFrames(1, 0.1);
    EXPECT_EQ(sky->layer(), 9);
    EXPECT_FALSE(late->activeSelf());
    EXPECT_EQ(holder->_tangents.size(), 3u);
    EXPECT_EQ(holder->_tangents[0], engine::Vector4(9, 9, 9, 1));
    EXPECT_EQ(mesh->tangents[0], engine::Vector4(1, 0, 0, 1));  // recalculated: along growing u
    // The light takes over the camera's yaw of 120 and leaves out its pitch of 30.
    ExpectNear(lightGo->transform()->eulerAngles(), {0, 120, 0});
    // Seven frames of 0.1 s make 0.7 s, past the delay of 0.5 s.
    StepFrames(7, 0.1);
    EXPECT_TRUE(late->activeSelf());
}

}  // namespace

namespace {

// Replay reloads the scene it started in, from the real store.
class ReplayTest : public qmtest::StoreTest {};

TEST_F(ReplayTest, ReloadsItsSceneWhenTheTimerRunsOutAndSetsTheTimeScale) {
    constexpr const char* kScene = "Assets/Res/Scenes/Demo.scene";
    WriteSource(kScene, R"({"objects":[{"name":"demo_root","components":[{"type":"QM.Replay","fields":{"replayTimer":0.5,"playSpeed":2}}]}]})");
    Pack({{"main", {{"version", 1}, {"variants", {"HD"}}, {"bundles", {{{"name", "demo.ab"}, {"assets", {kScene}}}}}}},
          {"sub", {{"version", 1}}}});
    LaunchManager();
    // The scene file names its component as the text "QM.Replay", so the type has to be registered
    // before the scene is loaded.
    QM::RegisterWorldComponents();
    int loads = 0;
    engine::SceneManager::AddSceneLoaded([&loads](const engine::Scene& s, engine::LoadSceneMode) {
        if (s.name == "demo") ++loads;
    });
    qmtest::LogCapture log;
    auto op = QM::ABTools::SceneResourcesManager::LoadSceneAsync(kScene, engine::LoadSceneMode::Single);
    ASSERT_TRUE(op);
    // The load completes over frames; the limit of 20 turns a load that never completes into a
    // failure and not a hang.
    for (int i = 0; i < 20 && !op->isDone(); ++i) StepFrames(1, 0.05);
    ASSERT_EQ(loads, 1);
    StepFrames(2, 0.05);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Replay!"));
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 2);
    StepFrames(10, 0.05);  // 0.5 s of frames at double speed: the countdown runs out
    // A lower bound, because the reloaded scene brings a Replay of its own that may run out and
    // load once more.
    EXPECT_GE(loads, 2);
}

}  // namespace
