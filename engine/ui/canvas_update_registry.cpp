/*
 * Queues interface elements in a layout list and a graphic list and rebuilds them in
 * PerformUpdate, which a frame hook runs after the late update. The first registration installs
 * that hook. A pass swaps its queue into the shared running list and walks it by index;
 * unregistering nulls entries in all three lists, so an element may leave from inside a rebuild.
 * Layout runs before graphics, so a graphic registered by a layout rebuild is still handled in the
 * same call.
 */
#include "engine/ui/canvas_update_registry.h"

#include <algorithm>
#include <vector>

#include "engine/core/transform.h"
#include "engine/loop/loop.h"

namespace engine {

namespace {

struct RegistryState {
    std::vector<ICanvasElement*> layout;
    std::vector<ICanvasElement*> graphic;
    std::vector<ICanvasElement*> running;  // the pass in progress, nulled by unregistering
    bool rebuildingLayout = false;
    bool rebuildingGraphics = false;
    bool hookInstalled = false;
    bool resetHookInstalled = false;
};

RegistryState& State() {
    static RegistryState s;
    return s;
}

// The reset hook is added once; it empties both queues and clears hookInstalled, so the next
// registration adds the frame hook again.
void EnsureHook() {
    RegistryState& s = State();
    if (!s.resetHookInstalled) {
        s.resetHookInstalled = true;
        Loop::AddResetHook([] {
            RegistryState& st = State();
            st.layout.clear();
            st.graphic.clear();
            st.hookInstalled = false;
        });
    }
    if (!s.hookInstalled) {
        s.hookInstalled = true;
        Loop::AddHook(FramePhase::AfterLateUpdate, [] { CanvasUpdateRegistry::PerformUpdate(); });
    }
}

bool Add(std::vector<ICanvasElement*>& queue, ICanvasElement* e) {
    if (!e) return false;
    EnsureHook();
    if (std::find(queue.begin(), queue.end(), e) != queue.end()) return false;
    queue.push_back(e);
    return true;
}

int Depth(const ICanvasElement* e) {
    int d = 0;
    for (Transform* t = e->elementTransform(); t && t->parent(); t = t->parent()) ++d;
    return d;
}

}  // namespace

bool CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* e) {
    return Add(State().layout, e);
}

bool CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* e) {
    return Add(State().graphic, e);
}

void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* e) {
    auto& s = State();
    // Slots are nulled, not erased: erasing would shift the entries under a pass that is walking
    // running by index.
    std::replace(s.layout.begin(), s.layout.end(), e, static_cast<ICanvasElement*>(nullptr));
    std::replace(s.graphic.begin(), s.graphic.end(), e, static_cast<ICanvasElement*>(nullptr));
    std::replace(s.running.begin(), s.running.end(), e, static_cast<ICanvasElement*>(nullptr));
}

bool CanvasUpdateRegistry::IsRebuildingLayout() {
    return State().rebuildingLayout;
}
bool CanvasUpdateRegistry::IsRebuildingGraphics() {
    return State().rebuildingGraphics;
}

void CanvasUpdateRegistry::PerformUpdate() {
    RegistryState& s = State();
    // A rebuild that forces an update returns here at once, because running still holds the outer
    // pass.
    if (s.rebuildingLayout || s.rebuildingGraphics) return;
    // Entries may be unregistered (nulled) by the rebuilds themselves: re-check each time.
    s.running.swap(s.layout);
    std::erase_if(s.running, [](ICanvasElement* e) { return !e || e->IsDestroyed(); });
    // Parents first, keeping the order of registration among equals. The queue is short: an
    // insertion sort keeps it stable without the temporary buffer of std::stable_sort.
    for (std::size_t i = 1; i < s.running.size(); ++i) {
        ICanvasElement* e = s.running[i];
        const int d = Depth(e);
        std::size_t j = i;
        // Only strictly deeper entries move up, so depths 2, 0, 1, 0 become 0, 0, 1, 2 with the
        // two zeros in registration order.
        for (; j > 0 && Depth(s.running[j - 1]) > d; --j) s.running[j] = s.running[j - 1];
        s.running[j] = e;
    }
    auto run = [&s](auto&& fn) {
        for (std::size_t i = 0; i < s.running.size(); ++i) {
            ICanvasElement* e = s.running[i];
            if (e && !e->IsDestroyed()) fn(e);
        }
    };
    s.rebuildingLayout = true;
    // One stage finishes for the whole list before the next begins, so a later stage can build on
    // the earlier results of other elements.
    for (int stage = 0; stage <= 2; ++stage)
        run([&](ICanvasElement* e) { e->Rebuild(static_cast<CanvasUpdate>(stage)); });
    run([](ICanvasElement* e) { e->LayoutComplete(); });
    s.rebuildingLayout = false;

    s.running.clear();
    // Graphics keep their registration order; nulled entries are left in and skipped by run.
    s.running.swap(s.graphic);
    s.rebuildingGraphics = true;
    for (int stage = 3; stage <= 4; ++stage)
        run([&](ICanvasElement* e) { e->Rebuild(static_cast<CanvasUpdate>(stage)); });
    run([](ICanvasElement* e) { e->GraphicUpdateComplete(); });
    s.rebuildingGraphics = false;
    s.running.clear();
}

void ForceUpdateCanvases() {
    CanvasUpdateRegistry::PerformUpdate();
}

}  // namespace engine
