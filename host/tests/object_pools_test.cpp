/*
 * Two kinds of pool are tested. EasyObjectPoolMgr keeps static pools by name and makes their
 * instances from a template, while ObjectsPooler is a component that stacks existing objects by
 * key and hands them out again. The tests follow objects through taking, returning, growing and
 * clearing, using the log, the counts and weak references to see what happened. Both kinds are
 * also cleared while an object's OnDestroy gives more objects back, after which none may be left
 * alive and unheld. The manager's pools and the asset loader outlive a test, so the fixture resets
 * them.
 */
#include "host/object_pools.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "engine/core/core.h"
#include "engine/core/template.h"
#include "host/host_assets.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"

namespace {

using QM::EasyObjectPoolMgr;
using QM::PoolIncType;
using QM::PoolObject;

// Runs a test's code when its object is destroyed (the scripts' OnDestroy handing objects back).
class DestroyHook : public engine::Component {
  public:
    std::function<void()> onDestroy;
    void OnDestroy() override {
        // The component is added before its code is set, and calling an empty std::function would
        // throw.
        if (onDestroy) onDestroy();
    }
};

// The position differs from the default so that a test can tell whether instances keep the
// template's placement.
QM::PoolTemplate Cell() {
    return std::make_shared<engine::TemplateAsset>("cell",
                                                   nlohmann::json{{"name", "cell"}, {"position", {1, 2, 3}}});
}

class NamedPoolTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        root_ = engine::GameObject::Create("PoolRoot");
        // The root is away from the origin so that local and world positions differ: a cell at
        // local (1, 2, 3) is at world (11, 2, 3).
        root_->transform()->SetPosition({10, 0, 0});
        EasyObjectPoolMgr::SetRootGameObject(root_);
        // The loader knows one path and returns null for the rest, which plays the part of a
        // missing asset. It captures the fixture, so TearDown must replace it before the fixture
        // is gone.
        QM::HostAssets::SetLoader([this](const std::string& path) -> engine::AssetPtr {
            ++loads_[path];
            return path == "Assets/Res/ui/cell.prefab" ? Cell() : nullptr;
        });
    }
    void TearDown() override {
        // The pools go first, while the engine and their objects still exist.
        EasyObjectPoolMgr::ClearPool();
        QM::HostAssets::SetLoader({});
        EngineTest::TearDown();
    }
    engine::GameObject* root_ = nullptr;
    // Counts loads by path, including paths that gave nothing.
    std::map<std::string, int> loads_;
};

TEST_F(NamedPoolTest, AutoCreatedFixedPoolRunsOut) {
    qmtest::LogCapture log;
    const std::string name = "Assets/Res/ui/cell.prefab";
    std::vector<engine::GameObject*> taken;
    // The first call finds no pool and creates one with three instances; the next two take from
    // it.
    for (int i = 0; i < 3; ++i) taken.push_back(EasyObjectPoolMgr::GetObjectFromPool(name, true, 3));
    for (auto* go : taken) {
        ASSERT_NE(go, nullptr);
        EXPECT_TRUE(go->activeSelf());
        EXPECT_EQ(go->name(), name);
        EXPECT_EQ(go->transform()->parent(), root_->transform());
        EXPECT_FALSE(go->GetComponent<PoolObject>()->isPooled);
    }
    // Size counts handed-out instances as well as idle ones, so it is still 3 with all of them
    // taken.
    EXPECT_EQ(EasyObjectPoolMgr::FindPool(name)->Size(), 3);
    EXPECT_EQ(EasyObjectPoolMgr::GetObjectFromPool(name, true, 3), nullptr);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "[EasyObjectPoolMgr]:No object available in " + name));
    // Four takes caused one load, because only creating the pool needs the asset.
    EXPECT_EQ(loads_[name], 1);
}

