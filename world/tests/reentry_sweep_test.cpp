// The call-out sweep of the world: every event and callback a script can set on the world's
// classes is raised along its own path with a listener that destroys the raising object at once,
// and with one that re-enters it (stops, restarts or resets what raised it). Run under the
// address sanitizer, a member touched after the listener reports the freed object; the re-entry
// rows also check that the state the newer call left stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "actors/scene_tap_source.h"
#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/render/shader.h"
#include "engine/ui/ui_components.h"
#include "engine/scenes/scene_manager.h"
#include "resources/resources_manager.h"
#include "resources/tests/store_fixture.h"
#include "world/audio_object.h"
#include "world/big_world_manager.h"
#include "world/scene_setting_manager.h"
#include "world/scene_util.h"
#include "world/tests/reentry_sweep_rows.h"
#include "world/tile_manager.h"
#include "world/trigger.h"
#include "world/weather.h"
#include "world/world_components.h"

namespace {

using engine::GameObject;
using engine::LoadSceneMode;
using engine::SceneManager;
using engine::Vector3;
using QM::BigWorldManager;
using QM::BigWorldTriggerData;
using QM::SceneSettingManager;
using QM::SceneStatus;
using QM::TileManager;

// Each scene path is written as a source and packed into a bundle of its own in SetUp, so a path
// added here also needs both of those entries before a row can load it.
constexpr const char* kTown = "Assets/Res/Scenes/Town.scene";
constexpr const char* kField = "Assets/Res/Scenes/Field.scene";
constexpr const char* kMiddle = "Assets/Res/Scenes/TownField.scene";
constexpr const char* kTiles = "Assets/Res/Scenes/Tiles.scene";
// The same numbers end the root names in the middle scene's source, scene_middle_101 and
// scene_middle_102; change them in both places together.
constexpr int kTownDungeon = 101, kFieldDungeon = 102;
constexpr int kN = 5;  // tile grid of kN x kN, span 10, shown square 3 x 3
constexpr float kSpan = 10;

enum class Listener { Destroy, ReEnter };

// Declared ahead because the two types need each other: Row holds a function taking a WorldSweep,
// and WorldSweep is parameterised by Row.
class WorldSweep;
// One case of the sweep. The name becomes the first half of the test name, so it has to be unique
// and made of letters, digits or underscores. The cls and member pair is what WorldSweepCoverage
// reports, so it must match the script-facing spelling exactly.
struct Row {
    const char* name;
    const char* cls;
    const char* member;
    // A plain function pointer, so a row may give a lambda only if it captures nothing; all state
    // travels through the fixture.
    void (*run)(WorldSweep& t, Listener l);
};

// The fixture carries both the world setups and the counters the rows share. GoogleTest builds a
// new one for every row and listener pair, so the counters start at zero each time. A row calls
// just the setup it needs: BigWorld, Tiles, Weather or Triggers.
class WorldSweep : public qmtest::StoreTest, public ::testing::WithParamInterface<std::tuple<Row, Listener>> {
  public:
    // The order matters: component types are registered before any scene naming them is loaded,
    // sources are written before Pack bundles them, and LaunchManager comes last, when the packed
    // store is complete.
    void SetUp() override {
        StoreTest::SetUp();
        engine::RegisterUiComponents();  // the camera among them
        QM::RegisterWorldComponents();
        QM::RegisterWeatherComponents();
        // Weather() finds MainCamera and SceneSettings by these names, so renaming either object
        // here fails its assertion.
        WriteSource(kTown, R"({"objects":[{"name":"town_root"},
            {"name":"SceneSettings","components":[{"type":"QM.WeatherParam"}]},
            {"name":"MainCamera","components":[{"type":"Engine.Camera"}]},
            {"name":"mainPlayer"}]})");
        WriteSource(kField, R"({"objects":[{"name":"field_root"}]})");
        WriteSource(kMiddle, R"({"objects":[{"name":"scene_middle_101"},{"name":"scene_middle_102"}]})");
        WriteSource(kTiles, R"({"objects":[{"name":"tiles_scene"}]})");
        // The two weathers differ in their Rain field, 0 for 6001 and 1 for 6003. The weather rows
        // rely on that to tell which of two overlapping changes won.
        WriteSource("Assets/Res/PluginRes/Weather/Town/6001.prefab",
                    R"({"name":"w6001","components":[{"type":"QM.Weather","fields":{"Xid":6001,"Rain":0}}]})");
        WriteSource("Assets/Res/PluginRes/Weather/Town/6003.prefab",
                    R"({"name":"w6003","components":[{"type":"QM.Weather","fields":{"Xid":6003,"Rain":1}}]})");
        WriteSource("Assets/Res/PluginRes/Weather/weather_effect/e_rain.prefab", R"({"name":"e_rain"})");
        // Template k is named after its tile key and has exactly one child, a<k>.
        // ExpectSquareAround counts merged children and expects one per shown tile, so a second
        // child here would break that count.
        for (int k = 0; k < kN * kN; ++k) {
            nlohmann::json tpl = {
                {"name", std::to_string(k)},
                {"children",
                 {{{"name", "a" + std::to_string(k)},
                   {"components", {{{"type", "QM.TileInfo"}, {"fields", {{"RadiusCoverNumber", 0}}}}}}}}}};
            WriteSource("Assets/Res/Scenes/Prefabs/Tiles/" + std::to_string(k) + ".prefab", tpl.dump());
        }
        // Scenes are bundled one by one, while the tile templates and the weather prefabs are
        // bundled by folder, so a new prefab under those folders needs no entry of its own.
        Pack({{"main",
               {{"version", 1},
                {"variants", {"HD"}},
                {"bundles",
                 {{{"name", "town.ab"}, {"assets", {kTown}}},
                  {{"name", "field.ab"}, {"assets", {kField}}},
                  {{"name", "middle.ab"}, {"assets", {kMiddle}}},
                  {{"name", "tiles.ab"}, {"assets", {kTiles}}},
                  {{"name", "tileparts.ab"}, {"assets", {"Assets/Res/Scenes/Prefabs"}}},
                  {{"name", "weather.ab"}, {"assets", {"Assets/Res/PluginRes/Weather"}}}}}}},
              {"sub", {{"version", 1}}}});
        LaunchManager();
    }
    // These handlers are static and outlive the fixture, yet the lambdas the rows put in them hold
    // references to it. They are cleared before the base teardown so that nothing raised while the
    // world goes down reaches a finished test.
    void TearDown() override {
        SceneSettingManager::onWeatherLoad = nullptr;
        QM::SceneUtil::sceneLoaded = nullptr;
        QM::SceneUtil::sceneUnloaded = nullptr;
        QM::SceneUtil::activeSceneChanged = nullptr;
        QM::SceneUtil::onSceneTap = nullptr;
        StoreTest::TearDown();
    }

    // True the first time only: a re-entering listener acts once, not on its own nested raise.
    bool First() { return calls++ == 0; }
    using StoreTest::LoadNow;
    using StoreTest::StepFrames;

    // ---- the streaming manager: Town active, the manager kept across loads ----
    void BigWorld() {
        // Town is loaded before the host is made, because a Single load replaces the scenes
        // already open. The host is then marked to survive later loads, so the manager is not lost
        // with its scene.
        LoadNow(kTown, LoadSceneMode::Single);
        auto* host = GameObject::Create("big_world");
        engine::Object::KeepAcrossSceneLoads(host);
        mgr = host->AddComponent<BigWorldManager>();
        trigger = GameObject::Create("trigger");
    }
    // Load and Unload pass the same arguments, so an unload always names the very request that the
    // load made.
    void Load() { mgr->LoadMiddleScene(kMiddle, trigger, kTown, kTownDungeon, kFieldDungeon); }
    void Unload() { mgr->UnloadMiddleScene(kMiddle, trigger, kTown, kTownDungeon, kFieldDungeon); }
    // Forward goes from Town to Field and Back is its mirror, both through the same middle scene.
    // Switch rows compare ToScene and the switch stack against these paths.
    static BigWorldTriggerData Forward() { return {kTownDungeon, kTown, kFieldDungeon, kField, kMiddle, 2, 0, 0.5f}; }
    static BigWorldTriggerData Back() { return {kFieldDungeon, kField, kTownDungeon, kTown, kMiddle, 2, 0, 0.5f}; }
    // The starting point of the unload and switch rows: five frames are enough for the requested
    // middle scene to be in, which the status confirms before the row goes on.
    void LoadedMiddle() {
        Load();
        StepFrames(5);
        ASSERT_EQ(mgr->Status(), SceneStatus::TwoScenes);
    }
    // Destroys at once rather than at the end of the frame, so the manager is already gone when
    // the listener returns into the code that raised it.
    void DestroyManager() { engine::Object::DestroyImmediate(mgr->gameObject()); }
    static bool Loaded(const char* path) { return SceneManager::GetSceneByPath(path).IsValid(); }

    // ---- the tile manager on a kN x kN grid ----
    void Tiles() {
        // Node k is the grid cell at column k % kN and row k / kN. Each gets one permanent child,
        // p<k>, which stays whatever the centre is and is therefore subtracted when merged objects
        // are counted.
        LoadNow(kTiles, LoadSceneMode::Single);
        root = GameObject::Create("tile_root");
        for (int k = 0; k < kN * kN; ++k) {
            auto* node = GameObject::Create(std::to_string(k));
            node->transform()->SetParent(root->transform());
            node->AddComponent<QM::TileNodeInfo>()->HasChild = true;
            auto* perm = GameObject::Create("p" + std::to_string(k));
            perm->transform()->SetParent(node->transform());
            auto* info = perm->AddComponent<QM::TileInfo>();
            info->IsPermanent = true;
        }
        // The manager is added once all nodes exist, and its span and grid size are set before the
        // first frame is stepped, so its first frame sees the finished grid.
        tiles = root->AddComponent<TileManager>();
        tiles->Span = kSpan;
        tiles->MaxNumX = kN;
        tiles->MaxNumZ = kN;
        tiles->SetVisibleSize(3);
        StepFrames(1);
    }
    // The middle of a cell in world units: cell (2, 2) gives (25, 0, 25) with a span of 10. Using
    // the middle keeps the position clear of a cell border.
    static Vector3 Centre(int x, int z) { return {(x + 0.5f) * kSpan, 0, (z + 0.5f) * kSpan}; }
    void Settle() {
        // Steps one frame at a time until no tile is loading, for at most 30 frames, so a load
        // that never ends shows up as a failed expectation and not as a hang. The handle is tested
        // on every pass because a listener may destroy the manager during a step.
        for (int i = 0; i < 30 && tiles; ++i) {
            bool pending = false;
            for (int k = 0; k < kN * kN; ++k) pending = pending || tiles->IsLoading(k);
            if (!pending) return;
            StepFrames(1);
        }
    }
    // The shown tiles are exactly the square around the centre, each merged once.
    void ExpectSquareAround(int x, int z) {
        ASSERT_TRUE(tiles);
        EXPECT_EQ(tiles->centerX(), x);
        EXPECT_EQ(tiles->centerZ(), z);
        std::size_t expected = 0;
        // Cells outside the grid have no key, so the square shrinks at an edge: around (2, 2) nine
        // tiles are expected, but around (0, 0) only keys 0, 1, 5 and 6, which makes expected 4.
        for (int k = 0; k < kN * kN; ++k) {
            const bool inSquare = std::abs(k % kN - x) <= 1 && std::abs(k / kN - z) <= 1;
            expected += inSquare ? 1 : 0;
            EXPECT_EQ(tiles->IsShowing(k), inSquare) << "tile " << k;
            // The permanent child is taken off the count. A result of 2 would mean a template
            // merged twice, and 1 on a tile outside the square would mean a leftover from the
            // older centre.
            const int merged = static_cast<int>(tiles->TileNode(k)->transform()->childCount()) - 1;
            EXPECT_EQ(merged, inSquare ? 1 : 0) << "template objects of tile " << k;
        }
        EXPECT_EQ(tiles->showingCount(), expected);
    }
    // Destroying the root takes the tile nodes along with the manager, so a walk that carried on
    // would touch freed nodes as well as a freed manager.
    void DestroyTiles() { engine::Object::DestroyImmediate(root); }

    // ---- the weather of Town ----
    void Weather() {
        LoadNow(kTown, LoadSceneMode::Single);
        camera = GameObject::Find("MainCamera");
        settings = GameObject::Find("SceneSettings");
        ASSERT_TRUE(camera && settings);
    }
    static int CurrentXid() {
        // Gives 0 when there is no current weather, which cannot be confused with the fixture's
        // weathers 6001 and 6003.
        engine::Ref<QM::Weather> w = SceneSettingManager::GetCurrentWeather();
        return w ? w->Xid : 0;
    }

    // ---- area triggers: a sphere of radius 1 at the origin, the player's point inside it ----
    void Triggers() {
        // The main player is set and the collider built before the area is registered, so the
        // first poll already has everything it compares.
        player = GameObject::Create("player");
        player->transform()->SetPosition({0, -1, 0});
        triggerMgr = GameObject::Create("triggers")->AddComponent<QM::TriggerManager>();
        triggerMgr->SetMainPlayer(player);
        area = GameObject::Create("area");
        receiver = area->AddComponent<QM::TriggerReceiver>();
        receiver->CreateCollider("Sphere", Vector3::zero(), {1, 0, 0});
        triggerMgr->AddTrigger(area);
    }

    // First() uses calls to decide who acts, while raised counts handler runs, nested ones
    // included. Replacement handlers add 10 or 100 to raised instead of 1, so a total such as 11
    // shows that both the old and the new handler ran.
    int calls = 0;
    int raised = 0;
    // Counts the switch requests that reach the scripts; used by the switch-start row.
    int asks = 0;
    // A raw pointer that is not reset when the manager dies, so Streaming keeps its own Ref to see
    // whether the manager is still there.
    BigWorldManager* mgr = nullptr;
    GameObject* trigger = nullptr;
    GameObject* root = nullptr;
    // A Ref, unlike most pointers here, because rows test it after the destruction and expect it
    // to read as empty.
    engine::Ref<TileManager> tiles;
    GameObject* camera = nullptr;
    GameObject* settings = nullptr;
    GameObject* player = nullptr;
    GameObject* area = nullptr;
    QM::TriggerManager* triggerMgr = nullptr;
    engine::Ref<QM::TriggerReceiver> receiver;
};

