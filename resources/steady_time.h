#pragma once
// Seconds on a steady clock for the hot update's time-outs and speeds. Never the wall clock: a
// clock change must neither fire a time-out nor stop one from firing.
//
// Main thread only. The frame loop's real time (its clock: steady, or the manual clock of a test)
// unless a source is set; tests may set one before they start the objects that read it.

#include <functional>

namespace QM::ABTools {

double SteadyNow();
// Replaces the clock (null: the process's steady clock again).
void SetSteadyTimeSource(std::function<double()> source);

}  // namespace QM::ABTools
