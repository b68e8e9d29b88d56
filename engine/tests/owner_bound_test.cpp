// Callbacks tied to an owner: asynchronous completions and HTTP callbacks are skipped once their
// owner is destroyed (scene listeners: scenes_contract_test); completion handlers can be removed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/http/http.h"
#include "testing/engine_test.h"
#include "testing/http_server.h"

namespace {

using engine::AsyncOperation;
using engine::GameObject;
using engine::Object;

// The owned callbacks write to seen through a raw pointer, so running one after its owner is gone
// would touch freed memory and not just add a call.
struct Owner : engine::Component {
    int seen = 0;
};

using OwnerBoundTest = qmtest::EngineTest;

TEST_F(OwnerBoundTest, CompletionHandlersOfAGoneOwnerAreSkipped) {
    auto op = std::make_shared<AsyncOperation>();
    auto* keeper = GameObject::Create("keeper")->AddComponent<Owner>();
    auto* doomed = GameObject::Create("doomed")->AddComponent<Owner>();
    std::vector<std::string> calls;
    // The owner is passed apart from the lambda because the operation cannot look into the
    // capture: it decides by the first argument whether to call at all.
    op->OnCompleted(doomed, [doomed, &calls](AsyncOperation&) {
        ++doomed->seen;  // would read freed memory if it ran
        calls.push_back("doomed");
    });
    op->OnCompleted(keeper, [&calls](AsyncOperation&) { calls.push_back("keeper"); });
    op->OnCompleted([&calls](AsyncOperation&) { calls.push_back("free"); });
    // Destroyed while its handler is still pending, so the check has to be made when the operation
    // completes, not when the handler is added.
    Object::DestroyImmediate(doomed->gameObject());
    op->Complete();
    // The remaining handlers run in the order they were added.
    EXPECT_EQ(calls, (std::vector<std::string>{"keeper", "free"}));
    // After completion: an owned handler runs at once only while its owner lives.
    EXPECT_EQ(op->OnCompleted(keeper, [&calls](AsyncOperation&) { calls.push_back("late"); }), 0u);
    // Taken while the owner still lives. After the next line the raw keeper pointer would dangle,
    // whereas the Ref can still be asked.
    engine::Ref<Owner> keeperRef(keeper);
    Object::DestroyImmediate(keeper->gameObject());
    op->OnCompleted(keeperRef.get(), [&calls](AsyncOperation&) { calls.push_back("never"); });
    EXPECT_EQ(calls.back(), "late");
}

TEST_F(OwnerBoundTest, CompletionHandlersCanBeRemovedAlsoByAnEarlierOne) {
    auto op = std::make_shared<AsyncOperation>();
    std::vector<int> calls;
    // The first handler captures this by reference because the third is added only later; it holds
    // the real id by the time Complete runs.
    AsyncOperation::HandlerId third = 0;
    auto first = op->OnCompleted([&](AsyncOperation& o) {
        calls.push_back(1);
        // The removal happens while the handlers are being run and must still keep the third from
        // its turn in that same run.
        EXPECT_TRUE(o.RemoveCompletedHandler(third));
    });
    auto second = op->OnCompleted([&](AsyncOperation&) { calls.push_back(2); });
    third = op->OnCompleted([&](AsyncOperation&) { calls.push_back(3); });
    EXPECT_NE(first, second);
    EXPECT_TRUE(op->RemoveCompletedHandler(second));
    // The id is used up by the first removal, so a second one reports that nothing was removed.
    EXPECT_FALSE(op->RemoveCompletedHandler(second));
    op->Complete();
    EXPECT_EQ(calls, (std::vector<int>{1}));
}

TEST_F(OwnerBoundTest, HttpCallbackOfAGoneOwnerIsSkipped) {
    // Started only to obtain a port and then stopped, so that nothing listens there when the
    // requests go out.
    qmtest::HttpServer server;
    int port = server.Port();
    server.Stop();  // refused at once: the transfer ends with an error
    auto* owner = GameObject::Create("o")->AddComponent<Owner>();
    auto* keeper = GameObject::Create("k")->AddComponent<Owner>();
    int ownedCalls = 0, keptCalls = 0;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    auto gone = engine::HttpRequest::Get(url, owner, [&](engine::HttpRequest&, engine::HttpResponse*) {
        ++ownedCalls;
        ++owner->seen;
    });
    auto kept = engine::HttpRequest::Get(url, keeper, [&](engine::HttpRequest&, engine::HttpResponse*) { ++keptCalls; });
    gone->Send();
    kept->Send();
    // Destroyed after Send and before the pump, so the request is under way when its owner goes.
    Object::DestroyImmediate(owner->gameObject());
    // Waits for both requests. Without the check on gone's state, zero owned calls could merely
    // mean that its transfer had not ended yet.
    ASSERT_TRUE(qmtest::PumpHttpUntil([&] { return keptCalls == 1 && gone->State() == engine::HttpState::Error; }));
    EXPECT_EQ(ownedCalls, 0);
}

}  // namespace