// ---- rows ----

int CurrentXidOf();

// A tile walk raised with a callback that destroys the manager or resets the centre elsewhere.
template <void (*Walk)(TileManager*, const TileManager::ForeachGameObjectFunc&)>
void TileWalk(WorldSweep& t, Listener l) {
    t.Tiles();
    // The blocking reset leaves nine tiles merged before the walk starts, so the walks over tiled
    // objects have something left to visit after the first callback.
    t.tiles->ResetCenterPosition(WorldSweep::Centre(2, 2), false);
    int after = 0;
    Walk(t.tiles.get(), [&](int key, int, GameObject* go, QM::TileInfo* info) {
        // Later callbacks do not act; they check that what they are handed still lives. Moving the
        // centre from (2, 2) to (0, 0) keeps only tile 6 of the nine shown, so a walk over a list
        // collected beforehand could hand out objects of the eight that left.
        if (!t.First()) {
            ++after;
            EXPECT_TRUE(engine::IsAlive(go) && engine::IsAlive(info)) << "tile " << key;
            return;
        }
        if (l == Listener::Destroy) {
            t.DestroyTiles();
        } else {
            t.tiles->ResetCenterPosition(WorldSweep::Centre(0, 0), false);
        }
    });
    // The walk has to stop at the callback that destroyed its manager: even one more call counts
    // in after and fails.
    if (l == Listener::Destroy) {
        EXPECT_FALSE(t.tiles);
        EXPECT_EQ(after, 0) << "the walk ends with its manager";
        return;
    }
    t.ExpectSquareAround(0, 0);
}

