// The brixfall-headless command: options, the scripted backend, the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brixfall::console {

inline constexpr int badUsageStatus = 2;

// Runs `program` on the headless backend as the options in `args` say;
// returns its exit status, timeoutStatus when the time ran out, or
// badUsageStatus (with a message on standard error) for a bad option or script.
int runHeadless(std::vector<std::string> args, std::function<int(std::vector<std::string>)> program);

}  // namespace brixfall::console
