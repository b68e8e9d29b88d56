#pragma once
// The actions' script-settable hooks and callbacks that the call-out sweep
// (reentry_sweep_test.cpp) raises with a listener that destroys the raising object and one that
// re-enters it, so a coverage check can hold them against the registered surface.

#include <string>
#include <utility>
#include <vector>

namespace qmtest {

// (script class name, hook or callback member name), one pair per member the sweep raises.
std::vector<std::pair<std::string, std::string>> ActionsSweepCoverage();

}  // namespace qmtest