// These adapters give the manager's differently named walks one signature, so that each can be a
// template argument of TileWalk and the row table needs no captures.
void WalkTiled(TileManager* m, const TileManager::ForeachGameObjectFunc& fn) {
    m->ForeachTiledGameObjects(fn);
}
void WalkPermanent(TileManager* m, const TileManager::ForeachGameObjectFunc& fn) {
    m->ForeachPermanentGameObject(fn);
}
void WalkVisibled(TileManager* m, const TileManager::ForeachGameObjectFunc& fn) {
    m->ForeachVisibledGameObjects(fn);
}
// The null list and the list in WalkBands take the same method through its two kinds of input;
// both rows report the same member, and the coverage set merges them.
void WalkAll(TileManager* m, const TileManager::ForeachGameObjectFunc& fn) {
    m->__ForeachTiledGameObjects(nullptr, fn);
}
void WalkBands(TileManager* m, const TileManager::ForeachGameObjectFunc& fn) {
    const std::vector<int> bands{1};
    m->__ForeachTiledGameObjects(&bands, fn);
}

// A tile event handler that destroys the manager, or moves the centre to (0, 0); `drive` raises it.
template <class Event>
void TileEvent(WorldSweep& t, Listener l, Event TileManager::*event, void (*drive)(WorldSweep&)) {
    // Takes any arguments, since the tile events pass different ones and the handler needs none of
    // them. It counts every raise but acts on the first, so the events its own reset raises do not
    // recurse.
    auto handler = [&t, l](auto...) {
        ++t.raised;
        if (!t.First()) return;
        if (l == Listener::Destroy) {
            t.DestroyTiles();
        } else {
            t.tiles->ResetCenterPosition(WorldSweep::Centre(0, 0), false);
        }
    };
    (t.tiles.get()->*event).Add(handler);
    // Some drives raise the event before they return and others only while frames pass, so the
    // raise is checked after Settle, not straight after the drive.
    drive(t);
    t.Settle();
    EXPECT_GE(t.raised, 1) << "the path raised the event";
    if (l == Listener::Destroy) {
        // The square is not checked here, as its nodes went with the manager.
        EXPECT_FALSE(t.tiles);
        return;
    }
    t.Settle();
    // The nested reset is the newer request, so its centre (0, 0) must win over the (2, 2) that
    // the interrupted outer call was working on.
    t.ExpectSquareAround(0, 0);
}

// The false flag has the tiles in place when the call returns, so the events are raised from
// inside the reset itself. ResetAsync asks for the same centre with tiles that arrive over later
// frames.
void ResetBlocking(WorldSweep& t) {
    t.tiles->ResetCenterPosition(WorldSweep::Centre(2, 2), false);
}
void ResetAsync(WorldSweep& t) {
    t.tiles->ResetCenterPosition(WorldSweep::Centre(2, 2), true);
}
void ChangeAfterReset(WorldSweep& t) {
    // A non-zero count makes First() false, so the handler stays passive during the preparation.
    // Settling before the counters are cleared keeps late completions of that reset from being
    // taken for the raise under test.
    t.calls = 1;  // the reset below is no raise the listener acts on
    t.tiles->ResetCenterPosition(WorldSweep::Centre(3, 3), false);
    t.Settle();
    t.calls = 0;
    t.raised = 0;
    // The centre has to differ from the one just set, here from (3, 3) to (2, 2), for there to be
    // a change to report.
    t.tiles->ChangeCenterPosition(WorldSweep::Centre(2, 2));
}

