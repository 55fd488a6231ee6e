// Where the screen goes on the page and at what size its canvas draws it.
// Every display mode is shown at 4:3, as large as the area allows, and
// sharp: each source pixel is scaled by the largest whole factor that fits,
// and the browser makes the last step to the shown size with a smooth
// filter, so edges blur by at most one screen pixel.
#pragma once

namespace brixfall::console {

struct CanvasLayout {
    int canvasWidth = 0, canvasHeight = 0;   // the canvas's own pixels
    double shownWidth = 0, shownHeight = 0;  // its size on the page, in CSS pixels
    bool operator==(const CanvasLayout&) const = default;
};

// `areaWidth` and `areaHeight` in CSS pixels; `pixelRatio` device pixels per
// CSS pixel; the picture in its native pixels (720x400, 640x480, 320x200).
CanvasLayout sharpLayout(double areaWidth, double areaHeight, double pixelRatio, int pictureWidth,
                         int pictureHeight);

}  // namespace brixfall::console
