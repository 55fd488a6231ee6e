// What the desktop backend shows, for the tests that run it under SDL's
// dummy or offscreen drivers. Free of SDL like desktop.h.
#pragma once

#include <string>

#include "console/render.h"

namespace brixfall::console {

struct DesktopView {
    bool windowOpen = false;
    bool fullScreen = false;
    bool audioOpen = false;
    int presented = 0;                      // frames shown so far
    bool framePending = false;              // a changed screen waits for its frame
    long sentPixels = 0;                    // window pixels the last frame drew anew
    int wakeUps = 0;                        // returns from the event wait, for whatever reason
    int outputWidth = 0, outputHeight = 0;  // the window's drawing area
    std::string title;
};

DesktopView desktopView();

// The next frame presented is also read back from the window; `capturedFrame`
// then holds it (empty when the renderer cannot read back).
void captureNextFrame();
const RgbImage& capturedFrame();

}  // namespace brixfall::console