// A streaming-manager event: `arm` sets the handler, `drive` raises it, `check` looks at the end.
void Streaming(WorldSweep& t, Listener l, void (*arm)(WorldSweep&, std::function<void()>),
               void (*drive)(WorldSweep&), void (*reenter)(WorldSweep&), void (*check)(WorldSweep&)) {
    t.BigWorld();
    // Taken before anything is driven, so that it still tells the manager's fate when the
    // fixture's raw pointer no longer can.
    engine::Ref<BigWorldManager> mgr(t.mgr);
    // The handler takes no arguments; each arm function wraps it in a lambda with the signature of
    // its own event, which lets the streaming rows share this body.
    arm(t, [&t, l, reenter] {
        ++t.raised;
        if (!t.First()) return;
        if (l == Listener::Destroy) {
            t.DestroyManager();
        } else {
            reenter(t);
        }
    });
    drive(t);
    // Fifteen frames leave room for the driven operation and for the opposite one that the
    // listener may have queued behind it.
    t.StepFrames(15);
    EXPECT_GE(t.raised, 1) << "the path raised the event";
    if (l == Listener::Destroy) {
        EXPECT_FALSE(mgr);
        return;
    }
    // The checks run only for the re-entering listener, so they may use the fixture's manager
    // pointer freely.
    ASSERT_TRUE(mgr);
    check(t);
}

// Deactivates the manager from its own event; it comes back two frames later.
void Deactivate(WorldSweep& t) {
    t.mgr->gameObject()->SetActive(false);
}
void Reactivate(WorldSweep& t) {
    // Called by the checks once Streaming's frames are over, so the stopped operation had that
    // whole time to show a wrong late effect.
    t.mgr->gameObject()->SetActive(true);
}

void SweepStreamingLoadStart(WorldSweep& t, Listener l) {
    Streaming(
        t, l, [](WorldSweep& w, std::function<void()> h) { w.mgr->middleSceneLoadStart = [h](const std::string&) { h(); }; },
        [](WorldSweep& w) { w.Load(); }, &Deactivate,
        [](WorldSweep& w) {
            // The listener switched the manager off between the start event and the engine's load.
            // The rest proves it recovered: status back to SingleScene, and a fresh Load that is
            // accepted at once and completes in five frames.
            Reactivate(w);
            EXPECT_FALSE(WorldSweep::Loaded(kMiddle)) << "stopped before the engine was asked";
            EXPECT_EQ(w.mgr->Status(), SceneStatus::SingleScene) << "not stuck loading";
            w.Load();
            EXPECT_EQ(w.mgr->Status(), SceneStatus::LoadingMiddleScene) << "the next request is heard";
            w.StepFrames(5);
            EXPECT_EQ(w.mgr->Status(), SceneStatus::TwoScenes);
        });
}

void SweepStreamingLoadEnd(WorldSweep& t, Listener l) {
    Streaming(
        t, l,
        [](WorldSweep& w, std::function<void()> h) {
            w.mgr->middleSceneLoadEnd = [h](const std::string&, bool) { h(); };
        },
        [](WorldSweep& w) { w.Load(); }, [](WorldSweep& w) { w.Unload(); },
        [](WorldSweep& w) {
            EXPECT_EQ(w.mgr->Status(), SceneStatus::SingleScene) << "the queued unload ran after the load";
            EXPECT_FALSE(WorldSweep::Loaded(kMiddle));
            EXPECT_TRUE(w.mgr->middleOpStack().empty());
        });
}

void SweepStreamingUnloadStart(WorldSweep& t, Listener l) {
    Streaming(
        t, l,
        [](WorldSweep& w, std::function<void()> h) {
            w.mgr->middleSceneUnloadStart = [h](const std::string&) { h(); };
        },
        [](WorldSweep& w) {
            // The middle scene is brought in fully first, since there is nothing to unload
            // otherwise; the armed handler hears only the unload.
            w.LoadedMiddle();
            w.Unload();
        },
        [](WorldSweep& w) { w.Load(); },
        [](WorldSweep& w) {
            EXPECT_EQ(w.mgr->Status(), SceneStatus::TwoScenes) << "the queued load ran after the unload";
            EXPECT_TRUE(WorldSweep::Loaded(kMiddle));
        });
}

void SweepStreamingUnloadEnd(WorldSweep& t, Listener l) {
    Streaming(
        t, l,
        [](WorldSweep& w, std::function<void()> h) {
            w.mgr->middleSceneUnloadEnd = [h](const std::string&, bool) { h(); };
        },
        [](WorldSweep& w) {
            w.LoadedMiddle();
            w.Unload();
        },
        [](WorldSweep& w) { w.Load(); },
        [](WorldSweep& w) {
            EXPECT_EQ(w.mgr->Status(), SceneStatus::TwoScenes);
            EXPECT_TRUE(WorldSweep::Loaded(kMiddle));
            EXPECT_TRUE(w.mgr->middleOpStack().empty());
        });
}

void SweepStreamingTrySwitch(WorldSweep& t, Listener l) {
    Streaming(
        t, l,
        [](WorldSweep& w, std::function<void()> h) {
            w.mgr->onTryToSwitchScene = [h](const BigWorldTriggerData&) { h(); };
        },
        [](WorldSweep& w) {
            w.LoadedMiddle();
            w.mgr->TrySwitchScene(WorldSweep::Forward());
        },
        [](WorldSweep& w) { w.mgr->SwitchScene(WorldSweep::Forward()); },
        [](WorldSweep& w) {
            EXPECT_TRUE(QM::SameScenePath(SceneManager::GetActiveScene().path, kField));
            EXPECT_EQ(w.mgr->Status(), SceneStatus::TwoScenes);
            EXPECT_TRUE(w.mgr->switchOpStack().empty());
        });
}

