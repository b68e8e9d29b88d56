// The own list's host, resource and network classes as the scripts see them: the golden surface,
// the list order, and snippets that use each class the way a script does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "actions/actor.h"
#include "engine/core/core.h"
#include "engine/device/java_bridge.h"
#include "engine/lua/values.h"
#include "host/cdb.h"
#include "host/code_manager.h"
#include "host/game_main_values.h"
#include "host/update_behavious_mgr.h"
#include "net/client_socket_manager.h"
#include "platform/sdk_manager.h"
#include "resources/tests/store_fixture.h"
#include "script/bindings/bind_lists.h"
#include "script/bindings/lua_start.h"
#include "script/bindings/surface.h"
#include "script/bindings/wrap.h"
#include "testing/engine_test.h"
#include "testing/log_capture.h"
#include "testing/lua_fixture.h"
#include "testing/tcp_test_server.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The classes of this area, in the order of the own list (absent ones read "missing").
const std::vector<std::string> kHostClasses = {
    "QM.Setting",
    "QM.ObjectsPooler",
    "Game",
    "QM.GameMain",
    "QM.Net.Error",
    "QM.Net.ClientSocketManager",
    "QM.Net.ClientSocket",
    "QM.NetworkDispatcher",
    "QM.PoolObject",
    "QM.PostUpdateBehaviour",
    "QM.PreUpdateBehaviour",
    "QM.UpdateBehaviousMgr",
    "QM.CodeManager",
    "QM.DeviceCheckASTC",
    "QM.SdkManager",
    "QM.Utils",
    "QM.VoiceManager",
    "QM.ABTools.AssetBundleManager",
    "QM.ProjectConfigData",
    "QM.ABTools.DlcManager",
    "QM.ABTools.ResourcesManager",
    "Clipboard",
    "ListInt",
    "DictIntStr",
    "String",
};

// The action library's and easing classes registered so far, in the order of the own list.
const std::vector<std::string> kActionClasses = {
    "QM.Easing",           "olvex.ActionBezierAbs", "olvex.ActionDelay",         "olvex.ActionFadeBy",
    "olvex.ActionFadeTo",  "olvex.ActionFadeIn",    "olvex.ActionFadeOut",       "olvex.MoveMethod",
    "olvex.ActionMoveBy",
    "olvex.ActionMoveTo",  "olvex.ActionParallel",  "olvex.ActionRotateBy",      "olvex.ActionRotateTo",
    "olvex.ActionScaleBy", "olvex.ActionScaleTo",   "olvex.ActionSendMessage",   "olvex.ActionSequence",
    "olvex.ActionTintBy",  "olvex.ActionTintTo",    "olvex.ActionUpdateBetween", "olvex.Actor",
};

// The own list's Lua names in their fixed order (the package entries' names follow the stand-ins
// that take the packages' place).
const std::vector<std::string> kOwnListOrder = {
    "QM.AudioObject",
    "QM.UIPlayAudio",
    "QM.Easing",
    "QM.Setting",
    "QM.UICamera",
    "QM.UIRoot",
    "QM.UIRoot.OnTouchEvent",
    "QM.ObjectsPooler",
    "QM.PositionStabilizerParameter",
    "QM.PositionStabilizer",
    "QM.PositionSyncMgr",
    "QM.MaterialQueueSetter",
    "QM.RadiasBlurEffects",
    "QM.RainFX",
    "Game",
    "QM.GameMain",
    "QM.Net.Error",
    "QM.Net.ClientSocketManager",
    "QM.Net.ClientSocket",
    "QM.NetworkDispatcher",
    "QM.TakePhoto",
    "QM.TakePhoto.SavePhotoEvent",
    "QM.TakePhoto.CameraDistanceChange",
    "QM.CameraController",
    "QM.CameraControllerParameters",
    "QM.CameraDepthController",
    "QM.CameraZoomParameters",
    "QM.HeadFollow",
    "QM.HeroInputController",
    "QM.HeroInputController.OnJoystickMoveStartHandler",
    "QM.HeroInputController.OnJoystickMoveEndHandler",
    "QM.HeroInputController.OnClickMountHandler",
    "QM.JumpParameters",
    "QM.LookOnModelController",
    "QM.MovingStatusChangeData",
    "QM.MoveController",
    "QM.MoveControllerWithAgent",
    "QM.PlayerController",
    "QM.PlayFightJoystick",
    "QM.PlayFightJoystickController",
    "QM.ShaderLODController",
    "QM.ShadowMapCamera",
    "QM.ToolController",
    "QM.VirtualLightFollow",
    "TweenParamsForwarder",
    "QM.BigWorldTrigger",
    "QM.MonsterController",
    "QM.SceneStatus",
    "QM.BigWorldTriggerData",
    "QM.BigWorldManager",
    "QM.DepthOfFieldParam",
    "QM.DynamicResolutionBehaviour",
    "QM.SceneSettingManager",
    "QM.SceneTest",
    "QM.SceneUtil",
    "QM.TileInfo",
    "QM.TileManager",
    "QM.TileMaterialManager",
    "QM.TileNodeInfo",
    "QM.UIMaterialProducer",
    "QM.WeatherController",
    "QM.AnimExtension",
    "QM.BillBoard",
    "QM.LandingIndicator",
    "QM.LineLink",
    "QM.MoveTowardsTarget",
    "QM.ScaleTrajectory",
    "QM.StoryBillboard",
    "QM.StoryTimelineUtil",
    "QM.AppointCheck",
    "QM.Test.LightProbeTest",
    "QM.MaterialChangeTest",
    "QM.ModelCheck",
    "QM.ModelEffectCheck",
    "QM.TriggerManager",
    "QM.TriggerReceiver",
    "QM.ContentSizeFitterExt",
    "QM.PoolObject",
    "QM.HeadObjectBase",
    "QM.HeadObjectBillboard",
    "QM.HeadObjectSyncPos",
    "QM.Layer",
    "QM.LocalizationMananger",
    "QM.LoopScrollPrefabSource",
    "QM.RenderTarget",
    "QM.ScreenAutoFitBorder",
    "QM.ScreenAutoFitBase",
    "QM.ScreenAutoFitType",
    "QM.ScreenAutoFitByType",
    "QM.QMSelectable",
    "QM.CanvasScaler",
    "QM.DrawingBoard",
    "QM.DrawingBoard.DrawPointEvent",
    "QM.ExtButton",
    "QM.ExtButton.ButtonClickedEvent",
    "QM.ExtButton.ButtonClickedTouchEventData",
    "QM.ExtButton.LongClickEvent",
    "QM.ExtButton.LongClickStartEvent",
    "QM.ExtButton.DoubleClickedEvent",
    "QM.ExtButton.PointerExitEvent",
    "QM.ExtButton.PointUpEvent",
    "QM.ExtButton.ButtonPointDownEvent",
    "QM.ExtDragButton",
    "QM.ExtDragButton.ButtonOnDragEventData",
    "QM.ExtInputField",
    "QM.ExtInputField.SubmitEvent",
    "QM.ExtInputField.OnChangeEvent",
    "QM.ExtText",
    "QM.LoopScrollRect",
    "QM.LoopHorizontalScrollRect",
    "QM.ScrollDirection",
    "QM.LoopScrollRect.ScrollClickedEvent",
    "QM.LoopScrollRect.ScrollMoveEndEvent",
    "QM.LoopVerticalScrollRect",
    "QM.NestedPrefab",
    "QM.ProgressBar9Sprite",
    "QM.ProgressBar9Sprite.ProgessUpdatePercentEventData",
    "QM.RadioButton",
    "QM.RadioButton.RadioButtonClickEvent",
    "QM.RawSizeImage",
    "QM.RichText",
    "QM.ScalableScrollRect",
    "QM.ScalableScrollRect.ScrollDragEvent",
    "QM.ScalableScrollRect.ScrollDragEndEvent",
    "QM.UIPolygon",
    "QM.UIMaskGauss",
    "QM.ImagePicker",
    "QM.PostUpdateBehaviour",
    "QM.PreUpdateBehaviour",
    "QM.UpdateBehaviousMgr",
    "QM.CodeManager",
    "QM.DeviceCheckASTC",
    "QM.MemoryInfo",
    "QM.SdkManager",
    "QM.SetApplication",
    "QM.Utils",
    "QM.VoiceManager",
    "QM.ABTools.AssetBundleManager",
    "QM.ProjectConfigData",
    "QM.ABTools.DlcManager",
    "QM.ABTools.ResourcesManager",
    "olvex.ActionBezierAbs",
    "olvex.ActionDelay",
    "olvex.ActionFadeBy",
    "olvex.ActionFadeTo",
    "olvex.ActionFadeIn",
    "olvex.ActionFadeOut",
    "olvex.MoveMethod",
    "olvex.ActionMoveBy",
    "olvex.ActionMoveTo",
    "olvex.ActionParallel",
    "olvex.ActionRotateBy",
    "olvex.ActionRotateTo",
    "olvex.ActionScaleBy",
    "olvex.ActionScaleTo",
    "olvex.ActionSendMessage",
    "olvex.ActionSequence",
    "olvex.ActionTintBy",
    "olvex.ActionTintTo",
    "olvex.ActionUpdateBetween",
    "olvex.Actor",
    "engine.TweenAnimation",
    "Clipboard",
    "ListInt",
    "DictIntStr",
    "String",
    "TextKit.TextBase",
    "SceneText",
    "InterfaceText",
    "TextColorGradient",
    "engine.CameraBrain",
    "engine.VirtualCamera",
    "VideoDisplayGraphic",
    "VideoMediaPlayer",
    "MediaPlayerEvent",
    "MediaPlayerEvent.EventType",
};

