#pragma once
// The world's script-settable events and callbacks that the call-out sweep
// (reentry_sweep_test.cpp) raises with a listener that destroys the raising object and one that
// re-enters it, so a coverage check can hold them against the registered surface.

#include <string>
#include <utility>
#include <vector>

namespace qmtest {

// (script class name, event or callback member name), one pair per member the sweep raises.
std::vector<std::pair<std::string, std::string>> WorldSweepCoverage();

// Members the sweep cannot raise headless, each with the reason.
struct SweepGap {
    std::string cls, member, reason;
};
std::vector<SweepGap> WorldSweepGaps();

}  // namespace qmtest
