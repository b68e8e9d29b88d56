// The script event list's lines for this folder against the rows its call-out sweep drives:
// an event the list gives to this folder and no row raises fails here.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "world/tests/reentry_sweep_rows.h"
#include "testing/sweep_list.h"

namespace {

TEST(SweepCoverage, WorldRowsRaiseEveryListedEvent) {
    const auto rows = qmtest::WorldSweepCoverage();
    const std::set<std::pair<std::string, std::string>> covered(rows.begin(), rows.end());
    for (const auto& e : qmtest::SweptEventsOf("world"))
        EXPECT_TRUE(covered.count(e)) << "no sweep row raises " << e.first << " " << e.second;
}

}  // namespace