void SweepStreamingSwitchStart(WorldSweep& t, Listener l) {
    Streaming(
        t, l,
        [](WorldSweep& w, std::function<void()> h) {
            w.mgr->switchSceneStart = [h](const BigWorldTriggerData&) { h(); };
        },
        [](WorldSweep& w) {
            w.LoadedMiddle();
            // Answers only the first request with a switch. The second, made in the check, is
            // merely counted, so asks reaching 2 proves that it was passed on without starting
            // another switch.
            w.mgr->onTryToSwitchScene = [&w](const BigWorldTriggerData& d) {
                if (w.asks++ == 0) w.mgr->SwitchScene(d);
            };
            w.mgr->TrySwitchScene(WorldSweep::Forward());
        },
        &Deactivate,
        [](WorldSweep& w) {
            // Deactivating inside the start event abandons the switch. An entry left on the stack
            // would look like a request still in progress, so the stack is checked before the new
            // request is made.
            Reactivate(w);
            EXPECT_EQ(w.mgr->Status(), SceneStatus::TwoScenes) << "not stuck switching";
            EXPECT_TRUE(w.mgr->switchOpStack().empty()) << "the stopped switch left no entry behind";
            w.mgr->TrySwitchScene(WorldSweep::Forward());
            EXPECT_EQ(w.asks, 2) << "a new request reaches the scripts";
        });
}

void SweepStreamingSwitchEnd(WorldSweep& t, Listener l) {
    Streaming(
        t, l,
        [](WorldSweep& w, std::function<void()> h) {
            w.mgr->switchSceneEnd = [h](const BigWorldTriggerData&, GameObject*, bool) { h(); };
        },
        [](WorldSweep& w) {
            w.LoadedMiddle();
            w.mgr->onTryToSwitchScene = [&w](const BigWorldTriggerData& d) { w.mgr->SwitchScene(d); };
            w.mgr->TrySwitchScene(WorldSweep::Forward());
        },
        [](WorldSweep& w) {
            // The request handler is replaced before the reverse request, so this one is counted,
            // not answered. One end event plus 100 gives the 101 that the check asks for.
            w.mgr->onTryToSwitchScene = [&w](const BigWorldTriggerData& d) {
                EXPECT_EQ(d.ToScene, kTown);
                w.raised += 100;
            };
            w.mgr->TrySwitchScene(WorldSweep::Back());
        },
        [](WorldSweep& w) {
            EXPECT_GE(w.raised, 101) << "the reverse request asked during the end reached the scripts";
            EXPECT_EQ(w.mgr->Status(), SceneStatus::TwoScenes);
            // Nobody answered the reverse request, so it is still waiting: its entry, the path of
            // the scene it would leave, is the single one on the stack.
            EXPECT_EQ(w.mgr->switchOpStack(), std::vector<std::string>{kField});
        });
}

// The weather's load event: destroys the settings object, or switches the weather again.
void SweepWeatherLoad(WorldSweep& t, Listener l, float changeTime) {
    t.Weather();
    // The starting weather is set before the handler is installed, so its own load does not enter
    // the count.
    SceneSettingManager::SetSceneSetting(6001, t.camera, 0, nullptr);
    engine::Ref<GameObject> settings(t.settings);
    SceneSettingManager::onWeatherLoad = [&t, l](GameObject*) {
        ++t.raised;
        if (!t.First()) return;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(t.settings);
        } else {
            // Runs inside the outer change to 6003, whose remaining steps then execute after this
            // newer change has already been made. They must not overwrite it.
            SceneSettingManager::ChangeWeather(6001, 1);
        }
    };
    SceneSettingManager::ChangeWeather(6003, changeTime);
    // Checked without stepping a frame, so the load event has to come from inside the call.
    // Re-entering gives 2: the outer change to 6003 and the nested one to 6001.
    EXPECT_EQ(t.raised, l == Listener::Destroy ? 1 : 2);
    if (l == Listener::Destroy) {
        // The frames give a blend that outlived its settings object the chance to touch it.
        t.StepFrames(60);
        EXPECT_FALSE(settings);
        EXPECT_FALSE(SceneSettingManager::blending());
        return;
    }
    EXPECT_EQ(CurrentXidOf(), 6001);
    // This holds even on the row whose outer change time is 0: the blend being looked for is the
    // nested one, with time 1, and an outer call finishing at once must not cancel it.
    EXPECT_TRUE(SceneSettingManager::blending()) << "the newer blend keeps its handle";
    // Weather 6001 has Rain 0 and the interrupted 6003 has Rain 1, so a rain keyword or rain
    // effect here would come from the outer call running on.
    EXPECT_TRUE(engine::Shader::IsKeywordEnabled("NO_RAIN")) << "the newer weather is dry";
    EXPECT_EQ(SceneSettingManager::rainEffect(), nullptr);
    t.StepFrames(60);
    EXPECT_FALSE(SceneSettingManager::blending());
    EXPECT_EQ(CurrentXidOf(), 6001);
    // Two changes and a starting weather put copies under the settings object; once the blend is
    // over, only that of 6001 may remain.
    EXPECT_EQ(t.settings->transform()->childCount(), 1) << "one copy when idle";
}

// An area trigger's handler: destroys the area, or registers it again (removal and re-add).
void SweepTriggerPoll(WorldSweep& t, Listener l, bool exit) {
    t.Triggers();
    auto handler = [&t, l](Vector3) {
        ++t.raised;
        if (!t.First()) return;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(t.area);
        } else {
            t.triggerMgr->RemoveTrigger(t.area);
            t.triggerMgr->AddTrigger(t.area);
        }
    };
    if (exit) {
        // One frame makes the receiver see the player inside before the exit handler is added.
        // Moving to x = 5, well outside the radius of 1, then gives the exit edge.
        t.StepFrames(1);  // inside
        t.receiver->OnExitTrigger.Add(handler);
        t.player->transform()->SetPosition({5, -1, 0});
    } else {
        t.receiver->OnEnterTrigger.Add(handler);
    }
    // Many more polls than needed: if removing and adding the area again made it forget which side
    // the player is on, the same edge would be raised again and the count would pass 1.
    t.StepFrames(20);
    EXPECT_EQ(t.raised, 1);
    if (l == Listener::Destroy) {
        EXPECT_FALSE(t.receiver);
        EXPECT_TRUE(t.triggerMgr->triggers().empty());
        return;
    }
    // After an entry the receiver must still read as inside, after an exit as outside, even though
    // it was registered anew in between.
    EXPECT_EQ(t.receiver->IsEnter(), !exit) << "the edge is not seen twice";
    EXPECT_EQ(t.triggerMgr->triggers(), std::vector<GameObject*>{t.area});
}

