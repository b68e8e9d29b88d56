#pragma once
// Registers every component type of the game for templates, scenes and the scripts'
// AddComponent: the start-up's ("QM.GameMain", "QM.UpdateUI") and each subsystem's. Call once at
// start; calling again is harmless.

namespace QM {

void RegisterAppComponents();

}  // namespace QM
