/*
 * Imports script tables into level object components and compares what they export, log and change
 * with hand-written expectations. Table() builds the import side and Expected() the export side
 * for the same shape name, so the round trip checks two separately written tables against each
 * other. That suite crosses the entries of kKinds with five shapes; the single tests after it
 * cover naming, unknown shape text, repeated imports and the NPC's model. The last suite spoils a
 * valid capsule table in one way per case and requires the refused object to stay as it was.
 */
#include "world/sandbox.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "testing/log_capture.h"
#include "world/big_world_trigger.h"
#include "world/tests/world_fixture.h"

namespace {

using engine::GameObject;
using QM::ScriptTable;

// One import table per shape; the export must give it back in its own order and forms.
ScriptTable Table(const std::string& shape) {
    // 42.9 is expected back as 42, so the import cuts the fraction off and does not round. The
    // radius is there for the NPC, which refuses a table without it; Expected() lists it for no
    // kind.
    ScriptTable t = {{"xid", 42.9}, {"position", {1.5, 2, 3}}, {"rotation", {0, 0.70710677, 0, 0.70710677}},
                     {"scale", {1, 2, 1}}, {"radius", 3}};
    // The key is left out, not set to false, so the import has to take a missing hasTrigger as no
    // trigger; the export then writes an explicit false.
    if (shape == "none") return t;
    t["hasTrigger"] = true;
    t["triggerCenter"] = {0, 1, 0};
    if (shape == "Box" || shape == "BoxRotate") {
        t["triggerType"] = "Box";
        t["triggerSize"] = {2, 3, 4};
        if (shape == "BoxRotate") t["isRotate"] = true;
    } else if (shape == "Sphere") {
        t["triggerType"] = "Sphere";
        t["triggerRadius"] = 1.25;
    } else {
        // A shape name not matched above lands here, while Expected() gives an unknown name no
        // shape fields. A new shape needs a branch in both functions.
        t["triggerType"] = "Capsule";
        t["triggerRadius"] = 0.5;
        t["triggerHeight"] = 2.5;
    }
    return t;
}

// The round trip compares dumped text, so the number types matter as well as the values: vectors
// hold floats and the id and shape are integers, as the export is expected to write them.
ScriptTable Expected(const std::string& type, const std::string& shape) {
    ScriptTable e;
    e["xid"] = 42;
    e["type"] = type;
    e["position"] = std::vector<float>{1.5f, 2, 3};
    e["rotation"] = std::vector<float>{0, 0.70710677f, 0, 0.70710677f};
    e["scale"] = std::vector<float>{1, 2, 1};
    e["hasTrigger"] = shape != "none";
    if (shape == "Box" || shape == "BoxRotate") {
        // The import reads the shape as text and the export writes it as a number: Box is 1,
        // Sphere 2 and Capsule 3.
        e["triggerType"] = 1;
        e["triggerSize"] = std::vector<float>{2, 3, 4};
        e["triggerCenter"] = std::vector<float>{0, 1, 0};
        if (shape == "BoxRotate") e["isRotate"] = true;
    } else if (shape == "Sphere") {
        e["triggerType"] = 2;
        e["triggerCenter"] = std::vector<float>{0, 1, 0};
        e["triggerRadius"] = 1.25f;
    } else if (shape == "Capsule") {
        e["triggerType"] = 3;
        e["triggerCenter"] = std::vector<float>{0, 1, 0};
        e["triggerRadius"] = 0.5f;
        e["triggerHeight"] = 2.5f;
    }
    return e;
}

// Pairs the type text expected in the export and in the object name with a way to add the
// component. AddComponent takes the class as a template argument, so each class needs its own
// lambda; the common base pointer lets one test body serve them all.
struct Kind {
    const char* type;
    std::function<QM::SandboxBase*(GameObject*)> add;
};

// The suite below picks entries by index, so its Range(0, 9) has to grow with this table, or an
// added kind is not run.
const Kind kKinds[] = {
    {"SandboxBase", [](GameObject* g) { return g->AddComponent<QM::SandboxBase>(); }},
    {"NPC", [](GameObject* g) { return g->AddComponent<QM::NPC>(); }},
    {"SceneEventTrigger", [](GameObject* g) { return g->AddComponent<QM::SceneEventTrigger>(); }},
    {"Custom", [](GameObject* g) { return g->AddComponent<QM::Custom>(); }},
    {"DynamicObstacle", [](GameObject* g) { return g->AddComponent<QM::DynamicObstacle>(); }},
    {"AmbientSound", [](GameObject* g) { return g->AddComponent<QM::AmbientSound>(); }},
    {"Item", [](GameObject* g) { return g->AddComponent<QM::Item>(); }},
    {"StartPoint", [](GameObject* g) { return g->AddComponent<QM::StartPoint>(); }},
    {"TransferPoint", [](GameObject* g) { return g->AddComponent<QM::TransferPoint>(); }},
};

// The parameter is an index into kKinds and a shape name: 9 kinds times 5 shapes give 45 tests.
class SandboxRoundTripTest : public qmtest::WorldTest,
                             public ::testing::WithParamInterface<std::tuple<int, const char*>> {};

TEST_P(SandboxRoundTripTest, ImportThenExportGivesTheTableBack) {
    const Kind& kind = kKinds[std::get<0>(GetParam())];
    const std::string shape = std::get<1>(GetParam());
    auto* obj = kind.add(GameObject::Create("level_object"));
    ASSERT_TRUE(obj->OnImportData(Table(shape)));
    // The table has no customPrefix, so the import renames "level_object" to type plus id, for
    // example NPC42.
    EXPECT_EQ(obj->gameObject()->name(), std::string(kind.type) + "42");
    EXPECT_EQ(obj->OnExportData().dump(), Expected(kind.type, shape).dump());
    // Of the nine kinds just the plain SandboxBase reports itself as static; a further static kind
    // would need this condition widened.
    EXPECT_EQ(obj->GetIsStatic(), std::string(kind.type) == "SandboxBase");
    if (shape != "none") {
        auto* receiver = obj->GetComponent<QM::TriggerReceiver>();
        ASSERT_TRUE(receiver);
        // Looking for the base class lets one check serve the box, sphere and capsule colliders.
        auto* collider = obj->GetComponent<engine::Collider>();
        ASSERT_TRUE(collider);
        EXPECT_TRUE(collider->isTrigger());
    }
}

INSTANTIATE_TEST_SUITE_P(KindsAndShapes, SandboxRoundTripTest,
                         ::testing::Combine(::testing::Range(0, 9),
                                            ::testing::Values("none", "Box", "BoxRotate", "Sphere", "Capsule")),
                         [](const auto& info) {
                             // gtest requires unique names without spaces or dashes, so type and
                             // shape are simply joined, as in NPCBoxRotate.
                             return std::string(kKinds[std::get<0>(info.param)].type) + std::get<1>(info.param);
                         });

class SandboxTest : public qmtest::WorldTest {};

TEST_F(SandboxTest, NamesWithAndWithoutPrefix) {
    auto* item = GameObject::Create("x")->AddComponent<QM::Item>();
    item->Xid = 7;
    EXPECT_EQ(item->GetGameObjectName(), "Item7");
    // With a prefix the type text drops out of the name and a dash comes before the id: Item7
    // turns into p-7.
    item->CustomPrefix = "p";
    EXPECT_EQ(item->GetGameObjectName(), "p-7");
    ScriptTable t = Table("none");
    t["customPrefix"] = "gate";
    // The import replaces both the prefix "p" and the id 7 before it names the object, hence
    // gate-42.
    ASSERT_TRUE(item->OnImportData(t));
    EXPECT_EQ(item->gameObject()->name(), "gate-42");
    EXPECT_EQ(item->OnExportData()["customPrefix"], "gate");
}

// Text that matches no shape name, letter case included, is not an error: the import carries on
// with a capsule. It can, because the table still holds the radius and height that a capsule
// needs.
TEST_F(SandboxTest, ShapeTextIsExactAndMissingMeansCapsule) {
    for (const char* text : {"box", "BOX", "Cylinder"}) {
        ScriptTable t = Table("Capsule");
        t["triggerType"] = text;
        auto* obj = GameObject::Create("x")->AddComponent<QM::SandboxBase>();
        ASSERT_TRUE(obj->OnImportData(t)) << text;
        EXPECT_EQ(obj->GetComponent<QM::TriggerReceiver>()->Type, QM::TriggerType::Capsule) << text;
    }
    ScriptTable t = Table("Capsule");
    t.erase("triggerType");
    auto* obj = GameObject::Create("y")->AddComponent<QM::SandboxBase>();
    ASSERT_TRUE(obj->OnImportData(t));
    EXPECT_TRUE(obj->GetComponent<engine::CapsuleCollider>());
}

// A repeated import adds the collider of the new shape without removing others, and takes up an
// existing collider of the same type. After Sphere, Box, Box there is one sphere collider, one box
// collider and one receiver, whose type has moved to Box.
TEST_F(SandboxTest, BoxIntoASphereObjectKeepsBothAndReusesColliders) {
    auto* obj = GameObject::Create("x")->AddComponent<QM::SandboxBase>();
    ASSERT_TRUE(obj->OnImportData(Table("Sphere")));
    ASSERT_TRUE(obj->OnImportData(Table("Box")));
    EXPECT_EQ(obj->GetComponent<QM::TriggerReceiver>()->Type, QM::TriggerType::Box);
    EXPECT_TRUE(obj->GetComponent<engine::SphereCollider>()) << "other colliders stay";
    ASSERT_TRUE(obj->OnImportData(Table("Box")));
    EXPECT_EQ(obj->gameObject()->GetComponents<engine::BoxCollider>().size(), 1u);
    EXPECT_EQ(obj->gameObject()->GetComponents<QM::TriggerReceiver>().size(), 1u);
    EXPECT_FALSE(obj->OnExportData().contains("isRotate")) << "absent, not false";
}

TEST_F(SandboxTest, NpcRebindsItsModel) {
    auto* npc = GameObject::Create("x")->AddComponent<QM::NPC>();
    auto* old = GameObject::Create("old_model");
    // The child that hangs under the NPC before the import counts as its earlier model.
    old->transform()->SetParent(npc->transform());
    ScriptTable t = Table("none");
    t["modelFile"] = qmtest::kNpcModel;
    t["animator"] = "Assets/Res/Anim/guard.controller";
    ASSERT_TRUE(npc->OnImportData(t));
    EXPECT_FALSE(GameObject::Find("old_model")) << "the old model goes at once";
    ASSERT_EQ(npc->transform()->childCount(), 1);
    auto* model = npc->transform()->GetChild(0);
    EXPECT_EQ(model->gameObject()->name(), "guard");
    EXPECT_EQ(model->position(), npc->transform()->position());
    // The NPC takes its trigger radius from "radius", not "triggerRadius", and does so even though
    // this table has no trigger.
    EXPECT_EQ(npc->TriggerRadius, 3.0f);
    EXPECT_EQ(npc->AnimatorFile, "Assets/Res/Anim/guard.controller");
    // A failed model load does not fail the import: it still returns true, and the earlier model
    // is gone by then.
    t["modelFile"] = "Assets/Res/Sandbox/Models/none.prefab";
    ASSERT_TRUE(npc->OnImportData(t));
    EXPECT_EQ(npc->transform()->childCount(), 0) << "a model that cannot load leaves no model";
}

// spoil edits a valid capsule table in place. error is a part of the expected log text, so a case
// may give just the quoted key.
struct BadCase {
    const char* name;
    std::function<void(ScriptTable&)> spoil;
    const char* error;
};

class SandboxBadTableTest : public qmtest::WorldTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(SandboxBadTableTest, ImportRefusesAndLeavesTheObjectAlone) {
    qmtest::LogCapture log;
    // The kind matters here: the NoXid case expects "NPC" in its message, and the radius case
    // relies on the NPC's need for a radius.
    auto* obj = GameObject::Create("untouched")->AddComponent<QM::NPC>();
    ScriptTable t = Table("Capsule");
    GetParam().spoil(t);
    EXPECT_FALSE(obj->OnImportData(t));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, GetParam().error)) << GetParam().error;
    // The import has to check the whole table before it writes anything. A bad radius must leave
    // name, id, trigger and scale alone just as a bad xid does; 100000 is the id of a component
    // that has had no import.
    EXPECT_EQ(obj->gameObject()->name(), "untouched");
    EXPECT_EQ(obj->Xid, 100000);
    EXPECT_FALSE(obj->GetComponent<QM::TriggerReceiver>());
    EXPECT_EQ(obj->transform()->localScale(), engine::Vector3::one());
}

