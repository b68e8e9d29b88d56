/*
 * Checks that a backdrop is moved to the distance at which its plane exactly spans the camera's
 * view width. Build wires a camera, a movable node and a plane below that node to the component,
 * and a stepped frame then makes it measure and place the node. Further tests cover an unchanged
 * view, a view of zero width and the corner points that GetCorners returns.
 */
#include "world/loading_scene_fit.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/render/mesh.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace {

using engine::GameObject;
using QM::LoadingSceneFit;

// A screen size and the z at which the backdrop should end up.
struct FitCase {
    const char* name;
    int width, height;
    float expectedZ;
};

class LoadingSceneFitTest : public qmtest::EngineTest {
  protected:
    // Starts the node at z 50, away from every expected result, so a fit that did nothing would
    // show. The camera stays at the origin, which makes the node's z equal to its distance.
    void Build(int w, int h, float fov = 60.0f) {
        auto* cam = GameObject::Create("loading_camera");
        camera = cam->AddComponent<engine::Camera>();
        camera->fieldOfView = fov;
        camera->pixelWidth = w;
        camera->pixelHeight = h;
        node = GameObject::Create("backdrop");
        node->transform()->SetPosition({0.5f, -1.0f, 50.0f});
        auto* plane = GameObject::Create("plane");
        // Passing false keeps the plane's local offset, so it sits at the node and moves with it.
        plane->transform()->SetParent(node->transform(), false);
        plane->transform()->SetLocalScale({2, 1, 1});  // a 10-wide mesh shown 20 wide
        plane->AddComponent<engine::MeshFilter>()->mesh = std::make_shared<engine::Mesh>(
            std::vector<engine::Vector3>{{-5, -3, 0}, {5, 3, 0}});
        fit = cam->AddComponent<LoadingSceneFit>();
        fit->plane = plane;
        fit->moveNode = node;
    }
    engine::Camera* camera = nullptr;
    GameObject* node = nullptr;
    LoadingSceneFit* fit = nullptr;
};

class LoadingSceneFitTableTest : public LoadingSceneFitTest, public ::testing::WithParamInterface<FitCase> {};

// With a 20-wide plane and a 60 degree view, 20 / (2 * 0.57735) is 17.3205. Dividing by the aspect
// 1920 / 1080 gives 9.7428, and by 1024 / 768 gives 12.9904.
TEST_P(LoadingSceneFitTableTest, PlaneFillsTheViewWidth) {
    Build(GetParam().width, GetParam().height);
    StepFrames(1);
    EXPECT_NEAR(node->transform()->position().z, GetParam().expectedZ, 1e-3);
    EXPECT_EQ(node->transform()->position().x, 0.5f) << "x and y kept";
    EXPECT_EQ(node->transform()->position().y, -1.0f);
}

// d = planeWidth / (2 tan(fov / 2) aspect): wider screens bring the plane closer.
INSTANTIATE_TEST_SUITE_P(Aspects, LoadingSceneFitTableTest,
                         ::testing::Values(FitCase{"FourByThree", 1024, 768, 12.99038f},
                                           FitCase{"SixteenByNine", 1920, 1080, 9.742786f},
                                           FitCase{"NineteenAndAHalfByNine", 2340, 1080, 7.994081f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fit runs again only when the view changes. A node moved by hand to z 99 therefore stays
// there for three frames, until the new pixel size brings it to the 4:3 distance.
TEST_F(LoadingSceneFitTest, UnchangedViewLeavesTheNodeAlone) {
    Build(1920, 1080);
    StepFrames(1);
    node->transform()->SetPosition({0, 0, 99});
    StepFrames(3);
    EXPECT_EQ(node->transform()->position().z, 99.0f);
    camera->pixelWidth = 1024;
    camera->pixelHeight = 768;
    StepFrames(1);
    EXPECT_NEAR(node->transform()->position().z, 12.99038f, 1e-3);
}

// A field of view of 0 makes tan(0) = 0 and so a view width of 0. The component must warn, leave
// the node at z 50 and keep lastDist at 0, while the corners collapse onto the view axis.
TEST_F(LoadingSceneFitTest, ViewWithoutWidthIsGuarded) {
    qmtest::LogCapture log;
    Build(1920, 1080, 0.0f);
    StepFrames(3);
    EXPECT_EQ(node->transform()->position().z, 50.0f) << "no division by a zero width";
    EXPECT_EQ(fit->lastDist, 0.0f);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[LoadingSceneFit] the view has no width"));
    EXPECT_EQ(fit->GetCorners(1.0f)[0], engine::Vector3(0, 0, 1));
}

// The aspect is 2, so the half width is twice the half height. Corner 0 is the upper left and
// corner 3 the lower right.
TEST_F(LoadingSceneFitTest, CornersAtADistance) {
    Build(200, 100, 90.0f);
    StepFrames(1);
    const auto& c = fit->GetCorners(2.0f);  // h = tan(45°) * 2 = 2, w = 4
    EXPECT_NEAR(c[0].x, -4, 1e-5);
    EXPECT_NEAR(c[0].y, 2, 1e-5);
    EXPECT_NEAR(c[3].x, 4, 1e-5);
    EXPECT_NEAR(c[3].y, -2, 1e-5);
    EXPECT_NEAR(c[1].z, 2, 1e-5);
}

}  // namespace
