// Key to changed pixels: presses a key through XTest and reads the window's
// pixels through XShm until they change.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "x_screen.h"

namespace brixfall::measure {

struct LatencyOptions {
    std::vector<std::string> keys;  // pressed in turn, one a press
    int presses = 100;
    int gapMinMs = 80, gapMaxMs = 250;  // between presses, drawn at random
    int quietMs = 25;                   // the watched pixels stay unchanged this long before a press
    int timeoutMs = 100;                // a press that changes nothing by then is a miss
    int calibrationPresses = 6;         // presses that find where the keys change the window
    bool wholeHeight = false;           // watch the full height of the window (a falling piece moves down)
    unsigned seed = 1;
};

struct LatencyRun {
    Area watched;                                // on the screen
    double readMs = 0;                           // the mean time of one read of the watched pixels
    std::vector<std::optional<double>> pressMs;  // none for a miss
};

// Fails with a message in `error` when the window cannot be read or the keys
// change nothing in it.
std::optional<LatencyRun> measureLatency(const XConnection& x, Window window, const LatencyOptions& options,
                                         std::string& error);

}  // namespace brixfall::measure