// BoxWithoutSize changes only the shape text: the capsule table has a centre, a radius and a
// height but no triggerSize. HugeXid is a proper number that does not fit an integer, so its
// message differs from that of a text id.
INSTANTIATE_TEST_SUITE_P(
    Tables, SandboxBadTableTest,
    ::testing::Values(
        BadCase{"NoXid", [](ScriptTable& t) { t.erase("xid"); }, "[SandboxBase] NPC import: \"xid\" is missing"},
        BadCase{"TextXid", [](ScriptTable& t) { t["xid"] = "7"; }, "\"xid\" is missing or not a number"},
        BadCase{"HugeXid", [](ScriptTable& t) { t["xid"] = 1e12; }, "\"xid\" is out of the integer range"},
        BadCase{"ShortPosition", [](ScriptTable& t) { t["position"] = {1, 2}; }, "\"position\" is missing or not a list"},
        BadCase{"RotationOfText", [](ScriptTable& t) { t["rotation"] = {0, 0, 0, "w"}; }, "\"rotation\""},
        BadCase{"NoScale", [](ScriptTable& t) { t.erase("scale"); }, "\"scale\""},
        BadCase{"HasTriggerText", [](ScriptTable& t) { t["hasTrigger"] = "yes"; }, "\"hasTrigger\" is not a boolean"},
        BadCase{"CapsuleWithoutHeight", [](ScriptTable& t) { t.erase("triggerHeight"); }, "\"triggerHeight\""},
        BadCase{"BoxWithoutSize", [](ScriptTable& t) { t["triggerType"] = "Box"; }, "\"triggerSize\""},
        BadCase{"NoCentre", [](ScriptTable& t) { t.erase("triggerCenter"); }, "\"triggerCenter\""},
        BadCase{"NpcWithoutRadius", [](ScriptTable& t) { t.erase("radius"); }, "\"radius\""},
        BadCase{"NotATable", [](ScriptTable& t) { t = ScriptTable::array({1, 2}); }, "the level data is not a table"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
