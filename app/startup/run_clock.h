#pragma once
// The frame clock of a client run. On a fixed step every frame lasts exactly the step and nothing
// waits, so a run replays frame for frame; the hot update's watchdogs (checksum workers, stalled
// downloads, version answers) still measure real seconds then, because what they guard (worker
// threads, the network) runs in real time: measured on the unpaced frames, 30 seconds of frames
// pass in milliseconds and a sound download would be given up as timed out.
//
// Main thread only, before the first frame.

namespace QM {

// fixedStep > 0: the fixed-step clock and real seconds for the watchdogs; else the real clock
// with frame pacing, which the watchdogs read as well.
void UseRunClock(double fixedStep);

}  // namespace QM