// The receiver's own raise, as a script calls it.
void SweepTriggerDirect(WorldSweep& t, Listener l, bool exit) {
    t.Triggers();
    // The handler keeps this raw pointer and uses it only on the re-entering path, where the area
    // stays alive.
    QM::TriggerReceiver* r = t.receiver.get();
    auto handler = [&t, l, r, exit](Vector3 p) {
        ++t.raised;
        if (!t.First()) return;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(t.area);
        } else if (exit) {
            r->ExitTrigger(p);
        } else {
            r->EnterTrigger(p);
        }
    };
    (exit ? r->OnExitTrigger : r->OnEnterTrigger).Add(handler);
    // The raise is made directly, without a poll or a frame, so the receiver's own method is on
    // the stack when the area dies under it.
    if (exit) {
        r->ExitTrigger(Vector3::zero());
    } else {
        r->EnterTrigger(Vector3::zero());
    }
    // The nested call raises the handler a second time, and First() ends it there; a destroyed
    // receiver raises nothing further.
    EXPECT_EQ(t.raised, l == Listener::Destroy ? 1 : 2);
}

void SweepAudioFinish(WorldSweep& t, Listener l) {
    auto* go = GameObject::Create("sound");
    auto* source = go->AddComponent<engine::AudioSource>();
    auto* audio = go->AddComponent<QM::AudioObject>();
    engine::Ref<QM::AudioObject> ref(audio);
    audio->audioSource = source;
    audio->OnFinish = [&t, l, audio] {
        ++t.raised;
        if (!t.First()) return;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(audio->gameObject());
        } else {
            // Sets another handler while this one runs, then plays again.
            audio->OnFinish = [&t] { t.raised += 10; };
            // The captured pointer is read after the assignment above has replaced the handler it
            // belongs to, so this row also needs the raiser to keep the running handler alive
            // until it returns.
            audio->Play(engine::AudioClip::Create("bell", 0.5f));
        }
    };
    t.StepFrames(1);
    audio->Play(engine::AudioClip::Create("bell", 0.5f));
    // Long enough for both plays of the 0.5 clip to reach their ends, one after the other.
    t.StepFrames(120);
    if (l == Listener::Destroy) {
        EXPECT_EQ(t.raised, 1);
        EXPECT_FALSE(ref);
        return;
    }
    // The first handler adds 1 and its replacement 10. A total of 2 would mean the old handler was
    // called again, and 1 that the second end was lost.
    EXPECT_EQ(t.raised, 11) << "the handler set during the first end hears the second";
}

// The scene utilities' forwarded scene events: the listener destroys the utility object, or
// sets another handler and loads again through it.
void SweepSceneEvent(WorldSweep& t, Listener l, int which) {
    t.LoadNow(kTown, LoadSceneMode::Single);
    auto* util = GameObject::Create("scene_util")->AddComponent<QM::SceneUtil>();
    // The Single load below removes Town, where the utility was created; without this mark it
    // would go with the scene and the row would prove nothing about the listener.
    engine::Object::KeepAcrossSceneLoads(util->gameObject());
    engine::Ref<QM::SceneUtil> ref(util);
    t.StepFrames(1);
    bool finished = false;
    auto act = [&t, l, util, &finished] {
        ++t.raised;
        if (!t.First()) return;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(util->gameObject());
            return;
        }
        // All three handlers are replaced, not just the one under test, because the nested
        // additive load need not raise the same event as the one that led here.
        QM::SceneUtil::sceneLoaded = [&t](const engine::Scene&, LoadSceneMode) { t.raised += 10; };
        QM::SceneUtil::sceneUnloaded = [&t](const engine::Scene&) { t.raised += 10; };
        QM::SceneUtil::activeSceneChanged = [&t](const engine::Scene&, const engine::Scene&) { t.raised += 10; };
        util->LoadScene(kMiddle, LoadSceneMode::Additive, [&finished](bool ok) { finished = ok; });
    };
    if (which == 0) QM::SceneUtil::sceneLoaded = [act](const engine::Scene&, LoadSceneMode) { act(); };
    if (which == 1) QM::SceneUtil::sceneUnloaded = [act](const engine::Scene&) { act(); };
    if (which == 2) QM::SceneUtil::activeSceneChanged = [act](const engine::Scene&, const engine::Scene&) { act(); };
    bool first = false;
    // The unload event needs a scene that can go while another stays, so Field is added beside
    // Town and given five frames first. The other two events come from replacing Town with Field.
    if (which == 1) {
        util->LoadScene(kField, LoadSceneMode::Additive, [&first](bool ok) { first = ok; });
        t.StepFrames(5);
        util->UnloadScene(SceneManager::GetSceneByPath(kField), nullptr);
    } else {
        util->LoadScene(kField, LoadSceneMode::Single, [&first](bool ok) { first = ok; });
    }
    t.StepFrames(10);
    EXPECT_GE(t.raised, 1);
    if (l == Listener::Destroy) {
        EXPECT_FALSE(ref);
        return;
    }
    EXPECT_TRUE(finished) << "the load started from the handler ended";
    // The first handler gives 1 and any replacement 10, so at least 11 means the nested load was
    // heard by a handler set during the raise.
    EXPECT_GE(t.raised, 11) << "the handler set from the handler heard the nested load";
}

// A load's own callbacks: the step or the finish destroys the utility, or starts another load.
void SweepSceneLoadCallback(WorldSweep& t, Listener l, bool step) {
    t.LoadNow(kTown, LoadSceneMode::Single);
    auto* util = GameObject::Create("scene_util")->AddComponent<QM::SceneUtil>();
    engine::Object::KeepAcrossSceneLoads(util->gameObject());
    engine::Ref<QM::SceneUtil> ref(util);
    t.StepFrames(1);
    bool nested = false;
    // The step callback can run on many frames, so First() also keeps the row from starting a new
    // load on each of them.
    auto act = [&t, l, util, &nested] {
        ++t.raised;
        if (!t.First()) return;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(util->gameObject());
        } else {
            util->LoadScene(kMiddle, LoadSceneMode::Additive, [&nested](bool ok) { nested = ok; });
        }
    };
    if (step) {
        // The finish callback is left null here, so act can only be reached through the step.
        // After act, the lambda returns a constant and touches neither the utility nor the load,
        // which may both be gone.
        util->LoadScene(kField, LoadSceneMode::Additive, nullptr, 0, [act](float) {
            act();
            return true;
        });
    } else {
        util->LoadScene(kField, LoadSceneMode::Additive, [act](bool) { act(); });
    }
    t.StepFrames(10);
    EXPECT_GE(t.raised, 1);
    if (l == Listener::Destroy) {
        EXPECT_FALSE(ref);
        return;
    }
    // The nested load must reach its own finish even though it was started from inside another
    // load's callback; the scene is looked up too, so a callback that reports success early is not
    // enough.
    EXPECT_TRUE(nested);
    EXPECT_TRUE(WorldSweep::Loaded(kMiddle));
}

