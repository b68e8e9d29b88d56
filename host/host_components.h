#pragma once
// Registers the host's component types for templates and scenes, by full type name ("QM.…").
// Call once at start (the client, tests); calling again is harmless. Add a line per host component.

namespace QM {

void RegisterHostComponents();

}  // namespace QM
