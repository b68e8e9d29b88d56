// The lists as the scripts use them: the engine's services (objects and components by type, the
// application, time, scenes, injected input), the own list's class-library string, action
// runner and video player, every typed event, and the own callback family.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "actions/actor.h"
#include "actors/move_controller.h"
#include "actors/player_controller.h"
#include "script/bindings/callback_member.h"
#include "ui/layer.h"
#include "ui/loop_scroll_rect.h"
#include "world/scene_util.h"
#include "engine/app/application.h"
#include "engine/core/core.h"
#include "engine/device/video_player.h"
#include "engine/input/input.h"
#include "engine/loop/loop.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/text_kit.h"
#include "script/adapters/custom_callbacks.h"
#include "script/bindings/tests/surface_fixture.h"
#include "script/bindings/wrap.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"
#include "testing/ui_scene.h"

namespace {

// Exercises the script bindings from both sides of the boundary: Lua chunks act on engine and game
// objects, and the host checks what came of it. The usual path is that host objects become Lua
// globals through PushPointer or PushShared, Run executes a chunk that leaves its results in other
// globals, and typed readers such as Bool, Integer and String bring those back for comparison.
// Those globals are the state shared between the chunks of one test, so later chunks depend on
// names set by earlier ones. Whatever needs time, such as tweens, loads, playback and injected
// keys, shows its result only after StepFrames. Refusals are provoked inside pcall, so that the
// chunk itself still succeeds and the error text can be examined.
class Lists : public qmtest::SurfaceBoot {
  protected:
    // The base set-up comes first because Boot works on what it prepares. A fatal assertion in
    // SetUp makes the test framework skip the test body, so no test runs against a state whose
    // main script did not load.
    void SetUp() override {
        qmtest::SurfaceBoot::SetUp();
        ASSERT_TRUE(Boot("function main() booted = true end"));
    }
};

TEST_F(Lists, ScriptsReachObjectsAndComponentsByType) {
    auto* hero = engine::GameObject::Create("hero");
    auto* child = engine::GameObject::Create("weapon");
    // The actor sits on the child and not on the hero, which lets the script tell the two lookups
    // apart: GetComponent on the hero gives nil, while GetComponentInChildren finds the weapon's
    // actor.
    child->transform()->SetParent(hero->transform());
    child->AddComponent<olvex::Actor>();
    // The order of the chunk matters. The position is written through one lookup of the hero and
    // read back through a fresh one, and this has to happen before SetActive(false), because Find
    // no longer returns the hero once it is inactive.
    ASSERT_TRUE(Run(R"(
        local go = engine.GameObject.Find("hero")
        found = go.name
        noneYet = go:GetComponent(olvex.Actor) == nil
        inChild = go:GetComponentInChildren(olvex.Actor).gameObject.name
        byName = go:GetComponentInChildren("olvex.Actor") ~= nil
        player = go:AddComponent(VideoMediaPlayer)
        again = go:GetComponent(VideoMediaPlayer) == player
        viaComponent = player:GetComponent(engine.Component) ~= nil
        count = #go:GetComponents(engine.Component)
        go.transform.position = {x = 1, y = 2, z = 3}
        x = engine.GameObject.Find("hero").transform.position.x
        go:SetActive(false)
        hidden = engine.GameObject.Find("hero") == nil
        ok, err = pcall(function() return go:AddComponent(engine.Transform) end)
        temp = engine.GameObject("temp"); engine.Object.Destroy(temp)
    )"));
    EXPECT_EQ(String("found"), "hero");
    EXPECT_TRUE(Bool("noneYet"));
    EXPECT_EQ(String("inChild"), "weapon");
    EXPECT_TRUE(Bool("byName"));
    EXPECT_TRUE(Bool("again"));
    EXPECT_TRUE(Bool("viaComponent"));
    EXPECT_EQ(Integer("count"), 2);  // the transform and the player
    // The script added the component under the name VideoMediaPlayer; the host finds the same
    // component by its C++ type, which shows that the script's call changed the real object.
    EXPECT_NE(hero->GetComponent<engine::MediaPlayer>(), nullptr);
    EXPECT_DOUBLE_EQ(Number("x"), 1.0);
    EXPECT_TRUE(Bool("hidden"));
    EXPECT_FALSE(Bool("ok"));
    // The refusal arrives in Lua as an ordinary error that pcall catches. Only a part of the text
    // is matched, so anything placed around the message does not matter.
    EXPECT_NE(String("err").find("AddComponent: engine.Transform is made with its game object"), std::string::npos)
        << String("err");
}

TEST_F(Lists, ScriptsDriveTheApplicationTimeScenesAndInput) {
    // These two steps are what the script reads back as frameCount, so another step before the
    // chunk would change the expected 2.
    StepFrames(2);
    ASSERT_TRUE(Run(R"(
        frames = engine.Time.frameCount
        engine.Time.timeScale = 0.5
        scale = engine.Time.timeScale
        engine.Application.targetFrameRate = 45
        fps = engine.Application.targetFrameRate
        platformIsEnum = engine.RuntimePlatform[""] == nil and type(engine.Application.platform) == "number"
        active = engine.SceneManager.GetActiveScene()
        valid = active:IsValid()
        scenes = engine.SceneManager.sceneCount
        engine.Input.InjectKeyUp(engine.KeyCode.Escape)
        engine.Screen.SetResolution(640, 360)
        width = engine.Screen.width
        engine.Application.Quit()
    )"));
    EXPECT_EQ(Integer("frames"), 2);
    EXPECT_DOUBLE_EQ(Number("scale"), 0.5);
    EXPECT_EQ(Integer("fps"), 45);
    EXPECT_TRUE(Bool("platformIsEnum"));
    EXPECT_TRUE(Bool("valid"));
    // Only a lower bound is checked, so the test does not depend on how many scenes the fixture
    // has loaded.
    EXPECT_GE(Integer("scenes"), 1);
    EXPECT_EQ(Integer("width"), 640);
    EXPECT_TRUE(engine::Loop::quitRequested());
    // The key release was injected in the chunk above, and GetKeyUp is asked only after one more
    // frame has passed. The quit request made there sets a flag and does not keep this frame from
    // being stepped.
    StepFrames(1);
    ASSERT_TRUE(Run("released = engine.Input.GetKeyUp(engine.KeyCode.Escape)"));
    EXPECT_TRUE(Bool("released"));
}

// The math value types' indexers: components by position, written back into the script's table,
// and a position outside the components refused.
TEST_F(Lists, ValueTypesIndexTheirComponents) {
    // Positions count from zero: on (1, 2, 3), getItem(1) gives 2, and setItem(2, 9) changes z,
    // which is then read by its field name to prove that the write reached the script's own value.
    // The two refused calls lie just outside the range on either side, 3 for a three-component
    // vector and -1 for a two-component one.
    ASSERT_TRUE(Run(R"(
        v = engine.Vector3(1, 2, 3)
        y = v:getItem(1)
        v:setItem(2, 9)
        z = v.z
        c = engine.Color(0.25, 0.5, 0.75, 1)
        c:setItem(3, 0.5)
        alpha = c.a
        w = engine.Quaternion.identity:getItem(3)
        fourth = engine.Vector4(1, 2, 3, 4):getItem(3)
        okBad, badMsg = pcall(function() return v:getItem(3) end)
        okNeg = pcall(function() engine.Vector2(1, 2):setItem(-1, 0) end)
    )"));
    EXPECT_DOUBLE_EQ(Number("y"), 2.0);
    EXPECT_DOUBLE_EQ(Number("z"), 9.0);
    EXPECT_DOUBLE_EQ(Number("alpha"), 0.5);
    EXPECT_DOUBLE_EQ(Number("w"), 1.0);
    EXPECT_DOUBLE_EQ(Number("fourth"), 4.0);
    EXPECT_FALSE(Bool("okBad"));
    // The message names the valid range, so it depends on the type: three components give 0..2.
    EXPECT_EQ(String("badMsg"), "IndexOutOfRangeException: Index 3 is outside 0..2");
    EXPECT_FALSE(Bool("okNeg"));
}

// Enumeration entries are plain tables of their named integers and nothing else.
TEST_F(Lists, EnumerationsArePlainTablesOfExactValues) {
    // The helper returns the number of entries, or -1 as soon as a key is not a string, a value is
    // not an integer subtype (1.0 would fail where 1 passes), or the table has a metatable. Zero
    // counts as true in Lua, so an empty table would report 0 and not -1. Having no metatable is
    // also why the unknown name Sideways reads as nil and raises nothing.
    ASSERT_TRUE(Run(R"(
        local function plain(t)
            local n = 0
            for k, v in pairs(t) do
                if type(k) ~= "string" or math.type(v) ~= "integer" then return -1 end
                n = n + 1
            end
            return getmetatable(t) == nil and n or -1
        end
        modes = plain(engine.LoadSceneMode)
        kinds = plain(MediaPlayerEvent.EventType)
        additive = engine.LoadSceneMode.Additive
        finished = MediaPlayerEvent.EventType.FinishedPlaying
        escape = engine.KeyCode.Escape
        absent = engine.LoadSceneMode.Sideways
    )"));
    EXPECT_EQ(Integer("modes"), 2);
    EXPECT_EQ(Integer("kinds"), 7);
    EXPECT_EQ(Integer("additive"), 1);
    EXPECT_EQ(Integer("finished"), 4);
    EXPECT_EQ(Integer("escape"), 27);
    EXPECT_EQ(Type("absent"), "nil");
}

TEST_F(Lists, VideoPlayerEventsReachScriptListeners) {
    qmtest::TempDir dir;
    // The clip is one of the game's files (a script opens only those).
    struct CacheFolder {
        // The current path is captured when the object is made and put back by the destructor, so
        // the process-wide setting is restored even when a failed assertion leaves the test early.
        std::string before = engine::Application::temporaryCachePath();
        ~CacheFolder() { engine::Application::SetTemporaryCachePath(before); }
    } restore;
    // The temporary folder was declared before the restoring object, and locals are destroyed in
    // reverse order, so the path is reset while the folder still exists.
    engine::Application::SetTemporaryCachePath(dir.str());
    // The duration of 0.1 is short enough for the six frames stepped further down to reach the end
    // of the clip.
    std::string clip = dir.Write("intro.mp4", R"({"duration": 0.1, "width": 64, "height": 32})").string();
    engine::lua::PushPointer(L(), engine::GameObject::Create("video"));
    lua_setglobal(L(), "go");
    lua_pushstring(L(), clip.c_str());
    lua_setglobal(L(), "clip");
    // The listener is added before the first open, because opening raises events at once and those
    // would otherwise be missed. Everything here, including the failing open of a file that does
    // not exist, happens without a frame being stepped.
    ASSERT_TRUE(Run(R"(
        seen = {}
        player = go:AddComponent(VideoMediaPlayer)
        player.Events:AddListener(function(p, kind, code)
            seen[#seen + 1] = kind
            samePlayer = (p == player)
            lastCode = code
        end)
        opened = player:OpenMedia(clip, true)
        frameWidth = 0
        player:ExtractFrameAsync(0.05, function(tex) frameWidth = tex and 64 or -1 end)
        missing = player:OpenMedia(clip .. ".none", false)
    )"));
    EXPECT_TRUE(Bool("opened"));
    EXPECT_FALSE(Bool("missing"));
    // This has to be read before the clip is opened again, because the listener overwrites
    // lastCode on every event it hears.
    EXPECT_EQ(Integer("lastCode"), 100);  // LoadFailed
    ASSERT_TRUE(Run("player:OpenMedia(clip, true)"));
    // The first-frame and finished events (3 and 4) need frames to pass. The first open never
    // produced them, since the failed open closed it before any frame was stepped; that is why
    // they appear only at the end of the sequence.
    StepFrames(6);
    ASSERT_TRUE(Run(R"(
        kinds = table.concat(seen, ",")
        done = player.IsFinished
    )"));
    // first open: metadata, ready, started; the failed open: closing, error; second open:
    // metadata, ready, started, first frame, finished.
    EXPECT_EQ(String("kinds"), "0,1,2,5,6,0,1,2,3,4");
    EXPECT_TRUE(Bool("samePlayer"));
    EXPECT_TRUE(Bool("done"));
    // A listener may destroy the player from inside the event: the raise ends cleanly.
    ASSERT_TRUE(Run(R"(
        doomed = engine.GameObject("doomed"):AddComponent(VideoMediaPlayer)
        doomed.Events:AddListener(function(p, kind) engine.Object.DestroyImmediate(p.gameObject) end)
        survived = doomed:OpenMedia(clip, true) == false
    )"));
    // The listener destroys the player on the first event it hears, so OpenMedia has to notice
    // this and return false. An error thrown out of the call would fail the chunk instead.
    EXPECT_TRUE(Bool("survived"));
}

// Each of the nine typed-event adapters: a listener added from Lua hears the host's raise with
// the argument converted, and Invoke from Lua reaches it again with the same argument.
TEST_F(Lists, EveryTypedEventAdapterCarriesItsArguments) {
    using engine::UIEvent;
    // The events are held by shared pointers because PushShared hands them to Lua as shared
    // objects.
    auto boolEv = std::make_shared<UIEvent<bool>>();
    auto floatEv = std::make_shared<UIEvent<float>>();
    auto intEv = std::make_shared<UIEvent<int>>();
    auto textEv = std::make_shared<UIEvent<std::u16string>>();
    auto v2Ev = std::make_shared<UIEvent<engine::Vector2>>();
    auto v3Ev = std::make_shared<UIEvent<engine::Vector3>>();
    auto dataEv = std::make_shared<UIEvent<engine::BaseEventData&>>();
    auto pointerEv = std::make_shared<UIEvent<engine::PointerEventData&>>();
    auto* player = engine::GameObject::Create("p")->AddComponent<engine::MediaPlayer>();
    // No entry of the lists takes an int or a base-event-data event: their adapters register here.
    QM::Lua::LuaEvent<int>::reg(L());
    QM::Lua::LuaEvent<engine::BaseEventData&>::reg(L());
    engine::PointerEventData pointer;
    pointer.position = engine::Vector2(5, 6);
    engine::BaseEventData data;
    // Each event becomes a global with the name of its adapter. The loop below builds its Lua
    // chunks from these names, so they must match the event strings in the table of cases exactly.
    auto give = [&](const char* name, auto ev) {
        engine::lua::PushShared(L(), ev);
        lua_setglobal(L(), name);
    };
    give("LuaEvent_bool", boolEv);
    give("LuaEvent_float", floatEv);
    give("LuaEvent_int", intEv);
    give("LuaEvent_string", textEv);
    give("LuaEvent_Vector2", v2Ev);
    give("LuaEvent_Vector3", v3Ev);
    give("LuaEvent_EventData", dataEv);
    give("LuaEvent_PointerData", pointerEv);
    give("LuaEvent_MediaPlayerEvent", player->sharedEvents());
    using Kind = engine::MediaPlayer::EventType;
    using Code = engine::MediaPlayer::ErrorCode;
    // The describe text is pasted into the body of the Lua listener, where a, b and c are the
    // parameters, and it must give a string. The raise functions capture the locals above by
    // reference, which works because those outlive the loop.
    struct Case {
        const char* event;
        std::function<void()> raise;
        const char* describe;  // Lua: the heard arguments as text
    };
    // The expressions are chosen to reveal the converted type as well as the value: math.type(a)
    // .. a gives "integer7" for 7, where a float would give "float7.0".
    const std::vector<Case> cases = {
        {"LuaEvent_bool", [&] { boolEv->Invoke(true); }, "tostring(a)"},
        {"LuaEvent_float", [&] { floatEv->Invoke(1.5f); }, "tostring(a)"},
        {"LuaEvent_int", [&] { intEv->Invoke(7); }, "math.type(a) .. a"},
        {"LuaEvent_string", [&] { textEv->Invoke(u"h\u00e9"); }, "a"},
        {"LuaEvent_Vector2", [&] { v2Ev->Invoke(engine::Vector2(1, 2)); }, "a.x .. ',' .. a.y"},
        {"LuaEvent_Vector3", [&] { v3Ev->Invoke(engine::Vector3(1, 2, 3)); }, "a.x .. ',' .. a.z"},
        {"LuaEvent_EventData", [&] { dataEv->Invoke(data); }, "tostring(a.used)"},
        {"LuaEvent_PointerData", [&] { pointerEv->Invoke(pointer); }, "a.position.x .. ',' .. a.position.y"},
        {"LuaEvent_MediaPlayerEvent", [&] { player->events().Invoke(player, Kind::Started, Code::None); },
         "a.gameObject.name .. b .. c"},
    };
    // The entries pair with the cases by index, so both lists must be changed together. Floats
    // print with a fraction, hence "1.0,2.0"; the three-component case joins x and z, hence
    // "1.0,3.0"; the accented letter comes back as its two UTF-8 bytes; and "p20" is the object
    // name p followed by the kind 2 and the code 0.
    const std::vector<std::string> expected = {"true", "1.5", "integer7", "h\xc3\xa9", "1.0,2.0",
                                               "1.0,3.0", "false", "5.0,6.0", "p20"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string ev = c.event;
        // The listener keeps the raw arguments in args as well as describing them, so that the
        // second half of the pass can send the very same values back through Invoke.
        ASSERT_TRUE(Run("heard = nil; args = nil; " + ev + ":AddListener(function(a, b, c) args = {a, b, c}; heard = " +
                        c.describe + " end)"))
            << ev;
        c.raise();
        EXPECT_EQ(String("heard"), expected[i]) << ev;
        // Clearing heard first keeps the result of the host's raise from satisfying the second
        // check. The number of unpacked arguments is 3 - 0 = 3 for the media player event and 3 -
        // 2 = 1 for the others; the and/or form works because 0 counts as true in Lua. The
        // explicit bounds also keep the count independent of nil entries in args.
        ASSERT_TRUE(Run("heard = nil; " + ev + ":Invoke(table.unpack(args, 1, 3 - (" + ev +
                        " == LuaEvent_MediaPlayerEvent and 0 or 2)))"))
            << ev;
        EXPECT_EQ(String("heard"), expected[i]) << ev << " through Invoke";
    }
}

// The own family: 82 distinct callback types; each takes a Lua function as its own callback (the
// same object when handed again) and refuses a function another type holds, signatures alike.
TEST_F(Lists, EveryOwnCallbackTypeIsDistinct) {
    using Adapter = std::function<std::shared_ptr<engine::lua::CallbackBase>(lua_State*, int)>;
    std::vector<std::pair<const engine::lua::ClassInfo*, Adapter>> family;
// Each row pairs a callback type's class record with a function that converts the Lua function at
// stack position p to that type. The result is returned as the common base, so that all the types
// fit in one vector. The lambda captures nothing and depends only on its arguments.
#define QM_FAMILY_ROW(T)                                                                   \
    family.emplace_back(&engine::lua::ClassOf<QM::Lua::Custom::T>(), [](lua_State* L, int p) { \
        std::shared_ptr<QM::Lua::Custom::T> ua;                                                \
        QM::Lua::LuaDelegation::checkDelegateCustom(L, p, ua);                                 \
        return std::shared_ptr<engine::lua::CallbackBase>(ua);                                 \
    });
    // The list macro expands the row once for each type it names, so adding or removing a callback
    // type there changes the family's size and with it the two expected counts below.
    QM_CUSTOM_CALLBACKS(QM_FAMILY_ROW)
#undef QM_FAMILY_ROW
    ASSERT_EQ(family.size(), 82u);
    // The vector's size only counts rows. The set also shows that no two rows share one class
    // record, which a duplicated type would cause.
    std::set<const engine::lua::ClassInfo*> distinct;
    for (const auto& row : family) distinct.insert(row.first);
    EXPECT_EQ(distinct.size(), 82u);
    // Holding each callback until the end keeps all of them alive together, so later conversions
    // run while the earlier types still have their functions.
    std::vector<std::shared_ptr<engine::lua::CallbackBase>> held;
    for (std::size_t i = 0; i < family.size(); ++i) {
        // Each row needs a new function, because one that a type already holds would be refused by
        // the next type.
        ASSERT_TRUE(Run("f = function() end"));
        lua_getglobal(L(), "f");
        int top = lua_gettop(L());
        auto cb = family[i].second(L(), top);
        ASSERT_NE(cb, nullptr) << i;
        EXPECT_EQ(&cb->classInfo(), family[i].first) << i;
        // Converting the same function a second time must return the identical object and not an
        // equal copy; the comparison is between pointers.
        EXPECT_EQ(family[i].second(L(), top), cb) << i;
        // The neighbouring row plays the foreign type. The remainder wraps the last index, 81,
        // back to row 0, so that the last type is tested against another one too.
        EXPECT_THROW(family[(i + 1) % family.size()].second(L(), top), engine::lua::HostError) << i;
        // Checked after the refused conversion as well, so an adapter that leaves values on the
        // Lua stack when it throws would be caught here.
        EXPECT_EQ(lua_gettop(L()), top) << i;
        lua_pop(L(), 1);
        held.push_back(std::move(cb));
    }
}

// Equal signatures, different callback types: a function held by one is refused by the other.
TEST_F(Lists, OneFunctionCannotServeTwoCallbackTypesOfOneSignature) {
    auto* go = engine::GameObject::Create("swimmer");
    engine::lua::PushPointer(L(), go->AddComponent<QM::MoveController>());
    lua_setglobal(L(), "mover");
    engine::lua::PushPointer(L(), go->AddComponent<QM::PlayerController>());
    lua_setglobal(L(), "player");
    // The mover takes the function first, which ties it to the mover's callback type; the player's
    // member then refuses it although the function would fit by signature. The mover's member is
    // cleared only after the attempt, so the function is still held when the player is tried.
    ASSERT_TRUE(Run(R"(
        f = function(h) end
        mover.OnChangeToSwim = f
        ok, err = pcall(function() player.OnChangeToSwim = f end)
        mover.OnChangeToSwim = nil
    )"));
    EXPECT_FALSE(Bool("ok"));
    EXPECT_NE(String("err").find("InvalidCast"), std::string::npos) << String("err");
}

// One function on the four touch members of a layer is one callback object of the layer's touch
// type, which an actor's method cache (another type of the family) then refuses.
TEST_F(Lists, OneFunctionServesTheFourTouchMembersOfALayer) {
    using Touch = QM::Lua::Custom::Layer_LayerTouchEvent;
    qmtest::UiScene ui = qmtest::UiScene::Create();
    auto* layer = ui.Element("layer", engine::Vector2(100, 100))->gameObject()->AddComponent<QM::Layer>();
    engine::lua::PushPointer(L(), layer);
    lua_setglobal(L(), "layer");
    engine::lua::PushPointer(L(), engine::GameObject::Create("actor")->AddComponent<olvex::Actor>());
    lua_setglobal(L(), "actor");
    // The four assignments must all succeed for the chunk to reach the pcall, so only the actor's
    // refusal is expected to fail. The counter lets the host see later how often the shared
    // function ran.
    ASSERT_TRUE(Run(R"(
        touches = 0
        f = function(data) touches = touches + 1 end
        layer.onTouchEvent = f
        layer.onBeginDrag = f
        layer.onDrag = f
        layer.onEndDrag = f
        ok, err = pcall(function() actor:AddMethodToCache("Touch", f) end)
    )"));
    EXPECT_FALSE(Bool("ok"));
    EXPECT_NE(String("err").find("InvalidCast"), std::string::npos) << String("err");
    lua_getglobal(L(), "f");
    // This looks up the callback already tied to f, which sits on top of the stack, and so must
    // come before the pop. The shared pointer then keeps the object for the comparisons below.
    std::shared_ptr<Touch> cb = engine::lua::CachedCallback<Touch>(L(), -1);
    lua_pop(L(), 1);
    ASSERT_NE(cb, nullptr);
    // One member is reached through an accessor and the others directly; taking addresses lets a
    // single loop treat them alike.
    const std::vector<const QM::LayerTouchEvent*> members = {&layer->onTouchEvent(), &layer->onBeginDrag,
                                                              &layer->onDrag, &layer->onEndDrag};
    for (const auto* member : members) {
        auto list = QM::Lua::ListOf<Touch>(*member);
        ASSERT_NE(list, nullptr);
        // Exactly one entry shows that assigning a member stored the callback once and nothing
        // beside it.
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ(list->list()[0], cb) << "every member holds the one callback";
    }
    engine::PointerEventData data;
    layer->onDrag(data);
    layer->onTouchEvent()(data);
    // Four members hold the function, but only onDrag and onTouchEvent were raised, so it ran
    // twice.
    EXPECT_EQ(Integer("touches"), 2);
}

// One function as both the finish and the step callback of a load: the step parameter, the later
// one, refuses the finish callback the function stands for, before any load starts.
TEST_F(Lists, OneFunctionCannotBeBothFinishAndStepOfALoad) {
    auto* util = engine::GameObject::Create("util")->AddComponent<QM::SceneUtil>();
    engine::lua::PushPointer(L(), util);
    lua_setglobal(L(), "util");
    // The same f is passed in both callback positions. It increments calls whenever it runs, so
    // the count shows whether a refused call has nevertheless started something.
    ASSERT_TRUE(Run(R"(
        calls = 0
        f = function() calls = calls + 1; return true end
        ok, err = pcall(function() util:LoadScene("any", engine.LoadSceneMode.Additive, f, 0.1, f, 0) end)
    )"));
    EXPECT_FALSE(Bool("ok"));
    EXPECT_NE(String("err").find("InvalidCast"), std::string::npos) << String("err");
    // The frames give a load that had been started by mistake the time to call back; checking the
    // count at once could miss it.
    StepFrames(5);
    EXPECT_EQ(Integer("calls"), 0) << "no load ran";
    // Two functions are taken, and the load runs (to its failure: there is no such scene).
    ASSERT_TRUE(Run(R"(
        ok = pcall(function() util:LoadScene("any", engine.LoadSceneMode.Additive, f, 0.1, function() return true end, 0) end)
    )"));
    EXPECT_TRUE(Bool("ok"));
    StepFrames(5);
    // The step callback is now a separate function that does not count, so the single call is the
    // finish callback, which runs once even though the load fails.
    EXPECT_EQ(Integer("calls"), 1);
}

// The scroll list's value event is in no list: scripts reach it as the typed-event adapter of its
// two-component vector.
TEST_F(Lists, ScrollListValueEventTakesScriptListeners) {
    qmtest::UiScene ui = qmtest::UiScene::Create();
    auto* list = ui.Element("list", engine::Vector2(100, 300))->gameObject()->AddComponent<QM::LoopVerticalScrollRect>();
    engine::lua::PushPointer(L(), list);
    lua_setglobal(L(), "list");
    ASSERT_TRUE(Run(R"(
        heard = nil
        list.onValueChanged:AddListener(function(v) heard = v.y end)
    )"));
    // The host raises the event directly, so no scrolling or layout is involved. The value 0.25 is
    // exact in both float and double, which allows the exact comparison.
    list->onValueChanged().Invoke(engine::Vector2(0, 0.25f));
    EXPECT_DOUBLE_EQ(Number("heard"), 0.25);
}

// A host-made parameterless action is taken unchanged by every member of its type that exists.
TEST_F(Lists, AHostMadeActionServesEveryMemberOfItsType) {
    auto* actor = engine::GameObject::Create("actor")->AddComponent<olvex::Actor>();
    engine::lua::PushPointer(L(), actor);
    lua_setglobal(L(), "actor");
    // The action is stored under two names, and each message runs it once, which makes 2. Wrapping
    // it in ActionSendMessage only builds an object and must not run it, or the count would be
    // higher.
    ASSERT_TRUE(Run(R"(
        n = 0
        act = Tovel.CreateAction(function() n = n + 1 end)
        actor:AddMethodToCache("Pong", act)
        actor:AddMethodToCacheByName("Ping", act)
        msg = olvex.ActionSendMessage(act)
        actor:ReceiveMessage("Pong")
        actor:ReceiveMessage("Ping")
        again = pcall(function() actor:AddMethodToCache("Pong", function() end) end)
    )"));
    EXPECT_EQ(Integer("n"), 2);
    EXPECT_EQ(Type("msg"), "userdata");
    EXPECT_FALSE(Bool("again")) << "a second handler under a cached name is refused";
}

// The tweening list: tweens made and chained from scripts; the library's parameterless callback
// is one type in both families that take it, the engine's parameterless action another.
TEST_F(Lists, TweensRunScriptCallbacksAndKeepTheFamiliesApart) {
    auto* go = engine::GameObject::Create("mover");
    engine::lua::PushPointer(L(), go->transform());
    lua_setglobal(L(), "t");
    // The function f serves both the tween's completion and the sequence's callback, since they
    // take the same type. The function g is first added to a UIEvent, which ties it to the
    // engine's action type, and only for that reason does OnComplete refuse it afterwards; with
    // the two steps swapped, the event would be the one to meet a function already taken.
    ASSERT_TRUE(Run(R"(
        done = 0
        f = function() done = done + 1 end
        tw = engine.TweenShortcuts.DOLocalMove(t, {x = 2, y = 0, z = 0}, 0.1)
        tw:SetEase(engine.Ease.Linear):OnComplete(f)
        seq = engine.Sequence():AppendInterval(0.05):AppendCallback(f)
        anim = engine.GameObject("anim"):AddComponent(engine.TweenAnimation)
        anim.endValue = {x = 0, y = 0, z = 5}; anim.duration = 0.1
        g = function() end
        ev = engine.UIEvent(); ev:AddListener(g)
        okCross, crossErr = pcall(function() tw:OnComplete(g) end)
    )"));
    EXPECT_FALSE(Bool("okCross"));
    EXPECT_NE(String("crossErr").find("InvalidCast"), std::string::npos) << String("crossErr");
    // Ten frames carry the run past the 0.1 tweens and the 0.05 interval, so the checks below see
    // final values and not ones in between.
    StepFrames(10);
    ASSERT_TRUE(Run("x = t.localPosition.x; z = anim.transform.localPosition.z"));
    EXPECT_EQ(Integer("done"), 2) << "the tween's completion and the sequence's callback both ran f";
    EXPECT_DOUBLE_EQ(Number("x"), 2.0);
    EXPECT_DOUBLE_EQ(Number("z"), 5.0) << "the animation component played on start";
}

// The engine lists' classes as declared: parents across lists (the toolkit's base to the
// scripted-component base), value types, memberless entries and operators.
TEST_F(Lists, EngineListsMatchTheirGoldenFile) {
    std::size_t n = QM::Lua::BindEngine::GetBindList().size() + QM::Lua::BindEngineUI::GetBindList().size() +
                    QM::Lua::BindDll::GetBindList().size();
    // At least n declarations are expected, not exactly n, because the recorded list also holds
    // declarations that are not entries of these three lists.
    ASSERT_GE(decls_.size(), n);
    // The first n declarations of list entries (typed-event adapters are declared beside them).
    std::vector<std::string> names;
    // Here i walks the declarations while entries counts only those that belong to the lists.
    // Adapters are skipped without being counted, whereas an enumeration is counted but left out
    // of the names; counting it is needed to stop at the right declaration.
    for (std::size_t i = 0, entries = 0; i < decls_.size() && entries < n; ++i) {
        std::string name(decls_[i].luaName);
        if (name.rfind("LuaEvent_", 0) == 0) continue;
        ++entries;
        if (!decls_[i].isEnum) names.push_back(name);
    }
    CheckGolden("engine_surface.txt", names);
    // The toolkit's typed event links to its adapter, registered right before it; the button's
    // click event to the engine list's parameterless event class.
    const auto parentOf = [&](const char* name) {
        // An unknown class, a class without a base and a base that resolves to nothing registered
        // all give "-", so a broken link shows up as a readable mismatch and not as a null access.
        const engine::lua::ClassInfo* c = engine::lua::FindClassByName(name);
        const engine::lua::ClassInfo* p = c && c->base ? engine::lua::NearestRegistered(L(), c->base) : nullptr;
        return p ? p->luaName : std::string("-");
    };
    EXPECT_EQ(parentOf("engine.Scrollbar.ScrollEvent"), "LuaEvent_float");
    EXPECT_EQ(parentOf("engine.Button.ButtonClickedEvent"), "engine.UIEvent");
    EXPECT_EQ(parentOf("engine.UIBehaviour"), "engine.Component");
    auto* bar = engine::GameObject::Create("bar")->AddComponent<engine::Scrollbar>();
    engine::lua::PushPointer(L(), bar);
    lua_setglobal(L(), "bar");
    // Setting the value from the script raises the event within the assignment, so seen is already
    // 0.25 when the chunk ends and no frame has to be stepped.
    ASSERT_TRUE(Run("seen = -1; bar.onValueChanged:AddListener(function(v) seen = v end); bar.value = 0.25"));
    EXPECT_DOUBLE_EQ(Number("seen"), 0.25);
}

// The own list's package entries over their stand-ins (the event-type enumeration is checked
// with the other enumerations).
TEST_F(Lists, PackageEntriesMatchTheirGoldenFile) {
    // These names are written out by hand, so a new package entry is not compared here until it is
    // added to the list.
    CheckGolden("package_surface.txt",
                {"engine.TweenAnimation", "TextKit.TextBase", "SceneText", "InterfaceText",
                 "TextColorGradient", "engine.CameraBrain", "engine.VirtualCamera", "VideoDisplayGraphic",
                 "VideoMediaPlayer", "MediaPlayerEvent"});
}

// The text kit's labels as scripts use them: added by type, laid out, tinted by a gradient asset,
// faded by the tweening library's shortcut, and taken by an actor as its interface label.
TEST_F(Lists, TextKitLabelsAsScriptsUseThem) {
    qmtest::UiScene ui = qmtest::UiScene::Create();
    engine::lua::PushPointer(L(), ui.Element("label", engine::Vector2(200, 40))->gameObject());
    lua_setglobal(L(), "go");
    // The text, size and colours are set before ForceMeshUpdate so that the count and width read
    // after it reflect them. The refused size of 0 is tried last, and reading fontSize again shows
    // that the failed assignment left the old value in place.
    ASSERT_TRUE(Run(R"(
        label = go:AddComponent(InterfaceText)
        label.text = "ab"
        label.fontSize = 20
        label.color = {r = 1, g = 0.5, b = 1, a = 1}
        label.colorGradientPreset = TextColorGradient({r = 1, g = 1, b = 1, a = 1}, {r = 0, g = 1, b = 0, a = 1},
                                                      {r = 0, g = 0, b = 1, a = 1}, {r = 1, g = 1, b = 1, a = 0.5})
        label.enableVertexGradient = true
        label:ForceMeshUpdate()
        count, width = label.characterCount, label.preferredWidth
        corner = label.colorGradientPreset.topRight.g
        okSize, sizeErr = pcall(function() label.fontSize = 0 end)
        keptSize = label.fontSize
    )"));
    // The actor is added once the label exists on the same object, and the next chunk expects it
    // to have picked up that label.
    engine::lua::PushPointer(L(), ui.canvasObject->transform()->Find("label")->gameObject()->AddComponent<olvex::Actor>());
    lua_setglobal(L(), "actor");
    ASSERT_TRUE(Run(R"(
        sameLabel = actor.meshTextCached == label
        fade = label:DOFade(0, 0.1)
        fade:SetEase(engine.Ease.Linear)
        sign = engine.GameObject("sign"):AddComponent(SceneText)
        sign.areaSize = {x = 100, y = 10}
        sign.text = "hi"
        area = sign.areaSize.x
        isBase = sign.DOColor ~= nil and sign.alpha == 1
        okNew = pcall(function() return InterfaceText() end)
    )"));
    EXPECT_EQ(Integer("count"), 2);
    // Two characters at size 20 measure 20 together, which is 10 for each.
    EXPECT_DOUBLE_EQ(Number("width"), 20.0);
    EXPECT_DOUBLE_EQ(Number("corner"), 1.0);
    EXPECT_FALSE(Bool("okSize"));
    EXPECT_EQ(String("sizeErr"), "ArgumentOutOfRangeException: fontSize must be at least 1");
    EXPECT_DOUBLE_EQ(Number("keptSize"), 20.0);
    EXPECT_TRUE(Bool("sameLabel"));
    EXPECT_DOUBLE_EQ(Number("area"), 100.0);
    EXPECT_TRUE(Bool("isBase"));
    EXPECT_FALSE(Bool("okNew")) << "a component is not made by calling its type table";
    auto* label = ui.canvasObject->transform()->Find("label")->gameObject()->GetComponent<engine::InterfaceText>();
    ASSERT_NE(label, nullptr);
    // Each character has four corners, so the two letters give 2 * 4 = 8 colours.
    ASSERT_EQ(label->mesh().colors.size(), 8u);
    // The label's (1, 0.5, 1, 1) is multiplied by the gradient's second colour, (0, 1, 0, 1),
    // component by component, which leaves (0, 0.5, 0, 1).
    EXPECT_EQ(label->mesh().colors[1], engine::Color(0, 0.5f, 0, 1)) << "top right: label colour times green";
    // These frames serve two purposes: they let the 0.1 fade finish, and they let the scene label,
    // which never had ForceMeshUpdate called on it, build its mesh.
    StepFrames(10);
    ASSERT_TRUE(Run("alpha = label.alpha; done = fade:IsComplete()"));
    EXPECT_DOUBLE_EQ(Number("alpha"), 0.0);
    EXPECT_TRUE(Bool("done"));
    auto* sign = engine::GameObject::Find("sign")->GetComponent<engine::SceneText>();
    EXPECT_EQ(sign->mesh().vertices.size(), 8u) << "the scene label was laid out at the frame's rebuild";
}

// "String": code-unit indexes, the base library's argument errors, statics on plain strings.
TEST_F(Lists, ClassLibraryStringAsScriptsUseIt) {
    struct Case {
        const char* expr;
        const char* expected;
    };
    // The indexes refer to " hello, ", with the space at 0, h at 1, the two l's at 3 and 4, and
    // the last space at 7. So Remove(3, 2) drops both l's, PadLeft(9) adds a single space to the 8
    // units, and getItem(1) gives 104, the code of h. The doubled backslashes pass decimal escapes
    // on to Lua: five bytes of UTF-8 that count as 3 units.
    const std::vector<Case> cases = {
        {"s.Length", "8"},
        {"s:Substring(2)", "ello, "},
        {"s:Substring(0, 4)", " hel"},
        {"s:Trim()", "hello,"},
        {"s:TrimStart()", "hello, "},
        {"s:IndexOf('l')", "3"},
        {"s:IndexOf('l', 4)", "4"},
        {"s:LastIndexOf('l')", "4"},
        {"s:IndexOfAny('ol')", "3"},
        {"s:Replace('l', 'L')", " heLLo, "},
        {"s:ToUpper()", " HELLO, "},
        {"s:Insert(1, '>')", " >hello, "},
        {"s:Remove(3, 2)", " heo, "},
        {"s:PadLeft(9)", "  hello, "},
        {"tostring(s:StartsWith(' he'))", "true"},
        {"tostring(s:Contains('lo,'))", "true"},
        {"s:getItem(1)", "104"},
        {"String('\\195\\169t\\195\\169').Length", "3"},
        {"s:Split(','):getItem(0) .. '|' .. s:Split(',').Length", " hello|2"},
        {"String.Format('{0}-{1}-{0}', 'a', 'b')", "a-b-a"},
        {"String.Join('+', 'x', 'y', 'z')", "x+y+z"},
        {"String.Concat('x', 'y')", "xy"},
        {"String.Compare('a', 'b')", "-1"},
        {"tostring(String.IsNullOrEmpty(nil))", "true"},
        {"tostring(String.IsInterned('never seen') == nil)", "true"},
        {"String.Intern('kept') .. tostring(String.IsInterned('kept'))", "keptkept"},
        {"'[' .. String.Empty .. ']'", "[]"},
    };
    // The rows share this one string, and they can run in any order because operations such as
    // Replace and Insert return a new string and leave s as it was.
    ASSERT_TRUE(Run("s = String(' hello, ')"));
    for (const auto& c : cases) {
        // The outer tostring lets numbers and string objects alike be compared as text with the
        // expected column.
        ASSERT_TRUE(Run(std::string("out = tostring(") + c.expr + ")")) << c.expr;
        EXPECT_EQ(String("out"), c.expected) << c.expr;
    }
    // Each expression steps just past a limit of the 8-unit string: start 9 lies beyond the end, 2
    // + 7 = 9 runs over it, and index 8 follows the last valid index, 7. The format names argument
    // 2 although only argument 0 is given.
    for (const char* bad : {"s:Substring(9)", "s:Substring(2, 7)", "s:getItem(8)", "String.Format('{2}', 'a')"}) {
        auto [ok, msg] = Try(bad);
        EXPECT_FALSE(ok) << bad;
        // Either error name is accepted for every row, so this checks that the failure is of the
        // expected sort without tying a row to one of the two.
        EXPECT_TRUE(msg.find("OutOfRange") != std::string::npos || msg.find("FormatException") != std::string::npos)
            << bad << ": " << msg;
    }
}

}  // namespace
