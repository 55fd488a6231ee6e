// The whole program on whichever backend is plugged in.
#pragma once

#include <string>
#include <vector>

namespace brixfall {

// Start-up, the dispatcher loop of screens, and the end; returns the exit status.
int runProgram(std::vector<std::string> arguments);

}  // namespace brixfall
