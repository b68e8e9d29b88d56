#pragma once
// Internal: the routine scheduler's entry points for the frame loop.

namespace engine::detail {

// Resumes routines whose wait ended (next frame, seconds, real seconds, async, conditions).
void ResumeFrameRoutines();
// Resumes routines waiting for the end of the frame.
void ResumeEndOfFrameRoutines();
// Ends every routine (engine reset).
void ClearRoutines();

}  // namespace engine::detail