int CurrentXidOf() {
    return WorldSweep::CurrentXid();
}

// Stands in for the main input controller on the touch-input canvas.
class TapPad : public engine::Component, public QM::SceneTapSource {
  public:
    TapListenerId AddSceneTapListener(TapHandler h) override {
        // Ids start at 1 and only grow, so 0 is never handed out and a removed listener's id is
        // not given to a later one.
        handlers.emplace_back(++next, std::move(h));
        return next;
    }
    void RemoveSceneTapListener(TapListenerId id) override {
        // An id that is not registered removes nothing.
        std::erase_if(handlers, [&](const auto& p) { return p.first == id; });
    }
    void Tap(engine::Vector2 p) {
        // A handler may destroy the utility, which takes its listener off this pad during the tap.
        // Looping over a copy keeps the iteration valid and the running handler whole.
        auto copy = handlers;
        for (auto& [id, h] : copy) h(p);
    }
    std::vector<std::pair<TapListenerId, TapHandler>> handlers;
    TapListenerId next = 0;
};

// The forwarded scene tap: the handler destroys the utility, or sets another handler.
void SweepSceneTap(WorldSweep& t, Listener l) {
    // The pad sits on an object with the name the utility declares for the canvas and exists
    // before it; after one frame exactly one listener must be registered.
    auto* pad = GameObject::Create(QM::SceneUtil::kTouchInputCanvasName)->AddComponent<TapPad>();
    auto* util = GameObject::Create("scene_util")->AddComponent<QM::SceneUtil>();
    engine::Ref<QM::SceneUtil> ref(util);
    t.StepFrames(1);
    ASSERT_EQ(pad->handlers.size(), 1u);
    // With the local reference dropped before the taps, the handler's closure is the sole owner of
    // this number. If replacing the handler destroyed the running closure, the read after the
    // assignment would hit freed memory.
    auto tag = std::make_shared<int>(7);
    QM::SceneUtil::onSceneTap = [&t, l, util, tag](engine::Vector2) {
        ++t.raised;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(util->gameObject());
            return;
        }
        QM::SceneUtil::onSceneTap = [&t](engine::Vector2) { t.raised += 10; };
        EXPECT_EQ(*tag, 7) << "the running handler is still whole";
    };
    tag.reset();
    // The second tap shows the lasting effect. After re-entry it goes to the new handler, giving 1
    // + 10 = 11; after destruction the listener is off the pad, so the count stays at 1.
    pad->Tap({1, 2});
    pad->Tap({3, 4});
    if (l == Listener::Destroy) {
        EXPECT_FALSE(ref);
        EXPECT_EQ(t.raised, 1) << "no forwarding once the utility is gone";
        EXPECT_TRUE(pad->handlers.empty());
        return;
    }
    EXPECT_EQ(t.raised, 11);
}

// An unload's own callbacks: the step or the finish destroys the utility, or starts a load.
void SweepSceneUnloadCallback(WorldSweep& t, Listener l, bool step) {
    t.LoadNow(kTown, LoadSceneMode::Single);
    // Field is added beside Town so that it can be unloaded while a scene remains open.
    t.LoadNow(kField, LoadSceneMode::Additive);
    auto* util = GameObject::Create("scene_util")->AddComponent<QM::SceneUtil>();
    engine::Object::KeepAcrossSceneLoads(util->gameObject());
    engine::Ref<QM::SceneUtil> ref(util);
    t.StepFrames(1);
    bool nested = false;
    auto act = [&t, l, util, &nested] {
        ++t.raised;
        // Same rule as First(), read from raised, which was incremented just above: only the first
        // callback acts.
        if (t.raised > 1) return;
        if (l == Listener::Destroy) {
            engine::Object::DestroyImmediate(util->gameObject());
        } else {
            util->LoadScene(kMiddle, LoadSceneMode::Additive, [&nested](bool ok) { nested = ok; });
        }
    };
    // The scene is looked up while it is still loaded, since the path would not resolve to a valid
    // scene later.
    const engine::Scene field = SceneManager::GetSceneByPath(kField);
    if (step) {
        util->UnloadScene(field, nullptr, 0, [act](float) {
            act();
            return true;
        });
    } else {
        util->UnloadScene(field, [act](bool) { act(); });
    }
    t.StepFrames(10);
    EXPECT_GE(t.raised, 1);
    // Checked for both listeners: an unload already under way has to finish even when the utility
    // that asked for it was destroyed in the middle.
    EXPECT_FALSE(WorldSweep::Loaded(kField));
    if (l == Listener::Destroy) {
        EXPECT_FALSE(ref);
        return;
    }
    EXPECT_TRUE(nested);
}