TEST_F(NamedPoolTest, IdleInstancesAreInactiveUnderRootKeepingLocalPlacement) {
    EasyObjectPoolMgr::InitPoolFromPrefab("cells", Cell(), 2, PoolIncType::FIXED);
    // The instances are made when the pool is set up, not at the first take.
    ASSERT_EQ(root_->transform()->childCount(), 2);
    auto* child = root_->transform()->GetChild(0);
    EXPECT_FALSE(child->gameObject()->activeSelf());
    // Had parenting kept the world position instead, the local x would be 1 - 10 = -9.
    EXPECT_EQ(child->localPosition(), engine::Vector3(1, 2, 3));
    EXPECT_EQ(child->gameObject()->name(), "cells");
    EXPECT_TRUE(child->gameObject()->GetComponent<PoolObject>()->isPooled);
    auto* go = EasyObjectPoolMgr::GetObjectFromPool("cells", false, 0);
    ASSERT_NE(go, nullptr);
    EXPECT_FALSE(go->activeSelf());  // not activated without autoActive
    EXPECT_EQ(go->transform()->parent(), root_->transform());
}

// expectedSize counts idle and taken instances together, and lastTakeSucceeds speaks of the final
// take only.
struct GrowthCase {
    const char* name;
    PoolIncType type;
    int initial;
    int takes;
    int expectedSize;
    bool lastTakeSucceeds;
};
void PrintTo(const GrowthCase& c, std::ostream* os) {
    *os << c.name;
}

class PoolGrowthTest : public NamedPoolTest, public ::testing::WithParamInterface<GrowthCase> {};

// Nothing is returned between takes, so a take that finds no idle instance has to go through the
// growth policy.
TEST_P(PoolGrowthTest, GrowsByPolicy) {
    const auto& c = GetParam();
    EasyObjectPoolMgr::InitPoolFromPrefab("p", Cell(), c.initial, c.type);
    engine::GameObject* last = nullptr;
    for (int i = 0; i < c.takes; ++i) last = EasyObjectPoolMgr::GetObjectFromPool("p", true, 0);
    EXPECT_EQ(EasyObjectPoolMgr::FindPool("p")->Size(), c.expectedSize);
    EXPECT_EQ(last != nullptr, c.lastTakeSucceeds);
}

// DOUBLE from 4 grows to 8 on the fifth take. From 1 it grows to 2 on the second take and 4 on the
// third. INCREMENT adds one instance for each take that finds nothing idle, so even an initial
// size of 0 works. FIXED with 2 gives null on the third take.
INSTANTIATE_TEST_SUITE_P(
    Policies, PoolGrowthTest,
    ::testing::Values(GrowthCase{"IncrementFromZero", PoolIncType::INCREMENT, 0, 2, 2, true},
                      GrowthCase{"IncrementHoldsOne", PoolIncType::INCREMENT, 0, 1, 1, true},
                      GrowthCase{"DoubleFour", PoolIncType::DOUBLE, 4, 5, 8, true},
                      GrowthCase{"DoubleTwice", PoolIncType::DOUBLE, 1, 3, 4, true},
                      GrowthCase{"FixedNeverGrows", PoolIncType::FIXED, 2, 3, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NamedPoolTest, DoubleHandsOutOneOfTheNewInstances) {
    EasyObjectPoolMgr::InitPoolFromPrefab("d", Cell(), 4, PoolIncType::DOUBLE);
    std::set<engine::GameObject*> first;
    for (int i = 0; i < 4; ++i) first.insert(EasyObjectPoolMgr::GetObjectFromPool("d", true, 0));
    auto* fifth = EasyObjectPoolMgr::GetObjectFromPool("d", true, 0);
    // The first four are still in use, so handing one of them out again would give it two users.
    EXPECT_EQ(first.count(fifth), 0u);
    // The pool grew from 4 to 8 and five are out, which leaves three.
    EXPECT_EQ(EasyObjectPoolMgr::FindPool("d")->IdleCount(), 3);
}

TEST_F(NamedPoolTest, ReturnRules) {
    EasyObjectPoolMgr::InitPoolFromPrefab("a", Cell(), 1, PoolIncType::FIXED);
    EasyObjectPoolMgr::InitPoolFromPrefab("b", Cell(), 1, PoolIncType::FIXED);
    auto* go = EasyObjectPoolMgr::GetObjectFromPool("a", true, 0);
    ASSERT_NE(go, nullptr);
    {
        // Each block has its own capture, so a message from one step can't satisfy the check of
        // another.
        qmtest::LogCapture log;
        EasyObjectPoolMgr::ReturnObjectToPool(go);
        EXPECT_FALSE(go->activeSelf());
        EXPECT_TRUE(go->GetComponent<PoolObject>()->isPooled);
        EXPECT_TRUE(log.Records().empty());
    }
    {
        qmtest::LogCapture log;
        // isPooled stops the second return. Without that the object would be in the idle list
        // twice and could go to two takers.
        EasyObjectPoolMgr::ReturnObjectToPool(go);
        EXPECT_TRUE(
            log.Contains(engine::LogLevel::Warning,
                         "a is already in pool. Why are you trying to return it again? Check usage."));
        EXPECT_EQ(EasyObjectPoolMgr::FindPool("a")->IdleCount(), 1);
    }
    {
        qmtest::LogCapture log;
        auto* plain = engine::GameObject::Create("plain");
        // An object without a PoolObject component names no pool, so it can't be returned
        // anywhere.
        EasyObjectPoolMgr::ReturnObjectToPool(plain);
        EXPECT_TRUE(
            log.Contains(engine::LogLevel::Warning, "Specified object is not a pooled instance: plain"));
        // The manager looks up the pool by mPoolName, so a name without a pool gives a different
        // warning.
        plain->AddComponent<PoolObject>()->mPoolName = "nowhere";
        EasyObjectPoolMgr::ReturnObjectToPool(plain);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "No pool available with name: nowhere"));
    }
    {
        qmtest::LogCapture log;
        auto* fromB = EasyObjectPoolMgr::GetObjectFromPool("b", true, 0);
        // Calling the pool directly goes round the manager's lookup, so the pool must compare
        // names itself. The message gives the object's pool first, then the pool that refused it.
        EasyObjectPoolMgr::FindPool("a")->ReturnObjectToPool(fromB->GetComponent<PoolObject>());
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Trying to add object to incorrect pool b a"));
    }
}

