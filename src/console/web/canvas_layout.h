// The canvas that shows the screen on the page, as the console's display
// plan places the picture: where the plan scales by whole factors and then
// smoothly, the canvas holds the whole-factor picture and the browser makes
// the smooth last step to the shown size; without smoothing the canvas is the
// shown size itself, drawn pixel for pixel.
#pragma once

#include "console/display_rules.h"

namespace brixfall::console {

struct CanvasLayout {
    int canvasWidth = 0, canvasHeight = 0;   // the canvas's own pixels
    double shownWidth = 0, shownHeight = 0;  // its size on the page, in CSS pixels
    bool smooth = false;                     // the browser's last step blends
    bool operator==(const CanvasLayout&) const = default;
};

// `areaWidth` and `areaHeight` in CSS pixels; `pixelRatio` device pixels per
// CSS pixel; the picture in its native pixels (720x400, 640x480, 320x200).
CanvasLayout canvasLayout(double areaWidth, double areaHeight, double pixelRatio, int pictureWidth,
                          int pictureHeight, Scaling scaling);

}  // namespace brixfall::console
