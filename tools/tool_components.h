#pragma once
// Registration of the developer tools as template components (so scenes and templates can carry
// them), and the start of a tool from the host's command line. Main thread only.

#include <string>
#include <vector>

namespace QM {

void RegisterToolComponents();

// The tools a command line can start, by their full names.
std::vector<std::string> StartableTools();

// Adds the named tool to a new object "ToolRunner" and starts its run (the runners' Start_Posi;
// the others start by themselves). False with a reason for an unknown name.
bool StartTool(const std::string& name, std::string& error);

}  // namespace QM