TEST_F(NamedPoolTest, MissingTemplateAndUnknownPool) {
    qmtest::LogCapture log;
    // The failed load and the missing pool are each logged, and no empty pool is left behind under
    // the name.
    EXPECT_EQ(EasyObjectPoolMgr::GetObjectFromPool("Assets/none.prefab", true, 2), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "[ResourceManager] Invalide prefab name for pooling :Assets/none.prefab"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "[EasyObjectPoolMgr]:Invalid pool name specified: Assets/none.prefab"));
    EXPECT_FALSE(EasyObjectPoolMgr::CheckHasPool("Assets/none.prefab"));
    // Without auto-creation an unknown name just gives null.
    EXPECT_EQ(EasyObjectPoolMgr::GetObjectFromPool("never", true, 0), nullptr);
}

TEST_F(NamedPoolTest, ClearPoolDestroysIdleOnlyAndDestroyedIdleAreSkipped) {
    EasyObjectPoolMgr::InitPoolFromPrefab("c", Cell(), 3, PoolIncType::FIXED);
    auto* out = EasyObjectPoolMgr::GetObjectFromPool("c", true, 0);
    // The reference reads as null once its object is destroyed, so it can be tested after the
    // clear where a raw pointer could not.
    engine::Ref<engine::GameObject> outRef(out);
    // An idle instance destroyed elsewhere is never handed out: the top idle one is the second
    // made (the third was taken), so the next take gives the first.
    auto* first = root_->transform()->GetChild(0)->gameObject();
    engine::Object::DestroyImmediate(root_->transform()->GetChild(1)->gameObject());
    auto* next = EasyObjectPoolMgr::GetObjectFromPool("c", true, 0);
    EXPECT_EQ(next, first);
    // One instance is out, one destroyed and one just taken, so a fixed pool of three has nothing
    // left.
    EXPECT_EQ(EasyObjectPoolMgr::GetObjectFromPool("c", true, 0), nullptr);
    // This gives the clear an idle instance to destroy, next to the one still handed out.
    EasyObjectPoolMgr::ReturnObjectToPool(next);
    EasyObjectPoolMgr::ClearPool();
    EXPECT_FALSE(EasyObjectPoolMgr::CheckHasPool("c"));
    EXPECT_TRUE(outRef.get() != nullptr);  // handed-out instances stay
    // Only the instance that was never returned is still under the root.
    EXPECT_EQ(root_->transform()->childCount(), 1);
}

// An idle instance whose OnDestroy hands the taken ones back while the pools are cleared: every
// one of them is destroyed by that clear. FIXED keeps the idle list's room (the returns were left
// alive and untracked); INCREMENT grows it (the clear read freed memory).
class PoolClearTest : public NamedPoolTest, public ::testing::WithParamInterface<PoolIncType> {};

