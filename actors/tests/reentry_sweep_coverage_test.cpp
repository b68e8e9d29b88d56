// The script event list's lines for this folder against the rows its call-out sweep drives:
// an event the list gives to this folder and no row raises fails here.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "actors/tests/reentry_sweep_rows.h"
#include "testing/sweep_list.h"

namespace {

TEST(SweepCoverage, ActorsRowsRaiseEveryListedEvent) {
    const auto rows = ActorsSweepCoverage();
    const std::set<std::pair<std::string, std::string>> covered(rows.begin(), rows.end());
    for (const auto& e : qmtest::SweptEventsOf("actors"))
        EXPECT_TRUE(covered.count(e)) << "no sweep row raises " << e.first << " " << e.second;
}

}  // namespace
