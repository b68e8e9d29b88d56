#pragma once
// Internal state shared by the core's translation units; not for use outside engine/core and
// engine/loop.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/world.h"

namespace engine {

struct ComponentEntry {
    Component* component;
    std::shared_ptr<detail::ObjectControl> control;
    int order;
    std::uint64_t seq;
    std::uint32_t lateCell;  // the component's late request flag (0: none); freed with the entry
};

// An entry of a frame phase's list or of the components waiting for Start. The control block
// is owned by the component's entry in WorldState::components, which leaves no earlier than
// these (every sweep drops dead entries from all lists at once), so the raw pointer stays valid.
// The component's game object rides along (a component never changes object) so that a walk
// can ask for its flag ahead without reading the component first.
struct PhaseEntry {
    Component* component;
    const detail::ObjectControl* control;
    const GameObject* object;
    std::uint64_t seq;
    int order;
    // A late-on-request component's flag in WorldState::lateCells (0: called every frame): the
    // late phase reads the flag, not the component, to pass over one nothing was asked of.
    std::uint32_t lateCell;
};

struct WorldState {
    // Creation order; a destroyed object leaves a null hole (slot_ indexes both lists) until the
    // next compaction, so destroying is O(1). Read objects through World::AllObjects().
    std::vector<std::unique_ptr<GameObject>> owned;
    std::vector<GameObject*> objects;
    std::vector<ComponentEntry> components;          // frame order
    std::vector<ComponentEntry> pending;             // added since the last merge
    // Frame order again, each holding only the components whose type has that callback, and the
    // components not yet started: a frame walks what it calls, not every component.
    std::vector<PhaseEntry> fixedUpdates;
    std::vector<PhaseEntry> updates;
    std::vector<PhaseEntry> lateUpdates;    // called every frame
    std::vector<PhaseEntry> lateOnRequest;  // late-on-request, called when their flag is set
    std::vector<PhaseEntry> waitingStart;
    // Objects marked dead so far, and the count at the last sweep of the lists: a frame in which
    // nothing was destroyed does not walk the lists to find the dead.
    std::uint64_t deaths = 0;
    std::uint64_t sweptDeaths = 0;
    // Late requests, one flag per late-on-request component; index 0 is never handed out. Cells
    // are reused once their component's entries are swept. lateWanted counts the flags set: at
    // zero the late phase walks only the components called every frame.
    std::vector<std::uint8_t> lateCells = std::vector<std::uint8_t>(1, 0);
    std::vector<std::uint32_t> freeLateCells;
    std::size_t lateWanted = 0;
    std::vector<std::shared_ptr<detail::ObjectControl>> destroyQueue;
    std::uint64_t nextSeq = 0;
    SceneHandle activeScene = 0;
    SceneHandle nextScene = 1;
    // Root objects per scene, in the order they became roots of it, so scene queries and unloads
    // never walk every object.
    struct RootList {
        std::vector<GameObject*> list;  // null: a hole left by a root that went
        std::size_t holes = 0;
    };
    std::unordered_map<SceneHandle, RootList> roots;
    std::size_t holes = 0;  // null entries in objects/owned, left by destroyed objects
    std::vector<std::pair<World::SubscriptionId, std::function<void()>>> lowMemory;
    World::SubscriptionId nextSubscription = 1;
    bool resetting = false;
};

WorldState& State();

// Set by the routine scheduler: ends every routine owned by a component.
extern void (*g_stopRoutinesOf)(Component*);

// Friend access to private members of objects and components.
struct WorldAccess {
    static void Register(Component* c);
    static void Awake(Component* c);
    static void Enable(Component* c);
    static void Disable(Component* c);
    static void Destroyed(Component* c);
    static void RemoveObject(GameObject* go);
    // Squeezes out the holes destroyed objects left in the object lists (keeps creation order).
    static void CompactObjects();
    static void MarkDead(Object* o);
    static void SetStarted(Component* c) { c->started_ = true; }
    static void FreeLateCell(std::uint32_t cell);
    // Sets a registered component's late request flag (once).
    static void SetLateRequest(std::uint32_t cell) {
        auto& s = State();
        if (s.lateCells[cell]) return;
        s.lateCells[cell] = 1;
        ++s.lateWanted;
    }
    static void ClearLateRequest(std::uint32_t cell) {
        auto& s = State();
        if (!s.lateCells[cell]) return;
        s.lateCells[cell] = 0;
        --s.lateWanted;
    }
    // started() && isActiveAndEnabled() for a component whose control block the caller has just
    // found alive: the same test without reading the block a second time.
    static bool RunnableWhileAlive(const Component* c) {
        const GameObject* go = c->gameObject_;
        return c->started_ && c->enabled_ && !c->destroying_ && go && go->activeInHierarchy_;
    }
    // Asks for what a phase walk reads of an entry before its call: the control block, the
    // component's own fields (from its vtable pointer through the last flag the walk tests), the
    // first fields of its type (which its callback reads first) and the object's flag. A prefetch
    // never faults, so an entry that died meanwhile costs nothing but the fetch.
    static void Prefetch(const PhaseEntry& e) {
        const Component* c = e.component;
        __builtin_prefetch(e.control);
        __builtin_prefetch(c);
        __builtin_prefetch(&c->destroying_);
        __builtin_prefetch(reinterpret_cast<const char*>(c) + sizeof(Component));
        if (e.object) __builtin_prefetch(&e.object->activeInHierarchy_);
    }
    static std::uint8_t FrameCallbacks(const Component* c) { return c->frameCallbacks_; }
    static int& RoutineCount(Component* c) { return c->routines_; }
    static GameObject* NewObject(std::string name);
    // Moves a root to another scene, keeping the root index in step.
    static void SetScene(GameObject* go, SceneHandle s);
    // Enters or leaves the root index of the object's scene (roots only).
    static void AddRoot(GameObject* go);
    static void RemoveRoot(GameObject* go);
    static SceneHandle RawScene(const GameObject* go) { return go->scene_; }
};

void LogCallbackFailure(const char* what, const Component* c, const char* message);

// Calls a callback, logging (not propagating) a std::exception so one faulty component cannot
// stop the frame.
template <class F>
void Guarded(const char* what, Component* c, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        LogCallbackFailure(what, c, e.what());
    }
}

}  // namespace engine