TEST_P(PoolClearTest, ObjectsReturnedDuringTheClearAreDestroyedToo) {
    constexpr int kTaken = 5;
    const bool fixed = GetParam() == PoolIncType::FIXED;
    // Both variants end with five taken and one idle. FIXED starts with 6 and hands out 5.
    // INCREMENT starts with 1, grows to 6 through six takes and then gets the last one back.
    EasyObjectPoolMgr::InitPoolFromPrefab("c", Cell(), fixed ? kTaken + 1 : 1, GetParam());
    std::vector<engine::Ref<engine::GameObject>> all;
    for (int i = 0; i < kTaken + (fixed ? 0 : 1); ++i)
        all.emplace_back(EasyObjectPoolMgr::GetObjectFromPool("c", true, 0));
    if (!fixed) EasyObjectPoolMgr::ReturnObjectToPool(all.back().get());
    ASSERT_EQ(EasyObjectPoolMgr::FindPool("c")->IdleCount(), 1);
    engine::GameObject* idle = nullptr;
    // The idle instance is picked out by its isPooled flag among the root's children.
    for (int i = 0; i < root_->transform()->childCount(); ++i) {
        auto* go = root_->transform()->GetChild(i)->gameObject();
        if (go->GetComponent<PoolObject>()->isPooled) idle = go;
    }
    ASSERT_NE(idle, nullptr);
    // With INCREMENT this instance is already the last entry, so it is listed twice; the entries 0
    // to 4 are the taken ones in both variants.
    all.emplace_back(idle);
    idle->SetActive(true);  // a component's OnDestroy runs only when it has awoken
    auto* hook = idle->AddComponent<DestroyHook>();
    // Back to inactive, the state in which the pool keeps its idle instances.
    idle->SetActive(false);
    // This runs inside ClearPool, so the pool's idle list gains five entries while it is being
    // emptied.
    hook->onDestroy = [&] {
        for (int i = 0; i < kTaken; ++i) EasyObjectPoolMgr::ReturnObjectToPool(all[i].get());
    };
    EasyObjectPoolMgr::ClearPool();
    // The five returned objects must be gone as well as the one that was idle when the clear
    // began.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].get(), nullptr) << "object " << i;
    EXPECT_FALSE(EasyObjectPoolMgr::CheckHasPool("c"));
}

INSTANTIATE_TEST_SUITE_P(Policies, PoolClearTest, ::testing::Values(PoolIncType::FIXED, PoolIncType::INCREMENT),
                         [](const auto& info) {
                             return std::string(info.param == PoolIncType::FIXED ? "Fixed" : "Increment");
                         });

// ---- keyed stacks ----

class ObjectsPoolerTest : public qmtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        host_ = engine::GameObject::Create("Pooler");
        // The pooler is a component, so its Start and its timed sweep run only when a test steps
        // frames.
        pooler_ = host_->AddComponent<QM::ObjectsPooler>();
    }
    engine::GameObject* Make(const std::string& name) { return engine::GameObject::Create(name); }
    engine::GameObject* host_ = nullptr;
    QM::ObjectsPooler* pooler_ = nullptr;
};

