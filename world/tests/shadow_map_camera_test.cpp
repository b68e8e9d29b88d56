/*
 * Checks how a shadow camera takes its size from the follow camera's zoom, picks the characters to
 * draw and hands its results to shaders, and how a light camera is fitted around a box or a view
 * volume. The shadow fixture sets up a main camera with a fake zoom source, a player and an empty
 * group of characters. A test then adds the shadow camera, steps frames, and reads the camera's
 * last render and the global shader values. The zoom source is picked up on enabling, so the main
 * camera must exist before the shadow camera is activated. The fitting tests have their own
 * fixture and step no frames.
 */
#include "world/shadow_map_camera.h"

#include <gtest/gtest.h>

#include <limits>

#include "actors/camera_controller.h"
#include "actors/monster_controller.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/ui/canvas.h"
#include "testing/engine_test.h"
#include "world/shadow_utils.h"

namespace {

using engine::GameObject;
using engine::Shader;
using engine::Vector3;
using QM::ShadowMapCamera;

// The follow camera as the shadow camera sees it.
class FakeZoom : public engine::Component, public QM::FollowCameraZoom {
  public:
    // The zoom range is 2 to 12. A range with lo equal to hi counts as empty and switches zoom
    // sizing off, which the caster tests use to keep the authored size.
    float distance = 5.0f, lo = 2.0f, hi = 12.0f;
    engine::UIEvent<float> zoomed;
    float DistanceToCenter() const override { return distance; }
    void ZoomRange(float& minDistance, float& maxDistance) const override {
        minDistance = lo;
        maxDistance = hi;
    }
    engine::UIEvent<float>& ZoomedEvent() override { return zoomed; }
};

class ShadowMapCameraTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto* main = GameObject::Create("MainCamera");
        zoom = main->AddComponent<FakeZoom>();
        auto* mainCam = main->AddComponent<engine::Camera>();  // sees everything from high above
        mainCam->orthographic = true;
        // A half-height of 50 covers the characters placed within 10 units of the origin, so the
        // main view does not decide which of them cast.
        mainCam->orthographicSize = 50;
        main->transform()->SetPosition(Vector3(0, 50, 0));
        main->transform()->SetEulerAngles(Vector3(90, 0, 0));
        player = GameObject::Create("player");
        // Layer 9 is the value the render test expects to find again after the layers were
        // swapped.
        playerPart = Part(Model(player, "body"), "body_mesh", 9);
        npcs = GameObject::Create("npcs");
    }
    // A shadow camera looking straight down with a 512 x 512 target and half-height 5.
    ShadowMapCamera* MakeShadowCamera(int targetSize = 512) {
        auto* go = GameObject::Create("shadow_camera");
        // Stays inactive while being built, so that enabling sees the finished camera, target
        // texture and shader.
        go->SetActive(false);
        go->transform()->SetEulerAngles(Vector3(90, 0, 0));
        auto* cam = go->AddComponent<engine::Camera>();
        cam->orthographic = true;
        // With a 512-pixel target, 10 world units span 512 pixels, or 51.2 per unit: a point 3
        // units right of the centre lands at x = 256 + 153.6 = 409.6.
        cam->orthographicSize = 5;
        // Draws one layer only, so casters have to be moved to it for the render and put back
        // afterwards.
        cam->cullingMask = 1 << ShadowMapCamera::kShadowLayer;
        cam->targetTexture = std::make_shared<engine::Texture>("shadow_map", targetSize, targetSize);
        auto* s = go->AddComponent<ShadowMapCamera>();
        s->depthShadowMap = cam->targetTexture;
        s->depthCaptureShader = Shader::Find("depth_capture");
        go->SetActive(true);
        return s;
    }
    static GameObject* Model(GameObject* owner, const char* name, Vector3 at = {}) {
        auto* go = GameObject::Create(name);
        go->transform()->SetParent(owner->transform());
        // Set after parenting, so `at` is a world position whatever the owner's own position is.
        go->transform()->SetPosition(at);
        return go;
    }
    static GameObject* Part(GameObject* model, const char* name, int layer,
                            Vector3 extents = {0.1f, 0.1f, 0.1f}) {
        auto* go = GameObject::Create(name);
        // Passing false keeps the local transform, which puts the part at the model's origin.
        go->transform()->SetParent(model->transform(), false);
        go->SetLayer(layer);
        // Bounds takes the full size, hence the doubled extents.
        go->AddComponent<engine::SkinnedMeshRenderer>()->localBounds =
            engine::Bounds(Vector3(), extents * 2.0f);
        return go;
    }
    // A target character at `at`: character root, model (its first child), one skinned part.
    GameObject* Npc(const char* name, Vector3 at, Vector3 extents = {0.1f, 0.1f, 0.1f}) {
        GameObject* root = Model(npcs, name, at);
        return Part(Model(root, "model", at), (std::string(name) + "_mesh").c_str(),
                    ShadowMapCamera::kNpcLayer, extents);
    }
    // Lists what the last render drew, in draw order, and checks on the way that each draw used
    // the shadow layer and the capture shader. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    std::vector<std::string> DrawnNames(const ShadowMapCamera* s) const {
        std::vector<std::string> out;
        for (const auto& d : s->camera()->lastRender()) {
            EXPECT_EQ(d.layer, ShadowMapCamera::kShadowLayer);
            EXPECT_EQ(d.shader, "depth_capture");
            out.push_back(d.object ? d.object->name() : "?");
        }
        return out;
    }

    FakeZoom* zoom = nullptr;
    GameObject* player = nullptr;
    GameObject* playerPart = nullptr;
    GameObject* npcs = nullptr;
};

