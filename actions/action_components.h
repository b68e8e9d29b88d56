#pragma once

namespace QM {

// Registers the action and story components for templates and scripts ("olvex.Actor",
// "QM.StoryBillboard"). Call once at start; registering again is harmless.
void RegisterActionComponents();

}  // namespace QM
