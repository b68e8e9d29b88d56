#pragma once
// The re-entry sweep of the characters' events: one row per (class, event, path that raises it).
// Every row is driven twice, once with a listener that destroys the raising object at once and
// once with one that re-enters it (stops, restarts or resets what raised it). Events that cannot
// be raised without a device are listed as gaps with the reason.
//
// The tables are plain data, so a check of the whole scripting surface can read them without the
// character tests.

#include <string>
#include <utility>
#include <vector>

namespace actorsweep {

struct SweepRow {
    std::string luaClass;  // the class as the scripts know it, e.g. "QM.MoveController"
    std::string event;     // the event or callback member, e.g. "OnAutoPathingEnd"
    std::string path;      // what raises it
    std::string name;      // the row's test name
};

struct SweepGap {
    std::string luaClass;
    std::string event;
    std::string reason;
};

const std::vector<SweepRow>& ActorsSweepRows();
const std::vector<SweepGap>& ActorsSweepGaps();

}  // namespace actorsweep

// The (class, event) pairs the rows drive, each once.
std::vector<std::pair<std::string, std::string>> ActorsSweepCoverage();