// Binary mode keeps the bytes as they are on disk, which matters both for comparing golden text
// and for the bundle bytes OneBundle serves. A file that can't be opened gives an empty string
// instead of an error, so a golden file that is absent shows up as a full difference in
// CheckGolden.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole start on a fresh state: the four lists, the byte array and the helper table.
class HostSurface : public qmtest::EngineTest, public qmtest::LuaHarness {
  protected:
    using LuaHarness::Run;
    // The order matters: the engine comes up before the Lua state, and the bind lists are
    // registered before StartLuaRuntime, which works through them. A fatal failure here keeps the
    // test body from running, so the tests can count on a started runtime.
    void SetUp() override {
        EngineTest::SetUp();
        StartLua();
        QM::Lua::RegisterBindLists();
        QM::Lua::LuaStartOptions options;
        options.attachToScene = false;
        // The capture has to exist before the runtime starts, because it collects the declarations
        // made while it is alive. It is a local, so its result is copied into decls_ before SetUp
        // returns.
        engine::lua::DeclCapture capture;
        ASSERT_TRUE(QM::Lua::StartLuaRuntime(state(), options));
        decls_ = capture.decls();
    }
    // The Lua state stops first, while the engine is still up. The socket, timing, code and game
    // values are process-wide and outlive a fixture object, so they are reset here to keep one
    // test's callbacks and settings, such as the fps of 12 written below, away from the next.
    void TearDown() override {
        StopLua();
        QM::Net::ClientSocketManager::Reset();
        QM::UpdateBehaviousMgr::ResetStatics();
        QM::CodeManager::ResetStatics();
        QM::GameMainValues::ResetValues();
        EngineTest::TearDown();
    }
    // Real sockets at work: waits on the peer with a generous deadline, timing nothing.
    bool RunUntil(const char* code, const char* doneGlobal, std::chrono::milliseconds deadline = 5s) {
        auto end = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < end) {
            // The snippet runs again on every pass, so it must bear repetition. A Lua error ends
            // the wait at once with false, the same answer a timeout gives; the caller's
            // ASSERT_TRUE stops the test in both cases.
            if (!Run(code)) return false;
            if (Bool(doneGlobal)) return true;
            // The short sleep gives the socket work time to progress between polls without
            // spinning a core.
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // The golden file is the declared surface; the live registry must show the same. The host
    // entry QM.GameMain is filled by the start-up, which sits above this library: here it reads
    // "missing", and the start-up's tests check its block in the same file.
    void CheckGolden(const char* file, const std::vector<std::string>& classes) {
        // The path leads into the source tree, so a rewrite changes the checked-in golden file and
        // not a copy in the build folder.
        fs::path golden = fs::path(QM_SOURCE_DIR) / "script/bindings/tests/golden" / file;
        std::string declared = QM::Lua::DescribeDeclared(decls_, classes);
        std::string text = ReadFile(golden);
        // The host block is taken out of the old text before the rewrite, because opening the file
        // for writing empties it. Written back in place of the "missing" line, it keeps the block
        // that the start-up's tests check.
        std::string hostBlock = QM::Lua::FindBlock(text, "QM.GameMain");
        if (std::getenv("QM_UPDATE_GOLDEN") != nullptr)
            std::ofstream(golden, std::ios::binary) << QM::Lua::ReplaceBlock(declared, "QM.GameMain", hostBlock);
        // The file is read again instead of reusing text, so a run that has just rewritten it
        // compares with the new content. The temporary stream above is closed at the end of its
        // statement, which makes that content complete by now.
        EXPECT_EQ(declared, QM::Lua::ReplaceBlock(ReadFile(golden), "QM.GameMain", "missing QM.GameMain\n"))
            << "set QM_UPDATE_GOLDEN=1 to rewrite " << golden;
        // The second half of the check: the first comparison covers what was declared, this one
        // what the running Lua state shows. A member declared but never registered passes the
        // first and fails here.
        EXPECT_EQ(QM::Lua::DescribeSurface(L(), classes), declared);
    }
    // Declarations in the order they were made, copied from the capture.
    // OwnListKeepsItsOrderAndBasesComeFirst depends on that order, so it must not be sorted.
    std::vector<engine::lua::ClassDecl> decls_;
};

TEST_F(HostSurface, LiveRegistryMatchesTheGoldenFile) {
    CheckGolden("host_surface.txt", kHostClasses);
}

TEST_F(HostSurface, ActionClassesMatchTheirGoldenFile) {
    CheckGolden("action_surface.txt", kActionClasses);
}

// Every list entry is a declaration: bases before derived classes, no class, Lua name or wrapper
// name twice, and the hidden members absent from the scripts' side.
TEST_F(HostSurface, DeclarationsKeepTheListInvariants) {
    // Without this, a capture that caught nothing would let the loop below pass with no class
    // looked at.
    ASSERT_FALSE(decls_.empty());
    // The check returns its complaints as text, so comparing with an empty list prints each broken
    // rule on failure instead of a bare false.
    EXPECT_EQ(QM::Lua::CheckDeclarations(decls_), std::vector<std::string>{});
    for (const auto& d : decls_) {
        std::string live = QM::Lua::DescribeClass(L(), d.luaName);
        for (std::string_view hidden : d.hidden) {
            std::string h(hidden);
            // The leading space and the newline or space after the name make this a whole-word
            // search. A hidden "Add" is found as " Add" at a line's end or before more text, but a
            // visible "AddRange" does not trip it. The two lookups cover those two endings.
            EXPECT_EQ(live.find(" " + h + "\n"), std::string::npos) << d.luaName << "." << h;
            EXPECT_EQ(live.find(" " + h + " "), std::string::npos) << d.luaName << "." << h;
        }
    }
}

TEST_F(HostSurface, ActionsAndEasingAsScriptsUseThem) {
    auto* go = engine::GameObject::Create("mover");
    engine::lua::PushPointer(L(), go->transform());
    lua_setglobal(L(), "t");
    // The snippet collects its results in globals, which the checks below read by name. Members
    // kept from scripts read as nil, as Clone does, while a constructor called without its
    // arguments raises, so that call sits in a pcall.
    ASSERT_TRUE(Run(R"(
        half = QM.Easing.EaseInQuad(0.5)
        fn = QM.Easing.GetEasingFunc("EaseOutQuad")
        elastic = olvex.MoveMethod.EasyInOutElastic
        move = olvex.ActionMoveBy({x = 1, y = 2, z = 3}, 1.0)
        moveEased = olvex.ActionMoveBy({x = 1, y = 0, z = 0}, 2.0, olvex.MoveMethod.EaseIn, 0, 0)
        angle = olvex.ActionRotateTo(90, 1.0)
        back = move:Reverse()
        fadeOut = olvex.ActionFadeOut(0.5)
        inherited = type(fadeOut.StepRatio) == "function" and type(fadeOut.Start) == "function"
        noClone = move.Clone == nil
        okNew = pcall(function() return olvex.ActionMoveBy() end)
    )"));
    // Quadratic ease-in squares its input: 0.5 * 0.5 = 0.25, which a double holds exactly.
    EXPECT_DOUBLE_EQ(Number("half"), 0.25);
    // The easing function reaches Lua as a wrapped native object and not as a Lua function, so a
    // script testing type(fn) == "function" would get false.
    EXPECT_EQ(Type("fn"), "userdata");
    // Enum members arrive as plain integers, so this pins the number itself: reordering the enum
    // would change what scripts see.
    EXPECT_EQ(Integer("elastic"), 9);
    EXPECT_EQ(Type("back"), "userdata");
    EXPECT_EQ(Type("angle"), "userdata");
    EXPECT_TRUE(Bool("inherited")) << "the fades reach ActionFadeTo's members through the parent link";
    EXPECT_TRUE(Bool("noClone"));
    EXPECT_FALSE(Bool("okNew"));
}

TEST_F(HostSurface, ScriptMadeCompositesRunOnAnActor) {
    auto* actor = engine::GameObject::Create("actor")->AddComponent<olvex::Actor>();
    // The sequence takes 0.1 + 0.2 = 0.3 seconds; the parallel lasts as long as its longest delay,
    // also 0.3. The many delays show that a composite takes more than two children from a script.
    ASSERT_TRUE(Run(R"(
        steps = 0
        seq = olvex.ActionSequence(olvex.ActionDelay(0.1),
                                   olvex.ActionUpdateBetween(0, 1, 0.2, function(v) steps = steps + 1; last = v end))
        many = olvex.ActionParallel(olvex.ActionDelay(0.1), olvex.ActionDelay(0.2), olvex.ActionDelay(0.3))
        said = false
        msg = olvex.ActionSendMessage(function() said = true end)
    )"));
    for (const char* name : {"seq", "many", "msg"}) {
        lua_getglobal(L(), name);
        // Check reads the action from the top of the stack, where lua_getglobal has just put it.
        // The pop comes after the attach, because until then the stack slot is what the value is
        // read from; it also leaves the stack level for the next name.
        actor->AttachAction(engine::lua::LuaValue<olvex::ActionPtr>::Check(L(), -1));
        lua_pop(L(), 1);
    }
    // Fifteen frames have to cover the 0.3 seconds that the longest of the three actions needs, or
    // the last check would still find one running.
    StepFrames(15);
    // The number of calls depends on the frame step, so the test asks for more than one. The final
    // value is checked exactly instead: the last step must land on the end of the range, 1, and
    // not just short of it.
    EXPECT_GT(Integer("steps"), 1);
    EXPECT_DOUBLE_EQ(Number("last"), 1.0);
    EXPECT_TRUE(Bool("said"));
    EXPECT_FALSE(actor->hasRunningActions());
}

TEST_F(HostSurface, OwnListKeepsItsOrderAndBasesComeFirst) {
    // These three checks guard the table above against a slip in editing. The size is asserted
    // because the two indexed reads rely on it; the fixed positions, counted from zero, catch an
    // entry dropped in one place and added in another.
    ASSERT_EQ(kOwnListOrder.size(), 176u);
    EXPECT_EQ(kOwnListOrder[44], "TweenParamsForwarder");
    EXPECT_EQ(kOwnListOrder[160], "olvex.Actor");
    // The list holds the wrappers of these names in this order (the start-up component's entry is
    // filled by the host, so it is absent here), and each registered its own Lua name.
    std::vector<std::string> entries, expected, declared;
    // The first of two comparisons: the registered wrapper objects, walked in list order, against
    // the table. QM.GameMain is left out of the expected names, so 175 of the 176 take part.
    for (const auto* a : QM::Lua::BindCustom::GetBindList()) entries.push_back(a->name());
    for (const auto& n : kOwnListOrder)
        if (n != "QM.GameMain") expected.push_back(QM::Lua::WrapperName(n));
    EXPECT_EQ(entries, expected);
    // The capture holds the classes of the whole start, so it is filtered down to the names on the
    // own list. Walking decls_ keeps the order of declaration, and comparing vectors instead of
    // sets checks the order as well as the names.
    for (const auto& d : decls_)
        if (std::find(kOwnListOrder.begin(), kOwnListOrder.end(), d.luaName) != kOwnListOrder.end())
            declared.push_back(QM::Lua::WrapperName(d.luaName));
    EXPECT_EQ(declared, expected);
    const auto& order = state().registrationOrder();
    std::set<std::string> names;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // insert returns false in second when the name is already there, which makes this the
        // check for a Lua name registered twice across all the lists.
        EXPECT_TRUE(names.insert(order[i]->luaName).second) << "twice: " << order[i]->luaName;
        // The walk goes up the whole base chain, not just to the direct parent, so a grandparent
        // registered too late is caught as well.
        for (auto* a = order[i]->base; a != nullptr; a = a->base) {
            auto pos = std::find(order.begin(), order.end(), a);
            // A base that was never registered has no position to compare. The walk steps over it
            // and goes on to the bases above it.
            if (pos == order.end()) continue;
            // With a base at position 3 and its derived class at 10, 3 < 10 holds; the reverse
            // order fails. The index is cast to a signed type because the iterator difference is
            // signed.
            EXPECT_LT(pos - order.begin(), static_cast<std::ptrdiff_t>(i))
                << a->luaName << " after " << order[i]->luaName;
        }
    }
}

// A type known to this test alone, so the start-up can't have bound it. The next test registers it
// as a placeholder and looks at what a class reads like before its wrapper is there.
struct NotDeclaredYet {};

// The parent each entry links to, placeholders included: the list's base column.
TEST_F(HostSurface, EntriesLinkToTheirRegisteredBases) {
    // Each pair is a Lua name and the parent a script would reach, which can differ from the
    // direct C++ base. A dash stands for no registered parent at all.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"QM.AudioObject", "engine.Component"},
        {"QM.MoveControllerWithAgent", "QM.MoveController"},
        {"QM.BigWorldTrigger", "engine.Component"},  // its sandbox base is not registered
        {"QM.HeadObjectBillboard", "QM.HeadObjectBase"},
        {"QM.ScreenAutoFitByType", "QM.ScreenAutoFitBase"},
        {"QM.Layer", "engine.Selectable"},
        {"QM.QMSelectable", "engine.UIBehaviour"},
        {"QM.ExtText", "engine.Text"},
        {"QM.RichText", "QM.ExtText"},
        {"QM.RawSizeImage", "engine.Image"},
        {"QM.UIPolygon", "engine.Graphic"},
        {"QM.ExtButton.ButtonClickedEvent", "engine.UIEvent"},
        {"QM.UIRoot.OnTouchEvent", "LuaEvent_Vector3"},
        {"QM.TakePhoto.SavePhotoEvent", "LuaEvent_bool"},
        {"QM.TakePhoto.CameraDistanceChange", "LuaEvent_float"},
        {"QM.DrawingBoard.DrawPointEvent", "LuaEvent_Vector2"},
        {"QM.ExtInputField.SubmitEvent", "LuaEvent_string"},
        {"QM.ScalableScrollRect.ScrollDragEvent", "LuaEvent_PointerData"},
        {"olvex.ActionFadeIn", "olvex.ActionFadeTo"},
        {"olvex.ActionDelay", "-"},
        {"TextKit.TextBase", "engine.Graphic"},  // no maskable graphic in the stand-in
        {"SceneText", "TextKit.TextBase"},
        {"InterfaceText", "TextKit.TextBase"},
        {"TextColorGradient", "-"},  // its scriptable-asset base is not in the stand-in
    };
    for (const auto& [name, parent] : cases) {
        const engine::lua::ClassInfo* cls = engine::lua::FindClassByName(name);
        // Both checks are fatal because the lines after them use cls: its base is read through the
        // pointer, and a class that isn't registered has no link worth comparing.
        ASSERT_NE(cls, nullptr) << name;
        ASSERT_TRUE(engine::lua::IsRegistered(L(), cls)) << name;
        // Bases that are not registered are passed over until a registered one turns up. That is
        // how QM.BigWorldTrigger comes to engine.Component although its own base isn't on the
        // scripts' side.
        const engine::lua::ClassInfo* p = cls->base ? engine::lua::NearestRegistered(L(), cls->base) : nullptr;
        EXPECT_EQ(p ? p->luaName : "-", parent) << name;
    }
    // A placeholder is a type table without a surface: it reads "missing" until its wrapper lands.
    QM::Lua::Class<NotDeclaredYet>(L(), "Test.NotDeclaredYet").Pending().Finish();
    EXPECT_EQ(QM::Lua::DescribeClass(L(), "Test.NotDeclaredYet"), "missing Test.NotDeclaredYet\n");
    // Indexing the name gives a table, so a script can mention the class without an error, but
    // calling it as a constructor raises, hence the pcall.
    ASSERT_TRUE(Run("t = type(Test.NotDeclaredYet); ok = pcall(function() return Test.NotDeclaredYet() end)"));
    EXPECT_EQ(String("t"), "table");
    EXPECT_FALSE(Bool("ok"));
}

TEST_F(HostSurface, ConstructorsOnlyWhereScriptsMayCreate) {
    // Classes that scripts may create are called like functions; the pooler and the pool object
    // refuse. Properties kept from scripts read as nil without raising, so hidden compares with
    // nil and needs no pcall.
    ASSERT_TRUE(Run(R"(
        cfg = QM.ProjectConfigData()
        cfg.Tag = "demo"; cfg.SdkLogin = true
        tag, sdk = cfg.Tag, cfg.SdkLogin
        hidden = (cfg.VersionUrls == nil) and (cfg.IsValid == nil)
        err = QM.Net.Error(); err.msg = "x"; msg = err.msg
        okPooler = pcall(function() return QM.ObjectsPooler() end)
    )"));
    EXPECT_EQ(String("tag"), "demo");
    EXPECT_TRUE(Bool("sdk"));
    EXPECT_TRUE(Bool("hidden"));
    EXPECT_EQ(String("msg"), "x");
    EXPECT_FALSE(Bool("okPooler"));
    auto [ok, message] = Try("QM.PoolObject()");
    EXPECT_FALSE(ok);
    // The message is searched for as a part of the text, so what Lua or the binding puts around it
    // may change without breaking the test.
    EXPECT_NE(message.find("Can't new this object"), std::string::npos) << message;
}

TEST_F(HostSurface, FrameTimingCallbackAndStatics) {
    // fps can be written and FPS only read, and both give the same value: 12 written through one
    // comes back through the other.
    ASSERT_TRUE(Run(R"(
        calls = 0
        QM.UpdateBehaviousMgr.SetOnUpdateFinished(function(dt) calls = calls + 1; last = dt end)
        QM.UpdateBehaviousMgr.fps = 12
        fps, FPS = QM.UpdateBehaviousMgr.fps, QM.UpdateBehaviousMgr.FPS
    )"));
    EXPECT_EQ(Number("fps"), 12);
    EXPECT_EQ(Number("FPS"), 12);
    auto* go = engine::GameObject::Create("timing");
    // The callback's count below comes from frames stepped with both timing components in the
    // scene, and it must rise by one per frame, not once per component.
    go->AddComponent<QM::PreUpdateBehaviour>();
    go->AddComponent<QM::PostUpdateBehaviour>();
    StepFrames(3);
    EXPECT_EQ(Integer("calls"), 3);
    EXPECT_EQ(Type("last"), "number");
    // Passing nil takes the callback away. One more frame then proves it, because a callback still
    // set would raise the count to 4.
    ASSERT_TRUE(Run("QM.UpdateBehaviousMgr.SetOnUpdateFinished(nil)"));
    StepFrames(1);
    EXPECT_EQ(Integer("calls"), 3);
    // A read-only static refuses a write instead of hiding its value behind a raw field.
    auto [ok, message] = Try("QM.UpdateBehaviousMgr.FPS = 3");
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("property FPS is read-only"), std::string::npos) << message;
    // The value must still be 12 after the refused write. The same line shows the other side of
    // the rule: a name the class doesn't know is accepted as the script's own field, so a typing
    // mistake in a static's name raises nothing.
    ASSERT_TRUE(Run("FPS = QM.UpdateBehaviousMgr.FPS; QM.UpdateBehaviousMgr.ScriptOwnField = 5"));
    EXPECT_EQ(Number("FPS"), 12);
}

// A predicate that changes the list it is asked about: each search answers from the list as
// it was when the search started.
TEST_F(HostSurface, ListSearchesAnswerFromTheListAsTheyFoundIt) {
    struct Case {
        const char* call;
        std::int64_t expected;
    };
    // In the starting list 5, 3, 9, 3 the value 9 sits once, at index 2, so searches from both
    // ends agree. The replacement values 100 to 104 contain no 9: a search that went on in the
    // changed list would come back without a match.
    const Case cases[] = {
        {"l:Find(p)", 9},
        {"l:FindLast(p)", 9},
        {"l:FindIndex(p)", 2},
        {"l:FindLastIndex(p)", 2},
        {"l:FindAll(p).Count", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The whole script is built anew for each case, with the call text appended after "result
        // =". That resets the changed flag, so the predicate swaps the list on its first call in
        // every case, and it runs just once per case.
        ASSERT_TRUE(Run(std::string(R"(
            l = ListInt()
            for _, v in ipairs({5, 3, 9, 3}) do l:Add(v) end
            local changed = false
            p = function(v)
                if not changed then
                    changed = true
                    l:Clear()
                    for _, w in ipairs({100, 101, 102, 103, 104}) do l:Add(w) end
                end
                return v == 9
            end
            result = )") + c.call));
        EXPECT_EQ(Integer("result"), c.expected);
    }
}

TEST_F(HostSurface, ClassLibraryCollectionsAsScriptsUseThem) {
    // The steps build on each other. From 5, 3, 9, 3, RemoveAll takes both threes and leaves 5, 9;
    // Insert at 0 gives 7, 5, 9; the comparer sorts down to 9, 7, 5 and the plain Sort up to 5, 7,
    // 9. That ascending order is what BinarySearch needs. Moving a line changes the expected
    // values after it.
    ASSERT_TRUE(Run(R"(
        local l = ListInt()
        for _, v in ipairs({5, 3, 9, 3}) do l:Add(v) end
        count, idx, last = l.Count, l:IndexOf(3), l:LastIndexOf(3)
        big = l:FindIndex(function(v) return v > 4 end)
        bigFrom = l:FindIndex(1, function(v) return v > 4 end)
        bigLast = l:FindLastIndex(function(v) return v > 4 end)
        allOdd = l:TrueForAll(function(v) return v % 2 == 1 end)
        removed = l:RemoveAll(function(v) return v == 3 end)
        l:Insert(0, 7)
        l:Sort(function(a, b) return b - a end)
        desc = table.concat({l:getItem(0), l:getItem(1), l:getItem(2)}, ",")
        l:Sort()
        found = l:BinarySearch(7)
        missingAt = l:BinarySearch(6)
        sum = 0
        l:ForEach(function(v) sum = sum + v end)
        l:setItem(0, 1)
        first = l:getItem(0)
        arr = l:ToArray()
        arrLen = arr.Length
        okBad, badMsg = pcall(function() return l:getItem(3) end)

        local d = DictIntStr()
        d:Add(1, "one"); d:Add(2, "two")
        d:setItem(3, "three")
        hit, hitValue = d:TryGetValue(2)
        miss, missValue = d:TryGetValue(9)
        dcount, keys = d.Count, d.Keys.Length
        okDup, dupMsg = pcall(function() d:Add(1, "again") end)
        okKey, keyMsg = pcall(function() return d:getItem(9) end)

        local c = Clipboard()
        Clipboard.SetText("copied")
        clip = Clipboard.GetText()
    )"));
    EXPECT_EQ(Integer("count"), 4);
    EXPECT_EQ(Integer("idx"), 1);
    EXPECT_EQ(Integer("last"), 3);
    EXPECT_EQ(Integer("big"), 0);
    // The search starts at index 1, so it passes over the 5 at index 0 that the plain FindIndex
    // stops at, and finds the 9. The index returned still counts from the start of the list, not
    // from where the search began.
    EXPECT_EQ(Integer("bigFrom"), 2);
    EXPECT_EQ(Integer("bigLast"), 2);
    EXPECT_TRUE(Bool("allOdd"));
    EXPECT_EQ(Integer("removed"), 2);
    EXPECT_EQ(String("desc"), "9,7,5");
    EXPECT_EQ(Integer("found"), 1);
    // A value that isn't found gives the complement of the place where it would be inserted. In 5,
    // 7, 9 the value 6 belongs at index 1, so the answer is ~1, which is -2; a negative result
    // therefore means absent.
    EXPECT_EQ(Integer("missingAt"), ~1);
    // The sum 5 + 7 + 9 is taken before setItem overwrites index 0, so the 1 written there doesn't
    // enter it.
    EXPECT_EQ(Integer("sum"), 21);
    EXPECT_EQ(Integer("first"), 1);
    EXPECT_EQ(Integer("arrLen"), 3);
    EXPECT_FALSE(Bool("okBad"));
    // Index 3 is one past the end of the three values left. The text is compared in full, so
    // scripts can match on the exception name at its front, with no file or line prefix before it.
    EXPECT_EQ(String("badMsg"), "ArgumentOutOfRangeException: Index was out of range.");
    EXPECT_TRUE(Bool("hit"));
    EXPECT_EQ(String("hitValue"), "two");
    // A missing key is an ordinary answer for TryGetValue, which returns false, while getItem on
    // the same key 9 raises. Scripts that expect gaps need the first form.
    EXPECT_FALSE(Bool("miss"));
    EXPECT_EQ(Integer("dcount"), 3);
    EXPECT_EQ(Integer("keys"), 3);
    EXPECT_FALSE(Bool("okDup"));
    EXPECT_EQ(String("dupMsg"),
              "ArgumentException: An item with the same key has already been added. Key: 1");
    EXPECT_FALSE(Bool("okKey"));
    EXPECT_EQ(String("keyMsg"), "KeyNotFoundException: The given key '9' was not present in the dictionary.");
    EXPECT_EQ(String("clip"), "copied");
}

// Serves one script bundle (a real constant-database file) as the store's "script3".
class OneBundle : public QM::ScriptBundleSource {
  public:
    explicit OneBundle(fs::path file) : file_(std::move(file)) {}
    bool HasSubManifest() override { return true; }
    // Answers for one asset name, lower-case path included, and gives nullopt for others. The file
    // is read on each request and handed out as a fresh vector, so the caller may change the bytes
    // without touching the bundle.
    std::optional<std::vector<std::uint8_t>> LoadScriptAsset(const std::string& assetName) override {
        if (assetName != "assets/tovel/script/script3.bytes") return std::nullopt;
        std::string bytes = ReadFile(file_);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }

  private:
    // Holds the path and not the bytes, so the file has to stay on disk as long as the source is
    // in use. In the test below the TempDir is declared before the source and is therefore
    // destroyed after it.
    fs::path file_;
};

TEST_F(HostSurface, ScriptSourceLookupReadsTheBundles) {
    qmtest::TempDir dir;
    fs::path cdb = dir.path() / "script3.cdb";
    {
        // The inner scope ends the writer's life before the bundle is opened for reading, so the
        // finished file is on disk when the source serves it.
        QM::CdbWriter w(cdb.string());
        w.Add("game/hello.lua", "return 42");
    }
    OneBundle source(cdb);
    // A plain pointer to a local object is registered here, so it must be taken back before the
    // test returns; the lines at the end do that.
    QM::CodeManager::SetScriptBundleSource(&source);
    // An unpacked copy is not read: every read of Setting.Instance is a fresh record.
    const auto& roots = QM::CodeManager::luaScriptRootPathList();
    ASSERT_FALSE(roots.empty());
    fs::create_directories(fs::path(roots.back()) / "game");
    // The planted copy has other content on purpose. The bundle's "return 42" is 9 bytes long and
    // this text is 17, so the length alone tells which of the two was loaded.
    std::ofstream(fs::path(roots.back()) / "game/hello.lua", std::ios::binary) << "return 'unpacked'";
    // A file that isn't in the bundle gives nil and no error. The two in-place calls must undo
    // each other: element 0 is set to 1, goes through both and has to read 1 again.
    ASSERT_TRUE(Run(R"(
        QM.Setting.Instance.usingUnpackedLuaCode = true
        fresh = QM.Setting.Instance.usingUnpackedLuaCode
        local b = QM.CodeManager.LoadLuaScriptFileData("game/hello.lua")
        n = b.Length
        first = b:getItem(0)
        none = QM.CodeManager.LoadLuaScriptFileData("game/none.lua") == nil
        local data = Tovel.ByteArray(3)
        data:setItem(0, 1)
        QM.CodeManager.EncryptInplace(data)
        QM.CodeManager.DecryptInplace(data)
        back = data:getItem(0)
    )"));
    EXPECT_FALSE(Bool("fresh"));
    EXPECT_EQ(Integer("n"), 9);
    EXPECT_EQ(Integer("first"), 'r');
    EXPECT_TRUE(Bool("none"));
    EXPECT_EQ(Integer("back"), 1);
    // The open bundles are closed while the source is still registered and its file still exists;
    // the source is detached after that, and the temporary folder goes last, when dir leaves
    // scope.
    QM::CodeManager::CloseScriptBundles();
    QM::CodeManager::SetScriptBundleSource(nullptr);
    // The planted folder lies under a script root and not under dir, so the TempDir doesn't clear
    // it. Left behind, it could be seen by a later run.
    fs::remove_all(fs::path(roots.back()) / "game");
}

TEST_F(HostSurface, CodeManagerCallbacksTakeTheMemberOperations) {
    auto* cm = engine::GameObject::Create("code")->AddComponent<QM::CodeManager>();
    StepFrames(1);  // Start
    engine::lua::PushPointer(L(), cm);
    lua_setglobal(L(), "cm");
    // Plain assignment replaces the handlers, while a table with "+=" or "-=" adds or removes one.
    // Removal needs the same function object, and f is local to this chunk, so the remove closure
    // keeps hold of it for the later Run.
    ASSERT_TRUE(Run(R"(
        got = ""
        local f = function(url, content, etag) got = got .. url .. ":" .. content .. ":" .. tostring(etag) .. ";" end
        local g = function(url) got = got .. "g" .. url .. ";" end
        cm.onHttpResponse = f
        cm.onHttpResponse = {"+=", g}
        QM.CodeManager.AddHttpResponse("a", "x", "e1")
        remove = function() cm.onHttpResponse = {"-=", f} end
    )"));
    // The response isn't looked for until frames have run, because AddHttpResponse leaves delivery
    // to the component. The handlers then answer in the order they were added: f writes "a:x:e1;"
    // and g after it "ga;".
    StepFrames(31);
    EXPECT_EQ(String("got"), "a:x:e1;ga;");
    // The closure takes f off and got is cleared, so what arrives next comes from g alone: "gb;".
    // The response also carries an empty content and a nil etag, which must be accepted.
    ASSERT_TRUE(Run("remove(); got = ''; QM.CodeManager.AddHttpResponse('b', '', nil)"));
    StepFrames(31);
    EXPECT_EQ(String("got"), "gb;");
    ASSERT_TRUE(Run("cm.onHttpResponse = nil"));
    EXPECT_FALSE(static_cast<bool>(cm->onHttpResponse)) << "an empty list leaves the member unset";
    // A callback member takes a function, an operation table or nil. A number raises at the
    // assignment, so the mistake shows where it is made and not when the event fires.
    auto [ok, message] = Try("cm.onLuaFileChanged = 5");
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "LuaException: expect valid Delegate");
}

TEST_F(HostSurface, SocketClientAgainstLoopbackServer) {
    qmtest::TcpTestServer server;
    // The port is known only once the server listens, so it is passed to the script as a global
    // instead of being written into the snippet.
    lua_pushinteger(L(), server.port());
    lua_setglobal(L(), "port");
    // The handler records each event as its type, with the data's length after a colon when there
    // is data. The refused "localhost" attempt uses a socket of its own, so it leaves no trace in
    // s. Connect reports failure through a returned error object with a msg, and success as nil.
    ASSERT_TRUE(Run(R"(
        events = {}
        s = QM.Net.ClientSocket()
        s.onMessage = function(id, typ, data)
            events[#events + 1] = typ .. (data and (":" .. data.Length) or "")
            if typ == "Recv" then payload = string.char(data:getItem(0), data:getItem(1)) end
        end
        local bad = QM.Net.ClientSocket():Connect("localhost", port)
        badMsg = bad and bad.msg
        err = s:Connect("127.0.0.1", port)
    )"));
    EXPECT_EQ(Type("err"), "nil");
    EXPECT_NE(String("badMsg"), "") << "a host name is refused at once";
    auto peer = server.Accept();
    ASSERT_NE(peer, nullptr);
    // Messages reach the handler when the script pumps them with DispatchMessage, so the wait has
    // to call it over and over. The handler runs inside that call, which is why events can be
    // counted right after it.
    ASSERT_TRUE(RunUntil("s:DispatchMessage(15); done = #events >= 1", "done"));
    ASSERT_TRUE(Run("first = events[1]; connected = s:IsConnected(); st = s.State"));
    EXPECT_EQ(String("first"), "ConnectEstablish");
    EXPECT_TRUE(Bool("connected"));
    EXPECT_EQ(Integer("st"), 2);
    // Frame wraps the text the way the client expects it on the wire. The client takes the
    // wrapping off again: the script sees 2 bytes for "hi", hence "Recv:2".
    auto frame = qmtest::TcpTestServer::Frame("hi");
    ASSERT_TRUE(peer->Send(std::span<const std::uint8_t>(frame.data(), frame.size())));
    // The count goes to 2 because events still holds the ConnectEstablish entry; waiting for 1
    // would return before the message had come.
    ASSERT_TRUE(RunUntil("s:DispatchMessage(15); done = #events >= 2", "done"));
    ASSERT_TRUE(Run(R"(
        second = events[2]
        local out = Tovel.ByteArray(3)
        out:setItem(0, 65); out:setItem(1, 66); out:setItem(2, 67)
        s:SendBytes(out)
        stat = s.stat
    )"));
    EXPECT_EQ(String("second"), "Recv:2");
    EXPECT_EQ(String("payload"), "hi");
    // The bytes 65, 66, 67 are "ABC" in ASCII. The length is given because the bytes carry no
    // terminator, and the temporary returned by Read lives until the end of the statement, long
    // enough for the string to copy from it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer->Read(3).data()), 3), "ABC");
    // Table forms on the socket's callback: add a second handler, remove the first.
    ASSERT_TRUE(Run(R"(
        other = {}
        h = function(id, typ) other[#other + 1] = typ end
        s.onMessage = {"+=", h}
    )"));
    peer->Close();
    // The wait looks at other, which h alone fills. An entry there proves that the handler added
    // with "+=" is being called and that the close by the peer reached the client.
    ASSERT_TRUE(RunUntil("s:DispatchMessage(15); done = #other >= 1", "done"));
    // The type is saved first; after that the client side closes and disposes, and the mark for
    // unregistering must be set by then.
    ASSERT_TRUE(Run("closeType = other[1]; s:Close(); s:Dispose(); marked = s.markToUnregister"));
    EXPECT_EQ(String("closeType"), "ConnectClose");
    EXPECT_TRUE(Bool("marked"));
}

TEST_F(HostSurface, GetMessageGivesTypeAndBytesAfterTheId) {
    qmtest::TcpTestServer server;
    lua_pushinteger(L(), server.port());
    lua_setglobal(L(), "port");
    ASSERT_TRUE(Run("s = QM.Net.ClientSocket(); s:Connect('127.0.0.1', port)"));
    auto peer = server.Accept();
    ASSERT_NE(peer, nullptr);
    // GetMessage is the way to take messages without a handler. An id of 0 means that nothing is
    // waiting, so the loop polls until another value comes. It stops on that very pass, which
    // keeps typ and data from being overwritten by the next empty answer.
    ASSERT_TRUE(RunUntil("id, typ, data = s:GetMessage(); done = id ~= 0", "done"));
    EXPECT_EQ(String("typ"), "ConnectEstablish");
    // A connection event carries no bytes and gives nil, not an empty array, so scripts must test
    // data before asking for its Length.
    EXPECT_EQ(Type("data"), "nil");
    ASSERT_TRUE(Run("s:Close()"));
}

TEST_F(HostSurface, SdkBridgeCallbacksAndConstants) {
    // The object's name is part of the contract: the platform side addresses its messages by
    // object name, and the SendMessage calls below use "GameMain".
    auto* sdk = engine::GameObject::Create("GameMain")->AddComponent<QM::SdkManager>();
    engine::lua::PushPointer(L(), sdk);
    lua_setglobal(L(), "sdk");
    ASSERT_TRUE(Run(R"(
        party, maint = QM.SdkManager.PARTYNAME, QM.SdkManager.Type_Maintenace
        name = sdk:GetSDKName()
        sdk.EnableSdkLogin = true
        seen = {}
        sdk.onInitCallback = function(code, text) seen[#seen + 1] = "init " .. code end
        sdk.onLoginCallback = function(code, text) seen[#seen + 1] = "login " .. code end
        sdk.onMaintenanceCallback = function(msg) seen[#seen + 1] = "maint " .. msg end
    )"));
    EXPECT_EQ(String("party"), "PARTY_NAME");
    EXPECT_EQ(Integer("maint"), 15);
    EXPECT_EQ(String("name"), QM::SdkManager::GetSDKName());
    // The two JSON messages reach Lua already taken apart, with resultCode as the first argument:
    // 1 gives "init 1" and 4 gives "login 4". The maintenance text is handed on as it is. The
    // joined result also checks that the three arrive in the order sent.
    engine::SimulatedActivity::SendMessage("GameMain", "initCallback", R"({"resultCode":1})");
    engine::SimulatedActivity::SendMessage("GameMain", "loginCallback", R"({"resultCode":4})");
    engine::SimulatedActivity::SendMessage("GameMain", "maintenanceCallback", "later");
    StepFrames(1);
    ASSERT_TRUE(Run("all = table.concat(seen, ',')"));
    EXPECT_EQ(String("all"), "init 1,login 4,maint later");
    // One Lua function stands for one callback type: the pay callback is another type.
    auto [ok, message] = Try("local f = function() end; sdk.onInitCallback = f; sdk.onPayCallback = f");
    // The first assignment ties f to the init callback's type, so the second one fails although f
    // is an ordinary function. Scripts need a separate function for each callback type.
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "InvalidCastException: Specified cast is not valid.");
}

// The resource facade and the bundle manager on a store packed by the packer itself.
class FacadeScripts : public qmtest::StoreTest, public qmtest::LuaHarness {
  protected:
    using LuaHarness::Run;
    // The source file must be written before Pack, which puts it into ui.ab. The packages get
    // versions 4 and 2, and the test reads them back joined as "4.2". The Lua runtime starts last,
    // on a store that is packed but not yet launched.
    void SetUp() override {
        StoreTest::SetUp();
        WriteSource("Assets/Res/UI/note.txt", "note");
        Pack({{"main",
               {{"version", 4},
                {"variants", {"HD"}},
                {"bundles", {{{"name", "ui.ab"}, {"assets", {"Assets/Res/UI"}}, {"tag", "ui"}}}}}},
              {"sub", {{"version", 2}}}});
        StartLua();
        QM::Lua::RegisterBindLists();
        QM::Lua::LuaStartOptions options;
        options.attachToScene = false;
        ASSERT_TRUE(QM::Lua::StartLuaRuntime(state(), options));
    }
    // Lua stops before the store goes, so script references to assets and to the manager are
    // dropped while what they point to is still there.
    void TearDown() override {
        StopLua();
        StoreTest::TearDown();
    }
};

TEST_F(FacadeScripts, LoadsThroughTheFacadeAndTheSingleton) {
    // Loading too early answers nil and doesn't raise, so the snippet itself must succeed; only
    // its result shows that nothing was loaded.
    ASSERT_TRUE(Run(R"(
        local before = QM.ABTools.ResourcesManager.Load("Assets/Res/UI/note.txt")
        loadedEarly = before ~= nil
    )"));
    EXPECT_FALSE(Bool("loadedEarly")) << "nothing loads before the launch";
    auto* manager = LaunchManager();
    // Load is asked for "Note.txt" while the packed file is "note.txt", so asset lookup has to
    // ignore case. The three async results are set to nil before the requests, which lets the
    // checks tell a callback that hasn't run from one that answered false.
    ASSERT_TRUE(Run(R"(
        m = QM.ABTools.AssetBundleManager.GetInstance()
        same = m == QM.ABTools.AssetBundleManager.GetInstance()
        noAccessor = QM.ABTools.AssetBundleManager.Instance == nil
        ready, failed, code, ver = m.IsReady, m.IsFailed, m.ErrorCode, QM.ABTools.ResourcesManager.VersionStr
        exists = QM.ABTools.ResourcesManager.IsAssetExist("Assets/Res/UI/note.txt")
        loaded = QM.ABTools.ResourcesManager.Load("Assets/Res/UI/Note.txt") ~= nil
        direct = m:LoadAsset("Assets/Res/UI/note.txt") ~= nil
        names = m:FindAllAssetNames("ui.ab")
        firstName = names and names:getItem(0)
        m.MaxTicksOnUpdate = 7
        async, asyncFacade, missing = nil, nil, nil
        m:LoadAssetAsync("Assets/Res/UI/note.txt", function(o) async = o ~= nil end)
        QM.ABTools.ResourcesManager.LoadAssetAsync("Assets/Res/UI/note.txt", function(o) asyncFacade = o ~= nil end)
        QM.ABTools.ResourcesManager.LoadSpriteAsync("Assets/Res/UI/none.png", function(s) missing = s == nil end)
    )"));
    EXPECT_TRUE(Bool("same"));
    EXPECT_TRUE(Bool("noAccessor"));
    EXPECT_TRUE(Bool("ready"));
    EXPECT_FALSE(Bool("failed"));
    EXPECT_EQ(Integer("code"), 0);
    EXPECT_EQ(String("ver"), "4.2");
    EXPECT_TRUE(Bool("exists"));
    EXPECT_TRUE(Bool("loaded"));
    EXPECT_TRUE(Bool("direct"));
    // Names are listed in lower case whatever the source path looked like: "Assets/Res/UI" comes
    // back as "assets/res/ui".
    EXPECT_EQ(String("firstName"), "assets/res/ui/note.txt");
    // Read on the native object, so the write from Lua is shown to reach the manager itself and
    // not a field on the script's side.
    EXPECT_EQ(manager->MaxTicksOnUpdate(), 7);
    EXPECT_TRUE(Bool("missing")) << "an unknown asset answers at once";
    // The missing sprite was answered inside the request, but a real load may take frames. The
    // loop steps until the facade's callback has run and gives up after five, so a load that never
    // finishes fails the checks below instead of hanging the test.
    for (int i = 0; i < 5 && Type("asyncFacade") == "nil"; ++i) StepFrames(1);
    EXPECT_TRUE(Bool("async"));
    EXPECT_TRUE(Bool("asyncFacade"));
}

}  // namespace
