/*
 * Checks two helpers that hang on the follow camera: a controller that switches a depth camera on
 * while water is near, and plates that follow a target and are updated through one shared list.
 * Both fixtures extend the common camera fixture and work on bare objects without applying a
 * parameter record. The tests change positions, lists or flags, let frames pass and then read the
 * outcome. Thirty default frames make one second, which the counts of 29, 30 and 31 rely on. The
 * plate list is reached through static calls, so plates enter and leave it without holding the
 * manager.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "actors/camera_depth_controller.h"
#include "actors/head_object.h"
#include "actors/tests/camera_test.h"
#include "engine/core/transform.h"
#include "engine/ui/canvas_group.h"

namespace {

using cameratest::CameraTest;
using engine::Vector3;

class DepthTest : public CameraTest {
  protected:
    // The base set-up has to run first, because the depth camera is parented to camObj and the
    // controller is bound to player, and both come from there.
    void SetUp() override {
        CameraTest::SetUp();
        depthObj = engine::GameObject::Create("depth");
        depthObj->transform()->SetParent(camObj->transform(), false);
        depthCam = depthObj->AddComponent<engine::Camera>();
        depth = depthObj->AddComponent<QM::CameraDepthController>();
        ctl->BindPlayer(player);
    }
    // The object is not handed to the controller. A test calls ResetWater after making or
    // destroying water, so that the controller's list matches the scene.
    engine::GameObject* Water(Vector3 at) {
        auto* w = engine::GameObject::Create("water");
        w->SetTag("water");
        w->transform()->SetPosition(at);
        return w;
    }
    engine::GameObject* depthObj = nullptr;
    engine::Camera* depthCam = nullptr;
    QM::CameraDepthController* depth = nullptr;
};

TEST_F(DepthTest, DepthCameraIsOnOnlyWithWaterStrictlyNear) {
    engine::GameObject* w = Water(Vector3(50, 0, 0));  // exactly CullDistance away
    depth->ResetWater();
    StepFrames(31);  // one check a second
    EXPECT_FALSE(depthCam->enabled());
    // At 50 the camera stayed off, and 0.1 nearer it must come on, so the comparison is a strict
    // less-than.
    w->transform()->SetPosition(Vector3(49.9f, 0, 0));
    StepFrames(30);
    EXPECT_TRUE(depthCam->enabled());
    depth->ClearWater();  // no list: the camera keeps its state
    w->transform()->SetPosition(Vector3(500, 0, 0));
    StepFrames(31);
    EXPECT_TRUE(depthCam->enabled());
    engine::Object::DestroyImmediate(w);
    depth->ResetWater();  // an empty list: switched off at the next check
    StepFrames(31);
    EXPECT_FALSE(depthCam->enabled());
}

TEST_F(DepthTest, ReenablingChecksAtOnceThenEverySecond) {
    Water(Vector3(1, 0, 0));
    depth->ResetWater();
    // Controller and camera are switched off separately. When the camera is on again after the
    // controller's return, that can only come from the check made on enabling, since no frame has
    // passed.
    depth->SetEnabled(false);
    depthCam->SetEnabled(false);
    depth->SetEnabled(true);
    EXPECT_TRUE(depthCam->enabled());
    depthCam->SetEnabled(false);
    // 29 frames are about 0.97 s, just short of the next check. The two after them bring the sum
    // to 31 and cross the second.
    StepFrames(29);
    EXPECT_FALSE(depthCam->enabled());
    StepFrames(2);
    EXPECT_TRUE(depthCam->enabled());
}

// Plates against a camera at the origin looking along +z.
class PlateTest : public CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        managerObj = engine::GameObject::Create("plates");
        manager = managerObj->AddComponent<QM::HeadObjectManager>();
        target = engine::GameObject::Create("target");
    }
    // Each plate gets an object of its own. The follow target is assigned before a frame runs, and
    // a test that wants none clears it afterwards.
    template <class T>
    T* Plate(const char* name = "plate") {
        auto* go = engine::GameObject::Create(name);
        auto* p = go->template AddComponent<T>();
        p->followGameObject = target;
        return p;
    }
    engine::GameObject* managerObj = nullptr;
    QM::HeadObjectManager* manager = nullptr;
    engine::GameObject* target = nullptr;
};

// One row of the table: depth is the target's z, scale the expected local x scale, and lift the
// expected height of the plate's position.
struct BillboardCase {
    const char* name;
    float depth;
    float scale;
    float lift;
};

class BillboardTest : public PlateTest, public ::testing::WithParamInterface<BillboardCase> {};

TEST_P(BillboardTest, ScaleAndLiftFollowTheClampedDepth) {
    const BillboardCase& c = GetParam();
    auto* plate = Plate<QM::HeadObjectBillboard>();
    target->transform()->SetPosition(Vector3(0, 0, c.depth));
    StepFrames(1);
    // The blend is the clamped depth over the span: scale 0.003 + d / 19 x 0.017.
    EXPECT_NEAR(plate->transform()->localScale().x, c.scale, 1e-4f);
    EXPECT_NEAR(plate->position().y, c.lift, 1e-3f);
    // The plate faces the same way as the camera, along +z, and is not turned back towards it.
    qmtest::ExpectNear(plate->transform()->forward(), Vector3(0, 0, 1));
}

// The near distance is not subtracted before dividing. The depth is held to 1 to 20, so the blend
// runs from 1/19 to 20/19 and ends slightly above one. The lifts fit -0.3 + d / 19 x 0.4: ten
// units give -0.3 + 0.2105 = -0.0895, and fifty count as 20 and give 0.121.
INSTANTIATE_TEST_SUITE_P(Cases, BillboardTest,
                         ::testing::Values(BillboardCase{"HalfAUnitUsesTheNearDistance", 0.5f, 0.0038947f, -0.27895f},
                                           BillboardCase{"TenUnits", 10.0f, 0.0119474f, -0.08947f},
                                           BillboardCase{"FiftyUnitsUsesTheFarDistance", 50.0f, 0.0208947f, 0.12105f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The offset has to be applied to the followed point afresh in each frame. Added to the plate's
// own last position, it would have carried x from 1 to 11 after the ten further frames.
TEST_F(PlateTest, HorizontalOffsetDoesNotDrift) {
    auto* plate = Plate<QM::HeadObjectBillboard>();
    target->transform()->SetPosition(Vector3(0, 0, 5));
    plate->offset = Vector3(1, 0, 0);
    StepFrames(1);
    const float x = plate->transform()->position().x;
    StepFrames(10);
    EXPECT_NEAR(plate->transform()->position().x, x, 1e-5f);
    EXPECT_NEAR(x, 1.0f, 1e-5f);
}

TEST_F(PlateTest, WithoutFollowedObjectSitsAtItsInitialPosition) {
    auto* plate = Plate<QM::HeadObjectBillboard>();
    plate->followGameObject = nullptr;
    plate->initPosition = Vector3(3, 4, 5);
    // A position set by hand must not leak into the follow position, which comes from initPosition
    // while nothing is followed.
    plate->SetPosition(Vector3(0, 9, 0));
    EXPECT_EQ(plate->GetFollowPosition(), Vector3(3, 4, 5));
}

TEST_F(PlateTest, VisibilityUsesTheCanvasGroupOrTheChildren) {
    auto* plate = Plate<QM::HeadObjectBase>();
    auto* child = engine::GameObject::Create("child");
    child->transform()->SetParent(plate->transform(), false);
    StepFrames(1);
    plate->SetVisible(false);
    EXPECT_FALSE(child->activeSelf());
    // The child is switched back on behind the plate's back, so a repeated hide that did any work
    // would show up as an inactive child.
    child->SetActive(true);
    plate->SetVisible(false);  // unchanged: nothing touched
    EXPECT_TRUE(child->activeSelf());
    auto* grouped = Plate<QM::HeadObjectBase>("grouped");
    auto* group = grouped->gameObject()->AddComponent<engine::CanvasGroup>();
    StepFrames(1);
    grouped->SetVisible(false);
    EXPECT_EQ(group->alpha(), 0.0f);
    grouped->SetVisible(true);
    EXPECT_EQ(group->alpha(), 1.0f);
}

// Counts its updates and may remove plates while the pass runs.
class CountingPlate : public QM::HeadObjectBase {
  public:
    int updates = 0;
    std::vector<QM::HeadObjectBase*> removeOnUpdate;
    bool destroyOnUpdate = false;
    void UpdateHeadObject() override {
        ++updates;
        for (auto* p : removeOnUpdate) QM::HeadObjectManager::RemoveHeadObject(p);
        // This comes last because it destroys the plate's own object, after which no member may be
        // read.
        if (destroyOnUpdate) engine::Object::DestroyImmediate(gameObject());
    }
};

TEST_F(PlateTest, ListHoldsEachPlateOnceAndNothingDestroyed) {
    auto* a = Plate<CountingPlate>("a");
    auto* b = Plate<CountingPlate>("b");
    auto* c = Plate<CountingPlate>("c");
    StepFrames(1);
    // The plates are already listed after the first frame, so this is a second add of a, and the
    // size must stay 3.
    QM::HeadObjectManager::AddHeadObject(a);
    EXPECT_EQ(QM::HeadObjectManager::HeadObjects().size(), 3u);
    EXPECT_EQ(QM::HeadObjectManager::GetInstance(), manager);
    // Removals during the pass: a removes b (not yet run) and destroys itself.
    a->removeOnUpdate = {b};
    a->destroyOnUpdate = true;
    // The first frame may already have raised the counters, so the pass is judged by differences.
    // One more for c shows that dropping two entries ahead of it neither skips it nor runs it
    // twice.
    const int bBefore = b->updates, cBefore = c->updates;
    manager->UpdateHeadObjectList();
    EXPECT_EQ(b->updates, bBefore);
    EXPECT_EQ(c->updates, cBefore + 1);
    EXPECT_EQ(QM::HeadObjectManager::HeadObjects(), (std::vector<QM::HeadObjectBase*>{c}));
    engine::Object::DestroyImmediate(c->gameObject());  // destroyed without removal
    EXPECT_TRUE(QM::HeadObjectManager::HeadObjects().empty());
    // A last frame runs the manager on the emptied list.
    StepFrames(1);
}

}  // namespace