TEST_F(ObjectsPoolerTest, ReleaseAndGetPlaceObjects) {
    // The arguments are the key, the number of objects to hold and whether the stack may grow
    // beyond it.
    pooler_->AddConfig("fx", 2, false);
    // A second configuration for a key is refused with an exception and does not replace the
    // first.
    EXPECT_THROW(pooler_->AddConfig("fx", 1, true), std::invalid_argument);
    auto* a = Make("a");
    pooler_->ReleaseObject("fx", a);
    EXPECT_FALSE(a->activeSelf());
    // Held objects are inactive children of the pooler's own object.
    EXPECT_EQ(a->transform()->parent(), host_->transform());
    EXPECT_TRUE(pooler_->HasObject("fx"));
    auto* parent = Make("parent");
    parent->transform()->SetPosition({5, 0, 0});
    auto* got =
        pooler_->GetObject("fx", {1, 2, 3}, engine::Quaternion::Euler({0, 90, 0}), parent->transform());
    ASSERT_EQ(got, a);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(a->transform()->parent(), parent->transform());
    // The requested position is in world space: the parent is at x = 5, so a local placement would
    // have ended at 6.
    EXPECT_NEAR(a->transform()->position().x, 1, 1e-5);
    EXPECT_NEAR(a->transform()->eulerAngles().y, 90, 1e-3);
    // Handing an object out marks the stack as used, which is what the sweep goes by.
    EXPECT_TRUE(pooler_->FindStack("fx")->IsUsed());
    // An empty stack and an unknown key both give null, and no new object is made.
    EXPECT_EQ(pooler_->GetObject("fx", {}, engine::Quaternion::identity(), nullptr), nullptr);
    EXPECT_EQ(pooler_->GetObject("none", {}, engine::Quaternion::identity(), nullptr), nullptr);
    auto* loose = Make("loose");
    pooler_->ReleaseObject("none", loose);  // no stack: the object stays as it was
    EXPECT_TRUE(loose->activeSelf());
    EXPECT_EQ(loose->transform()->parent(), nullptr);
}

TEST_F(ObjectsPoolerTest, LimitDestroysUnlessExpanding) {
    pooler_->AddConfig("k", 1, false);
    pooler_->AddConfig("e", 1, true);
    auto* a = Make("a");
    engine::Ref<engine::GameObject> b(Make("b"));
    pooler_->ReleaseObject("k", a);
    pooler_->ReleaseObject("k", b.get());
    // The limit is 1 and the stack may not grow, so the second object is destroyed instead of
    // held.
    EXPECT_EQ(b.get(), nullptr);  // destroyed at once
    EXPECT_EQ(pooler_->FindStack("k")->Count(), 1);
    for (int i = 0; i < 3; ++i) pooler_->ReleaseObject("e", Make("x"));
    EXPECT_EQ(pooler_->FindStack("e")->Count(), 3);
    // This trims a grown stack back to its configured limit, here from 3 to 1.
    pooler_->ClearToDefault();
    EXPECT_EQ(pooler_->FindStack("e")->Count(), 1);
    pooler_->ClearObjects("e");
    EXPECT_EQ(pooler_->FindStack("e")->Count(), 0);
    pooler_->ClearAllObjects();
    EXPECT_EQ(pooler_->FindStack("k")->Count(), 0);
    // Clearing removes the objects but leaves the keys, so the stacks can be used again.
    EXPECT_TRUE(pooler_->HasConfig("k"));
}

TEST_F(ObjectsPoolerTest, SweepRemovesKeysUnusedForAPeriod) {
    pooler_->SetClearUnusedObjectSpan(10);
    StepFrames(1);  // Start: the first sweep runs at once (nothing configured yet)
    pooler_->AddConfig("busy", 4, false);
    pooler_->AddConfig("idle", 4, false);
    engine::Ref<engine::GameObject> idleObj(Make("i"));
    pooler_->ReleaseObject("idle", idleObj.get());
    for (int period = 0; period < 3; ++period) {
        // Taking an object in each period keeps the key alive. The idle key got a release but no
        // take, and that does not save it.
        pooler_->ReleaseObject("busy", Make("b"));
        pooler_->GetObject("busy", {}, engine::Quaternion::identity(), nullptr);
        // 31 frames of a third of a second make about 10.33 s, past the span of 10 but well short
        // of a second sweep.
        StepFrames(31, 1.0 / 3.0);  // a little over 10 s of game time: one sweep
        EXPECT_TRUE(pooler_->HasConfig("busy")) << period;
        EXPECT_FALSE(pooler_->HasConfig("idle")) << period;
    }
    // Removing a key also destroys the objects it held.
    EXPECT_EQ(idleObj.get(), nullptr);
}

TEST_F(ObjectsPoolerTest, KeysAddedBeforeStartAreSweptAtOnce) {
    pooler_->AddConfig("early", 1, false);
    // Start sweeps in this first frame, and a key that has not been used by then is removed.
    StepFrames(1);
    EXPECT_FALSE(pooler_->HasConfig("early"));
}