// The single table behind both the tests and the coverage report, so adding a row here extends
// both. A member may have several rows when it can be raised along different paths, such as a
// blocking reset and a later completion.
const Row kRows[] = {
    {"StreamingLoadStart", "QM.BigWorldManager", "middleSceneLoadStart", &SweepStreamingLoadStart},
    {"StreamingLoadEnd", "QM.BigWorldManager", "middleSceneLoadEnd", &SweepStreamingLoadEnd},
    {"StreamingUnloadStart", "QM.BigWorldManager", "middleSceneUnloadStart", &SweepStreamingUnloadStart},
    {"StreamingUnloadEnd", "QM.BigWorldManager", "middleSceneUnloadEnd", &SweepStreamingUnloadEnd},
    {"StreamingTrySwitch", "QM.BigWorldManager", "onTryToSwitchScene", &SweepStreamingTrySwitch},
    {"StreamingSwitchStart", "QM.BigWorldManager", "switchSceneStart", &SweepStreamingSwitchStart},
    {"StreamingSwitchEnd", "QM.BigWorldManager", "switchSceneEnd", &SweepStreamingSwitchEnd},
    {"TileCentreOnBlockingReset", "QM.TileManager", "onCenterPointChange",
     [](WorldSweep& t, Listener l) {
         // The grid has to exist before TileEvent runs, because that adds its handler to the
         // manager first and drives afterwards.
         t.Tiles();
         TileEvent(t, l, &TileManager::onCenterPointChange, &ResetBlocking);
     }},
    {"TileCentreOnChange", "QM.TileManager", "onCenterPointChange",
     [](WorldSweep& t, Listener l) {
         t.Tiles();
         TileEvent(t, l, &TileManager::onCenterPointChange, &ChangeAfterReset);
     }},
    {"TileLoadedOnBlockingReset", "QM.TileManager", "onTileLoaded",
     [](WorldSweep& t, Listener l) {
         t.Tiles();
         TileEvent(t, l, &TileManager::onTileLoaded, &ResetBlocking);
     }},
    {"TileLoadedOnCompletion", "QM.TileManager", "onTileLoaded",
     [](WorldSweep& t, Listener l) {
         t.Tiles();
         TileEvent(t, l, &TileManager::onTileLoaded, &ResetAsync);
     }},
    {"TileShowingOnBlockingReset", "QM.TileManager", "onShowingTileChange",
     [](WorldSweep& t, Listener l) {
         t.Tiles();
         TileEvent(t, l, &TileManager::onShowingTileChange, &ResetBlocking);
     }},
    {"TileShowingOnCompletion", "QM.TileManager", "onShowingTileChange",
     [](WorldSweep& t, Listener l) {
         t.Tiles();
         TileEvent(t, l, &TileManager::onShowingTileChange, &ResetAsync);
     }},
    {"TileWalkTiled", "QM.TileManager", "ForeachTiledGameObjects", &TileWalk<&WalkTiled>},
    {"TileWalkPermanent", "QM.TileManager", "ForeachPermanentGameObject", &TileWalk<&WalkPermanent>},
    {"TileWalkVisibled", "QM.TileManager", "ForeachVisibledGameObjects", &TileWalk<&WalkVisibled>},
    {"TileWalkAll", "QM.TileManager", "__ForeachTiledGameObjects", &TileWalk<&WalkAll>},
    {"TileWalkBands", "QM.TileManager", "__ForeachTiledGameObjects", &TileWalk<&WalkBands>},
    {"WeatherLoadBlending", "QM.SceneSettingManager", "onWeatherLoad",
     [](WorldSweep& t, Listener l) { SweepWeatherLoad(t, l, 2); }},
    {"WeatherLoadAtOnce", "QM.SceneSettingManager", "onWeatherLoad",
     [](WorldSweep& t, Listener l) { SweepWeatherLoad(t, l, 0); }},
    {"AreaEnterOnPoll", "QM.TriggerReceiver", "OnEnterTrigger",
     [](WorldSweep& t, Listener l) { SweepTriggerPoll(t, l, false); }},
    {"AreaExitOnPoll", "QM.TriggerReceiver", "OnExitTrigger",
     [](WorldSweep& t, Listener l) { SweepTriggerPoll(t, l, true); }},
    {"AreaEnterByScript", "QM.TriggerReceiver", "OnEnterTrigger",
     [](WorldSweep& t, Listener l) { SweepTriggerDirect(t, l, false); }},
    {"AreaExitByScript", "QM.TriggerReceiver", "OnExitTrigger",
     [](WorldSweep& t, Listener l) { SweepTriggerDirect(t, l, true); }},
    {"SoundFinish", "QM.AudioObject", "OnFinish", &SweepAudioFinish},
    {"SceneLoaded", "QM.SceneUtil", "sceneLoaded", [](WorldSweep& t, Listener l) { SweepSceneEvent(t, l, 0); }},
    {"SceneUnloaded", "QM.SceneUtil", "sceneUnloaded", [](WorldSweep& t, Listener l) { SweepSceneEvent(t, l, 1); }},
    {"ActiveSceneChanged", "QM.SceneUtil", "activeSceneChanged",
     [](WorldSweep& t, Listener l) { SweepSceneEvent(t, l, 2); }},
    {"SceneLoadStep", "QM.SceneUtil", "LoadScene", [](WorldSweep& t, Listener l) { SweepSceneLoadCallback(t, l, true); }},
    {"SceneLoadFinish", "QM.SceneUtil", "LoadScene",
     [](WorldSweep& t, Listener l) { SweepSceneLoadCallback(t, l, false); }},
    {"SceneUnloadStep", "QM.SceneUtil", "UnloadScene",
     [](WorldSweep& t, Listener l) { SweepSceneUnloadCallback(t, l, true); }},
    {"SceneUnloadFinish", "QM.SceneUtil", "UnloadScene",
     [](WorldSweep& t, Listener l) { SweepSceneUnloadCallback(t, l, false); }},
    {"SceneTap", "QM.SceneUtil", "onSceneTap", &SweepSceneTap},
};

// All expectations live in the row's function; the test itself only hands it the fixture and the
// listener kind.
TEST_P(WorldSweep, ListenerMayDestroyOrReEnterTheRaiser) {
    const auto& [row, listener] = GetParam();
    row.run(*this, listener);
}

// Combine runs every row once with each listener. The name joins the two parts, so the first row
// gives StreamingLoadStartDestroyed and StreamingLoadStartReEntered.
INSTANTIATE_TEST_SUITE_P(Rows, WorldSweep,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(Listener::Destroy, Listener::ReEnter)),
                         [](const ::testing::TestParamInfo<std::tuple<Row, Listener>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Listener::Destroy ? "Destroyed" : "ReEntered");
                         });

}  // namespace

namespace qmtest {

// Defined beside the table because kRows is private to this translation unit. The set merges rows
// that share a member: the two onCenterPointChange rows yield one pair, and the result comes out
// sorted.
std::vector<std::pair<std::string, std::string>> WorldSweepCoverage() {
    std::set<std::pair<std::string, std::string>> pairs;
    for (const Row& r : kRows) pairs.emplace(r.cls, r.member);
    return {pairs.begin(), pairs.end()};
}

std::vector<SweepGap> WorldSweepGaps() {
    // Every script-settable event and callback of the world's registered classes has a row.
    return {};
}

}  // namespace qmtest
