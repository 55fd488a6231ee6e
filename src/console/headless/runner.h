// The brixfall-headless command: options, the scripted backend, the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brixfall::console {

inline constexpr int badUsageStatus = 2;

// Checks the tape in a file, prints one line, gives the exit status.
using TapeVerifier = std::function<int(const std::string& path)>;

// Runs `program` on the headless backend as the options in `args` say;
// returns its exit status, timeoutStatus when the time ran out, or
// badUsageStatus (with a message on standard error) for a bad option or script.
// "--replay FILE --verify" hands the file to `verify` instead.
int runHeadless(std::vector<std::string> args, std::function<int(std::vector<std::string>)> program,
                TapeVerifier verify = {});

}  // namespace brixfall::console
