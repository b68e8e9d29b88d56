#pragma once
// Registers the toolkit's components for templates under "UI.<Type>" (and the animator and
// particle stand-ins under "Engine.<Type>"). Call once at start; registering again is harmless.

namespace engine {

void RegisterUiComponents();
// The layout groups, content size fitter, clipping mask and scrollbar (RegisterUiComponents calls it).
void RegisterLayoutComponents();

}  // namespace engine
