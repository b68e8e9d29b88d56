#pragma once
// Registers the start-up component types for templates and scenes ("QM.GameMain", "QM.UpdateUI"),
// and the host's. Call once at start; calling again is harmless.

namespace QM {

void RegisterAppComponents();

}  // namespace QM