TEST_F(ObjectsPoolerTest, AnObjectIsHeldOnceAcrossKeys) {
    pooler_->AddConfig("k", 4, false);
    pooler_->AddConfig("j", 4, false);
    auto* a = Make("a");
    pooler_->ReleaseObject("k", a);
    // An object already held is ignored, under its own key and under any other. Held twice, it
    // could be given to two callers at once.
    pooler_->ReleaseObject("k", a);
    pooler_->ReleaseObject("j", a);
    EXPECT_EQ(pooler_->FindStack("k")->Count(), 1);
    EXPECT_EQ(pooler_->FindStack("j")->Count(), 0);
    EXPECT_EQ(pooler_->GetObject("k", {}, engine::Quaternion::identity(), nullptr), a);
    // One take empties the stack, which shows that the repeated release added nothing.
    EXPECT_EQ(pooler_->GetObject("k", {}, engine::Quaternion::identity(), nullptr), nullptr);
    EXPECT_EQ(pooler_->GetObject("j", {}, engine::Quaternion::identity(), nullptr), nullptr);
    pooler_->ReleaseObject("j", a);  // handed out again: it may go back anywhere
    EXPECT_EQ(pooler_->FindStack("j")->Count(), 1);
}

// Every way of emptying a stack, while the OnDestroy of an object being destroyed releases five
// new objects into that same stack (more than the stack had room for). Afterwards every object
// is either held by the stack or destroyed: none is left alive and untracked.
struct ClearCase {
    const char* name;
    // The sweep has no call of its own and runs from the frame update, so a case also gets a
    // function that steps a frame.
    std::function<void(QM::ObjectsPooler&, const std::function<void()>& frame)> clear;
    int kept;  // objects the stack holds afterwards
};
void PrintTo(const ClearCase& c, std::ostream* os) {
    *os << c.name;
}

class PoolerClearTest : public ObjectsPoolerTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(PoolerClearTest, ObjectsReleasedDuringTheClearAreAccountedFor) {
    // The limit is 1 but the stack may grow, so the late objects are not destroyed on release for
    // lack of room.
    pooler_->AddConfig("k", 1, true);
    std::vector<engine::Ref<engine::GameObject>> made;
    // Each object made is recorded, including those made during the clear, so the live ones can be
    // counted afterwards. The raw pointer returned stays good when the vector moves its entries.
    auto make = [&](const std::string& n) {
        made.emplace_back(Make(n));
        return made.back().get();
    };
    pooler_->ReleaseObject("k", make("a"));
    auto* hooked = make("hooked");
    hooked->AddComponent<DestroyHook>()->onDestroy = [&] {
        for (int i = 0; i < 5; ++i) pooler_->ReleaseObject("k", make("late" + std::to_string(i)));
    };
    // The hooked object is released after "a" so that ClearToDefault, which keeps one object,
    // still destroys it and runs the hook.
    pooler_->ReleaseObject("k", hooked);
    GetParam().clear(*pooler_, [this] { StepFrames(1); });
    // If the hooked object had survived, the hook would never have run and the counts below would
    // prove nothing.
    EXPECT_FALSE(made[1]) << "the hooked object is destroyed";
    int alive = 0;
    for (const auto& r : made) alive += r ? 1 : 0;
    const auto* stack = pooler_->FindStack("k");
    // The sweep removes the key itself, so a missing stack counts as holding nothing.
    EXPECT_EQ(stack ? stack->Count() : 0, GetParam().kept);
    // Seven objects were made: "a", the hooked one and five late ones. As many must be alive as
    // the stack holds, or one has slipped out of its control.
    EXPECT_EQ(alive, GetParam().kept) << "alive objects the stack does not hold";
}

// ClearToDefault ends with one object, the limit set in the test; the other three ways must leave
// none, even though five arrive during the clear.
INSTANTIATE_TEST_SUITE_P(
    Clears, PoolerClearTest,
    ::testing::Values(
        ClearCase{"ClearAllObjects", [](QM::ObjectsPooler& p, const auto&) { p.ClearAllObjects(); }, 0},
        ClearCase{"ClearObjects", [](QM::ObjectsPooler& p, const auto&) { p.ClearObjects("k"); }, 0},
        ClearCase{"ClearToDefault", [](QM::ObjectsPooler& p, const auto&) { p.ClearToDefault(); }, 1},
        // The component's Start runs the first sweep: the key was never used, so it goes.
        ClearCase{"UnusedKeySweep", [](QM::ObjectsPooler&, const auto& frame) { frame(); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
