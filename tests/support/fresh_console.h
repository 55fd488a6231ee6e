// The console as the program finds it at start, on the headless backend the
// test chose: the console never picks a backend by itself.
//
//   testing::freshConsole();        // no input, the clock at noon
//   testing::freshConsole(config);  // a script, a start time, a time limit
#pragma once

#include <utility>

#include "console/headless/headless.h"
#include "console/reset.h"

namespace brixfall::testing {

inline void freshConsole(console::HeadlessConfig config = {}) {
    console::resetScreen();
    console::resetDevices();
    console::useHeadlessBackend(std::move(config));
}

}  // namespace brixfall::testing
