// Multicast fields raised while their handlers destroy the owner or change the list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world/multicast.h"

namespace {

using Field = QM::Multicast<int>;

// A raise has to keep its handlers alive by itself, because the first one destroys the field while
// the call is still running inside it. The second handler must still get the value 3.
TEST(MulticastTest, HandlerThatFreesTheFieldLeavesTheRestOfTheRaise) {
    auto owner = std::make_unique<Field>();
    std::vector<std::string> log;
    owner->Add([&](int v) {
        log.push_back("first " + std::to_string(v));
        owner.reset();  // the owner (and its field) gone at once
    });
    owner->Add([&](int v) { log.push_back("second " + std::to_string(v)); });
    const Field* raw = owner.get();
    (*raw)(3);
    EXPECT_EQ(log, (std::vector<std::string>{"first 3", "second 3"}));
}

TEST(MulticastTest, HandlersRemovedOrReplacedByAnEarlierOneAreSkipped) {
    Field f;
    std::vector<std::string> log;
    // Declared before the handlers because the first one captures it by reference and reads the id
    // that is assigned later.
    Field::Id second = 0;
    f.Add([&](int) {
        log.push_back("first");
        f.Remove(second);
    });
    second = f.Add([&](int) { log.push_back("second"); });
    f.Add([&](int) {
        log.push_back("third");
        f.Set([&](int) { log.push_back("new"); });
    });
    f.Add([&](int) { log.push_back("fourth"); });
    // The first handler removes the second, and the third replaces the whole list, which drops the
    // fourth. The new handler waits for the next raise.
    f(0);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
    log.clear();
    f(0);
    EXPECT_EQ(log, (std::vector<std::string>{"new"}));
}

// Clearing the copy must leave the original's handler in place, so one call is counted.
TEST(MulticastTest, CopySharesNothing) {
    Field a;
    int calls = 0;
    a.Add([&](int) { ++calls; });
    Field b = a;
    b.Set(nullptr);
    a(1);
    b(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(b.empty());
}

}  // namespace
