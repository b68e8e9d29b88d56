#pragma once
// Seconds on a steady clock for the hot update's time-outs and speeds. Never the wall clock: a
// clock change must neither fire a time-out nor stop one from firing.
//
// Main thread, except that any thread may call SteadyNow when no test source is set. Tests set a
// source (a manual clock) before they start the objects that read it.

#include <functional>

namespace QM::ABTools {

double SteadyNow();
// Replaces the clock (null: the process's steady clock again).
void SetSteadyTimeSource(std::function<double()> source);

}  // namespace QM::ABTools
