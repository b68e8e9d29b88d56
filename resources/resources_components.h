#pragma once

namespace QM::ABTools {

// Registers the resource subsystem's scene components for templates and scripts
// ("QM.ABTools.DlcManager"). The bundle manager is not among them: its one instance is made by
// its own first access. Call once at start; registering again is harmless.
void RegisterResourcesComponents();

}  // namespace QM::ABTools
