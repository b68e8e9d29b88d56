#pragma once
// Registers the widgets of this folder for templates by their full names ("QM.ExtButton", ...),
// together with the toolkit's own components. Call once at start.

namespace QM {

void RegisterUiWidgets();

}  // namespace QM
