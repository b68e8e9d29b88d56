// The singleton component base: find, create, survive loads, renew after destroy and quit.

#include "host/singleton_component.h"

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "testing/engine_test.h"

using engine::GameObject;

namespace QM::ABTools {
// The smallest possible manager: it passes itself as the template argument, so the base can create
// and return the exact type.
class TestManager : public QM::SingletonComponent<TestManager> {
  public:
    // Forms the object's name: the base puts "SingletonOf" in front of this text.
    static constexpr std::string_view TypeName() { return "QM.ABTools.TestManager"; }
};
}  // namespace QM::ABTools

namespace {

using QM::ABTools::TestManager;
using SingletonTest = qmtest::EngineTest;

// Later reads and CreateSingleton must return the first instance. The object count of 1 shows that
// no spare object was made on the way.
TEST_F(SingletonTest, FirstReadCreatesTheNamedObjectOnce) {
    TestManager* a = TestManager::Instance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->gameObject()->name(), "SingletonOfQM.ABTools.TestManager");
    EXPECT_EQ(a->gameObject()->scene(), engine::kKeepAcrossLoadsScene);
    EXPECT_EQ(TestManager::Instance(), a);
    EXPECT_EQ(TestManager::CreateSingleton(), a);
    EXPECT_EQ(engine::World::AllObjects().size(), 1u);
}

// An instance already in the scene is found rather than created, and by the time Instance returns
// its object belongs to the scene that is kept across loads.
TEST_F(SingletonTest, PlacedInstanceIsReused) {
    GameObject* placed = GameObject::Create("managers");
    auto* t = placed->AddComponent<TestManager>();
    EXPECT_EQ(TestManager::Instance(), t);
    EXPECT_EQ(engine::World::AllObjects().size(), 1u);
    EXPECT_EQ(placed->scene(), engine::kKeepAcrossLoadsScene);
    engine::World::DestroyScene(0);  // a scene unload keeps it
    EXPECT_EQ(TestManager::Instance(), t);
}

TEST_F(SingletonTest, DestroyedInstanceIsReplaced) {
    TestManager* a = TestManager::Instance();
    engine::Ref<GameObject> old(a->gameObject());
    engine::Object::Destroy(a->gameObject());
    // The destroy is given a frame to take effect before the reference is checked.
    StepFrames(1);
    EXPECT_FALSE(old);
    // Not compared with the old pointer, since a new object may get the same address; being alive
    // and the only object is the proof.
    TestManager* b = TestManager::Instance();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->alive());
    EXPECT_EQ(engine::World::AllObjects().size(), 1u);
}

TEST_F(SingletonTest, QuitEmptiesTheInstance) {
    GameObject* placed = GameObject::Create("placed");
    placed->AddComponent<TestManager>();
    TestManager* a = TestManager::Instance();
    engine::World::SendApplicationQuit();  // the object stays, but the instance is emptied
    EXPECT_TRUE(a->alive());
    GameObject* other = GameObject::Create("other");
    auto* second = other->AddComponent<TestManager>();
    // Both objects exist, so the first is switched off to make the result certain: the search
    // passes over inactive objects and finds the second. A cached instance would still have
    // returned the first.
    a->gameObject()->SetActive(false);
    EXPECT_EQ(TestManager::Instance(), second);
}

}  // namespace
