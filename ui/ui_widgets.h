#pragma once
// Registers the widgets of this folder for templates by their full names ("QM.ExtButton", ...),
// together with the toolkit's own components. Call once at start.

namespace QM {

void RegisterUiWidgets();
// The grid layout, content fitter and screen-fitting components (RegisterUiWidgets calls it).
void RegisterLayoutWidgets();

}  // namespace QM
