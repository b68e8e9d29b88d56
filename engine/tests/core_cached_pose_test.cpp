// The cached world pose, hasChanged and the world matrix; remembered component casts; the
// object lists after O(1) removals.

#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "testing/engine_test.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

class CachedPoseTest : public qmtest::EngineTest {
  protected:
    // root -> mid -> leaf, each offset, turned and scaled.
    void SetUp() override {
        EngineTest::SetUp();
        Transform* parent = nullptr;
        // Walks the addresses of the three fields, so each pass fills one field and the next pass
        // parents to it.
        for (Transform** t : {&root, &mid, &leaf}) {
            auto* go = GameObject::Create("n");
            // Passing false keeps local values as they are; the setters that follow then define
            // the pose relative to the parent.
            if (parent) go->transform()->SetParent(parent, false);
            *t = go->transform();
            (*t)->SetLocalPosition(Vector3(1, 2, 3));
            (*t)->SetLocalEulerAngles(Vector3(0, 90, 0));
            (*t)->SetLocalScale(Vector3(2, 2, 2));
            parent = *t;
        }
    }
    static void ExpectNear(Vector3 a, Vector3 b) {
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.y, b.y, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    }
    Transform* root = nullptr;
    Transform* mid = nullptr;
    Transform* leaf = nullptr;
};

// The world position composed from the local values on each call, as before the cache.
Vector3 Composed(const Transform* t) {
    // Starts with the position in the parent's space, then lets each ancestor scale, turn and
    // offset it, in that order, until the root is done. It reads local values only, so it stays
    // independent of the cached pose it is compared with.
    Vector3 p = t->localPosition();
    for (const Transform* a = t->parent(); a; a = a->parent())
        p = a->localPosition() + a->localRotation() * Vector3::Scale(a->localScale(), p);
    return p;
}

TEST_F(CachedPoseTest, ReadsFollowEveryChangeUpTheChain) {
    ExpectNear(leaf->position(), Composed(leaf));
    // The pose was read just before, so the leaf must notice a change two levels above it.
    root->SetLocalPosition(Vector3(11, 2, 3));
    ExpectNear(leaf->position(), Composed(leaf));
    mid->SetLocalScale(Vector3(1, 3, 1));
    ExpectNear(leaf->position(), Composed(leaf));
    // Per axis the scales multiply down the chain: 2 * 1 * 2 = 4 for x and z, 2 * 3 * 2 = 12 for
    // y. The quarter turns about y swap only x and z, which are equal here.
    ExpectNear(leaf->lossyScale(), Vector3(4, 12, 4));
    // A world position has to be turned back into a local one, and the leaf below must follow as
    // well.
    mid->SetPosition(Vector3(0, 0, 0));
    ExpectNear(mid->position(), Vector3(0, 0, 0));
    ExpectNear(leaf->position(), Composed(leaf));
    // Reparenting with the world pose kept, then moving the old parent.
    const Vector3 before = leaf->position();
    leaf->SetParent(nullptr, true);
    ExpectNear(leaf->position(), before);
    // The leaf is a root by now, so moving its former ancestor must leave it where it is.
    root->SetLocalPosition(Vector3(0, 0, 0));
    ExpectNear(leaf->position(), before);
    // Here the local values are kept instead, so the world pose changes with the new parent.
    leaf->SetParent(root, false);
    ExpectNear(leaf->position(), Composed(leaf));
}

TEST_F(CachedPoseTest, HasChangedIsSetThroughAncestorsUntilCleared) {
    // Building the chain wrote to all three, so the flags are cleared to let only the writes below
    // set them.
    for (Transform* t : {root, mid, leaf}) t->SetHasChanged(false);
    (void)leaf->position();
    EXPECT_FALSE(leaf->hasChanged()) << "a read is no change";
    mid->SetLocalRotation(Quaternion::Euler(0, 45, 0));
    EXPECT_FALSE(root->hasChanged());
    EXPECT_TRUE(mid->hasChanged());
    EXPECT_TRUE(leaf->hasChanged());
    // Only the leaf is cleared; mid keeps its flag, so the next write must reach the leaf even
    // though mid already counts as changed.
    leaf->SetHasChanged(false);
    mid->SetLocalRotation(Quaternion::Euler(0, 30, 0));  // mid still dirty from before: walks anyway
    EXPECT_TRUE(leaf->hasChanged());
    leaf->SetHasChanged(false);
    root->SetParent(nullptr);  // no change
    EXPECT_FALSE(leaf->hasChanged());
}

