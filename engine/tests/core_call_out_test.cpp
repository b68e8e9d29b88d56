// Calls out that destroy or restart their caller: CallOut tells the caller whether it lived,
// and the toolkit's listener lists survive being freed while they are being invoked (the
// sanitizer build turns a read of a freed list into a failure).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/call_out.h"
#include "engine/core/core.h"
#include "engine/ui/ui_event.h"
#include "testing/engine_test.h"

namespace {

using engine::CallOut;
using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::RunSerial;

class Raiser final : public Component {
  public:
    std::function<void()> listener;
    RunSerial runs;
    int touchedAfter = 0;

    // The pattern every raising member follows: nothing of its own after a false.
    bool Raise() {
        if (!CallOut(this, [&] { listener(); })) return false;
        ++touchedAfter;
        return true;
    }
    bool RaiseInRun() {
        const RunSerial::Ticket t = runs.Begin();
        if (!CallOut(this, runs, t, [&] { listener(); })) return false;
        ++touchedAfter;
        return true;
    }
};

class CallOutTest : public qmtest::EngineTest {};

TEST_F(CallOutTest, TellsWhetherTheCallerLivedThroughTheCall) {
    struct Case {
        const char* name;
        bool destroyNow;
        bool expectAlive;
    };
    for (const Case c : {Case{"listener keeps the caller", false, true},
                         Case{"listener destroys the caller at once", true, false}}) {
        SCOPED_TRACE(c.name);
        auto* go = GameObject::Create("raiser");
        auto* r = go->AddComponent<Raiser>();
        r->listener = [&] {
            if (c.destroyNow) Object::DestroyImmediate(go);
        };
        EXPECT_EQ(r->Raise(), c.expectAlive);
        if (c.expectAlive) {
            EXPECT_EQ(r->touchedAfter, 1);
            Object::DestroyImmediate(go);
        }
    }
}

TEST_F(CallOutTest, DeferredDestroyLeavesTheCallerUsableUntilTheFrameEnds) {
    auto* go = GameObject::Create("raiser");
    auto* r = go->AddComponent<Raiser>();
    r->listener = [&] { Object::Destroy(go); };
    EXPECT_TRUE(r->Raise());
    EXPECT_EQ(r->touchedAfter, 1);
}

TEST_F(CallOutTest, ARunRestartedByItsListenerStopsAndTheNewerRunCarriesOn) {
    auto* go = GameObject::Create("raiser");
    auto* r = go->AddComponent<Raiser>();
    int depth = 0;
    std::vector<bool> results;
    r->listener = [&] {
        if (depth++ == 0) results.push_back(r->RaiseInRun());
    };
    results.insert(results.begin(), r->RaiseInRun());
    // The inner run finished; the outer one saw its ticket superseded and touched nothing.
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(r->touchedAfter, 1);
    r->listener = [&] { r->runs.Invalidate(); };
    EXPECT_FALSE(r->RaiseInRun());
    EXPECT_EQ(r->touchedAfter, 1);
    Object::DestroyImmediate(go);
}

TEST_F(CallOutTest, ListenerListFreedDuringInvokeCallsTheRestOfItsListeners) {
    using Event = engine::UIEvent<int>;
    struct Case {
        const char* name;
        bool replace;  // the holder's list replaced (a script assigns the event) or destroyed
    };
    for (const Case c : {Case{"list destroyed", false}, Case{"list replaced", true}}) {
        SCOPED_TRACE(c.name);
        auto holder = std::make_shared<Event>();
        std::vector<std::string> log;
        holder->AddListener([&](int v) {
            log.push_back("first " + std::to_string(v));
            if (c.replace)
                holder = std::make_shared<Event>();
            else
                holder.reset();
        });
        holder->AddListener([&](int v) { log.push_back("second " + std::to_string(v)); });
        // Invoke through a raw pointer, as a control raising its own member list does.
        Event* raw = holder.get();
        raw->Invoke(7);
        EXPECT_EQ(log, (std::vector<std::string>{"first 7", "second 7"}));
    }
}

TEST_F(CallOutTest, CopiedListenerListSharesNothingWithTheOriginal) {
    engine::UIEvent<> a;
    int calls = 0;
    a.AddListener([&] { ++calls; });
    engine::UIEvent<> b = a;
    b.RemoveAllListeners();
    a.Invoke();
    b.Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(a.GetListenerCount(), 1);
    EXPECT_EQ(b.GetListenerCount(), 0);
}

}  // namespace