// One zoom distance with the half-height and squared shadow distance it should give. The bad-zoom
// cases leave both results at 0 and do not read them.
struct ZoomCase {
    const char* name;
    float distance;
    float size;
    float distanceSqr;
};
class ShadowZoomTest : public ShadowMapCameraTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ShadowZoomTest, SizeFollowsTheZoomUnclamped) {
    ShadowMapCamera* s = MakeShadowCamera();
    zoom->zoomed.Invoke(GetParam().distance);
    EXPECT_FLOAT_EQ(s->camera()->orthographicSize, GetParam().size);
    EXPECT_FLOAT_EQ(s->shadowDistanceSqr(), GetParam().distanceSqr);
}
INSTANTIATE_TEST_SUITE_P(Range2To12, ShadowZoomTest,
                         ::testing::Values(ZoomCase{"Nearest", 2, 3, 9}, ZoomCase{"Farthest", 12, 18, 324},
                                           ZoomCase{"BeyondTheRange", 17, 25.5f, 650.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Zoom distances that give no size (not a number, or so far out that the size or its square
// overflows) leave the last size and shadow distance in place.
class ShadowBadZoomTest : public ShadowMapCameraTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ShadowBadZoomTest, SizeAndShadowDistanceStay) {
    ShadowMapCamera* s = MakeShadowCamera();
    // A valid zoom first gives a known state, size 3 and square 9, which differs from the size
    // taken on enabling.
    zoom->zoomed.Invoke(2);
    zoom->zoomed.Invoke(GetParam().distance);
    EXPECT_FLOAT_EQ(s->camera()->orthographicSize, 3);
    EXPECT_FLOAT_EQ(s->shadowDistanceSqr(), 9);
}
// For 1e20 the size of 1.5e20 still fits a float, but its square, 2.25e40, is above the largest
// float of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(Range2To12, ShadowBadZoomTest,
                         ::testing::Values(ZoomCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 0, 0},
                                           ZoomCase{"Infinite", std::numeric_limits<float>::infinity(), 0, 0},
                                           ZoomCase{"NegativeInfinite", -std::numeric_limits<float>::infinity(), 0, 0},
                                           ZoomCase{"SquareOverflows", 1e20f, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShadowMapCameraTest, ZoomFollowsFromEnableAndNotWithoutAFollowCameraOrRange) {
    // Set before the camera exists, so the 10.5 (7 * 1.5) can only come from the zoom read on
    // enabling.
    zoom->distance = 7;
    ShadowMapCamera* s = MakeShadowCamera();
    EXPECT_FLOAT_EQ(s->camera()->orthographicSize, 10.5f) << "applied once when enabled";
    s->SetEnabled(false);
    zoom->zoomed.Invoke(12);
    EXPECT_FLOAT_EQ(s->camera()->orthographicSize, 10.5f) << "unsubscribed while disabled";
    zoom->lo = zoom->hi = 4;
    // Called directly because the component is unsubscribed. With the old range, 9 would have
    // given 13.5.
    s->OnCameraZoomed(9);
    EXPECT_FLOAT_EQ(s->camera()->orthographicSize, 10.5f) << "an empty range changes nothing";

    // Both objects must be gone at once, since the next shadow camera looks for a follow camera as
    // soon as it is activated. Without one it keeps the authored size 5 and a shadow distance of
    // 10.
    engine::Object::DestroyImmediate(GameObject::Find("MainCamera"));
    engine::Object::DestroyImmediate(s->gameObject());
    ShadowMapCamera* lone = MakeShadowCamera();
    lone->OnCameraZoomed(12);
    EXPECT_FLOAT_EQ(lone->camera()->orthographicSize, 5.0f);
    EXPECT_FLOAT_EQ(lone->shadowDistanceSqr(), 100.0f);
}

TEST_F(ShadowMapCameraTest, CharactersFollowCameraDrivesTheSize) {
    // Replaces the fake with a real CameraController to test the same path through its own zoom
    // event. The fixture's zoom pointer is dead from here on.
    engine::Object::DestroyImmediate(GameObject::Find("MainCamera"));
    auto* main = GameObject::Create("MainCamera");
    main->AddComponent<engine::Camera>();
    auto* follow = main->AddComponent<QM::CameraController>();
    QM::CameraControllerParameters p;
    p.minDistance = 2;
    p.maxDistance = 12;
    follow->SetControllerParameters(p, true);
    ShadowMapCamera* s = MakeShadowCamera();
    follow->OnCameraZoomed.Invoke(12);
    EXPECT_FLOAT_EQ(s->camera()->orthographicSize, 18.0f);
    EXPECT_FLOAT_EQ(s->shadowDistanceSqr(), 324.0f);
}

TEST_F(ShadowMapCameraTest, CastersAreChosenByDistanceViewAndDissolve) {
    zoom->lo = zoom->hi = 0;  // no range: the authored size 5 and the shadow distance 10 hold
    ShadowMapCamera* s = MakeShadowCamera();
    s->SetPlayer(player);
    s->SetOnlyMainPlayer(false);
    // The group is added while still empty; characters parented to it later are found because its
    // children are looked up when casters are chosen.
    s->AddTarget(npcs);
    Npc("near", {3, 0, 0});
    Npc("at_ten", {10, 0, 0});
    Npc("touching_edge", {4.5f, 0, 0}, {0.5f, 0.1f, 0.1f});  // a corner exactly at screen x = 512
    // Mirrors "near" at x = -3, well inside the view and the shadow distance, so the dissolving
    // flag alone keeps it out.
    Npc("dissolving", {-3, 0, 0})->AddComponent<QM::MonsterController>()->isDissolving = true;
    Npc("inside_view", {0, 0, 4});
    StepFrames(1);
    // The player is drawn first, then the targets in child order. "touching_edge" has its centre
    // in view, but its corner at x = 5 maps to 256 + 256 = 512, so one corner on the bound rejects
    // the whole character.
    EXPECT_EQ(DrawnNames(s), (std::vector<std::string>{"body_mesh", "near_mesh", "inside_view_mesh"}));
    EXPECT_EQ(GameObject::Find("near_mesh")->layer(), ShadowMapCamera::kNpcLayer);

    s->SetOnlyMainPlayer(true);
    StepFrames(1);
    EXPECT_EQ(DrawnNames(s), (std::vector<std::string>{"body_mesh"})) << "targets ignored";
}

TEST_F(ShadowMapCameraTest, ScreenBoundIsTheTargetsPixelSize) {
    zoom->lo = zoom->hi = 0;
    // At 256 pixels a unit is 25.6 pixels wide, so x = 7 lands at 128 + 179.2 = 307.2. That is
    // outside this target but would pass a fixed bound of 512, and 7 is within the shadow distance
    // of 10.
    ShadowMapCamera* s = MakeShadowCamera(256);
    s->SetPlayer(player);
    s->SetOnlyMainPlayer(false);
    s->AddTarget(npcs);
    Npc("beyond_the_target", {7, 0, 0});  // screen x 307 of a 256-pixel target
    Npc("inside", {2, 0, 0});
    StepFrames(1);
    EXPECT_EQ(DrawnNames(s), (std::vector<std::string>{"body_mesh", "inside_mesh"}));
}

TEST_F(ShadowMapCameraTest, RenderSwapsLayersAroundOneManualRenderAndRestoresEachLayer) {
    ShadowMapCamera* s = MakeShadowCamera();
    s->SetPlayer(player);
    int canvasRebuilds = 0;
    // Counts canvas rebuild callbacks; the manual shadow render must not trigger them.
    engine::Canvas::willRenderCanvases().push_back([&] { ++canvasRebuilds; });
    StepFrames(1);
    EXPECT_EQ(s->camera()->renderCount(), 1);
    EXPECT_EQ(DrawnNames(s), (std::vector<std::string>{"body_mesh"}));
    EXPECT_EQ(playerPart->layer(), 9) << "each part gets its own layer back";
    EXPECT_EQ(canvasRebuilds, 0) << "no canvas rebuild for the shadow render";

    int later = 0;
    engine::Canvas::willRenderCanvases().push_back([&] { ++later; });
    StepFrames(1);
    ASSERT_EQ(engine::Canvas::willRenderCanvases().size(), 2u)
        << "a registration made between renders survives";
    // Sending the event by hand shows that both callbacks are still registered, and once each,
    // after two shadow renders.
    engine::Canvas::SendWillRenderCanvases();
    EXPECT_EQ(canvasRebuilds, 1);
    EXPECT_EQ(later, 1);
}

TEST_F(ShadowMapCameraTest, CameraFollowsThePlayerAndPublishesTheProjection) {
    ShadowMapCamera* s = MakeShadowCamera();
    EXPECT_EQ(Shader::GetGlobalTexture("_ShadowDepthMap"), s->depthShadowMap);
    // Published on enabling, before any frame. The last component is one texel of the 512-pixel
    // target.
    EXPECT_EQ(Shader::GetGlobalVector("_ShadowBias"), engine::Vector4(0.001f, 0, 0, 1.0f / 512.0f));
    StepFrames(1);
    EXPECT_TRUE(Shader::HasGlobal("_LightProjection")) << "published without a player";
    EXPECT_EQ(s->camera()->renderCount(), 0) << "but nothing rendered";

    player->transform()->SetPosition(Vector3(4, 0, 2));
    s->SetPlayer(player);
    StepFrames(1);
    // The camera sits one unit above the player, against its downward view.
    qmtest::ExpectNear(s->transform()->position(), Vector3(4, 1, 2));
    // The projection maps the point below the camera to the middle of the texture.
    const engine::Matrix4x4 m = Shader::GetGlobalMatrix("_LightProjection");
    // The matrix goes straight to texture coordinates, so the centre is 0.5 and not the 0 of clip
    // space.
    const engine::Vector4 uv = m * engine::Vector4(4, 0, 2, 1);
    EXPECT_NEAR(uv.x / uv.w, 0.5f, 1e-5f);
    EXPECT_NEAR(uv.y / uv.w, 0.5f, 1e-5f);

    s->SetEnable(false);
    player->transform()->SetPosition(Vector3(9, 0, 9));
    // Writes a marker value, so any write to this global by the switched-off camera in the next
    // frame would show.
    Shader::SetGlobalVector("_ShadowColor", engine::Vector4(1, 1, 1, 1));
    StepFrames(1);
    qmtest::ExpectNear(s->transform()->position(), Vector3(4, 1, 2));
    EXPECT_EQ(Shader::GetGlobalVector("_ShadowColor"), engine::Vector4(1, 1, 1, 1));
    EXPECT_EQ(s->camera()->renderCount(), 1);
}

TEST_F(ShadowMapCameraTest, HitOffsetComesFromTheHitNodeAndTargetsFromTheList) {
    Model(player, "hit", {0, 1.2f, 0});
    ShadowMapCamera* s = MakeShadowCamera();
    s->SetPlayer(player);
    // The offset runs from the hit node to the player's origin: 0 - 1.2 = -1.2.
    EXPECT_NEAR(s->hitOffset().y, -1.2f, 1e-6f);
    s->AddTarget(npcs);
    s->AddTarget(npcs);
    s->AddTarget(player);
    // The list keeps duplicates and a removal takes out one entry: npcs, npcs, player becomes
    // npcs, player.
    s->RemoveTarget(npcs);
    ASSERT_EQ(s->targets().size(), 2u);
    EXPECT_EQ(s->targets()[0].get(), npcs);
    s->ClearTarget();
    EXPECT_TRUE(s->targets().empty());
}

// ---- light-camera fitting ----

using K7::Shadow::Utils::ShadowUtils;

class ShadowUtilsTest : public qmtest::EngineTest {
  protected:
    static engine::Camera* MakeCamera(const char* name, Vector3 euler) {
        auto* go = GameObject::Create(name);
        go->transform()->SetEulerAngles(euler);
        return go->AddComponent<engine::Camera>();
    }
};

// The light looks straight down at a box reaching from y = -1 to 1. The camera goes to the top
// face at y = 1, the depth of 2 becomes the far plane, and the 2 by 2 cross-section gives
// half-height 1 and aspect 1.
TEST_F(ShadowUtilsTest, BoxFitMovesBackAgainstTheLightAndSpansTheDepth) {
    engine::Camera* light = MakeCamera("light", {90, 0, 0});
    ShadowUtils::SetLightCamera(engine::Bounds(Vector3(100, 0, 100), Vector3(2, 2, 2)), light);
    qmtest::ExpectNear(light->transform()->position(), Vector3(100, 1, 100));
    EXPECT_TRUE(light->orthographic);
    EXPECT_NEAR(light->orthographicSize, 1.0f, 1e-5f);
    EXPECT_NEAR(light->aspect(), 1.0f, 1e-5f);
    EXPECT_EQ(light->nearClipPlane, 0.0f);
    EXPECT_NEAR(light->farClipPlane, 2.0f, 1e-5f);
}

// Both cameras share one orientation, so the far plane decides the extent: its half-height is
// tan(30°) * 11, about 6.35, and its width is twice its height. The light starts at the near
// plane, z = 1, and reaches 11 - 1 = 10 deep.
TEST_F(ShadowUtilsTest, ViewVolumeFitOfAnAlignedLightCamera) {
    engine::Camera* main = MakeCamera("main", {0, 0, 0});
    main->fieldOfView = 60;
    main->SetAspect(2);
    main->nearClipPlane = 1;
    main->farClipPlane = 11;
    engine::Camera* light = MakeCamera("light", {0, 0, 0});
    ShadowUtils::SetLightCamera(main, light);
    EXPECT_NEAR(light->orthographicSize, std::tan(30.0f * engine::Mathf::Deg2Rad) * 11.0f, 1e-3f);
    EXPECT_NEAR(light->aspect(), 2.0f, 1e-4f);
    qmtest::ExpectNear(light->transform()->position(), Vector3(0, 0, 1), 1e-3f);
    EXPECT_NEAR(light->farClipPlane, 10.0f, 1e-3f);
}

// Seen along z, the box is 4 wide and 0 high, so an aspect of width over height would divide by
// zero. The fit then leaves the camera in its default perspective mode with a finite aspect.
TEST_F(ShadowUtilsTest, FlatVolumeAcrossTheLightLeavesTheProjectionAlone) {
    engine::Camera* light = MakeCamera("light", {0, 0, 0});
    ShadowUtils::SetLightCamera(engine::Bounds(Vector3(0, 0, 0), Vector3(4, 0, 2)), light);
    EXPECT_FALSE(light->orthographic);
    EXPECT_GT(light->aspect(), 0.0f);
    EXPECT_LT(light->aspect(), 100.0f) << "no division by a zero height";
}

}  // namespace