TEST_F(CachedPoseTest, WorldMatrixMatchesTheTransformsOwnMapping) {
    const Vector3 local(0.5f, -1, 2);
    const auto& m = leaf->localToWorldMatrix();
    ExpectNear(m.MultiplyPoint3x4(local), leaf->TransformPoint(local));
    // Mapping the point out and back must return it, which checks the inverse against the forward
    // mapping.
    ExpectNear(leaf->worldToLocalMatrix().MultiplyPoint3x4(leaf->TransformPoint(local)), local);
    root->SetLocalPosition(Vector3(-5, 0, 0));
    // The matrix is fetched again after the move, since an ancestor's change must reach it too.
    ExpectNear(leaf->localToWorldMatrix().MultiplyPoint3x4(local), leaf->TransformPoint(local));
}

// Has no tie to Component, so finding it on a component takes a cast across to another base.
struct IFace {
    virtual ~IFace() = default;
    virtual int Id() const = 0;
};
struct Plain : engine::Component {};
// As the second base, IFace normally sits at another address than the Component part, so a
// remembered answer must keep that adjustment as well as the yes or no.
struct WithFace : engine::Component, IFace {
    int Id() const override { return 7; }
};
struct Derived : WithFace {};

TEST_F(CachedPoseTest, ComponentQueriesAnswerAsDynamicCastsDo) {
    auto* go = GameObject::Create("o");
    go->AddComponent<Plain>();
    auto* d = go->AddComponent<Derived>();
    for (int round = 0; round < 2; ++round) {  // the second round reads the remembered answers
        EXPECT_EQ(go->GetComponent<IFace>(), static_cast<IFace*>(d));
        EXPECT_EQ(go->GetComponent<IFace>()->Id(), 7);
        EXPECT_EQ(go->GetComponent<WithFace>(), d);
        EXPECT_EQ(go->GetComponent<Derived>(), d);
        // The three are the Transform, Plain and Derived.
        EXPECT_EQ(go->GetComponents<engine::Component>().size(), 3u);
        EXPECT_EQ(go->GetComponent<Transform>(), go->transform());
    }
    auto* other = GameObject::Create("p");
    // Answers learned from the first object must not make one without such a component match.
    EXPECT_EQ(other->GetComponent<IFace>(), nullptr);
    engine::Object::DestroyImmediate(d);
    EXPECT_EQ(go->GetComponent<IFace>(), nullptr);
}

TEST_F(CachedPoseTest, ObjectListsKeepCreationOrderAfterRemovals) {
    std::vector<GameObject*> made;
    for (int i = 0; i < 200; ++i) made.push_back(GameObject::Create("o" + std::to_string(i)));
    // Removes 0, 3, up to 198, which is 67 objects and leaves 133. Their pointers stay in the
    // vector and must not be followed again.
    for (int i = 0; i < 200; i += 3) engine::Object::DestroyImmediate(made[static_cast<std::size_t>(i)]);
    auto* late = GameObject::Create("late");
    const auto& all = engine::World::AllObjects();
    ASSERT_EQ(all.size(), 3u + 133u + 1u);  // root, mid, leaf, the survivors, late
    EXPECT_EQ(all[3]->name(), "o1");
    EXPECT_EQ(all[4]->name(), "o2");
    EXPECT_EQ(all[5]->name(), "o4");
    EXPECT_EQ(all.back(), late);
    // Of the fixture's chain only root counts here, as mid and leaf have parents.
    EXPECT_EQ(engine::World::RootCount(0), 1 + 133 + 1);
    // 199 is not a multiple of 3, so the last one made survives and must still be found by name.
    EXPECT_EQ(GameObject::Find("o199")->name(), "o199");
}

}  // namespace
