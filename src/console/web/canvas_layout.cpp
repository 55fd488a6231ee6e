/*
 * Turns the page area into device pixels, has displayPlan place the picture there, and converts
 * the size shown back to CSS pixels; unusable input gives an all-zero layout.
 */
#include "console/web/canvas_layout.h"

#include <cmath>

namespace brixfall::console {

CanvasLayout canvasLayout(double areaWidth, double areaHeight, double pixelRatio, int pictureWidth,
                          int pictureHeight, Scaling scaling) {
    // Written as a negated comparison so that NaN is refused too. The upper limits, with a ratio
    // below 100, keep each product under 1e7, which fits the casts to int.
    if (!(areaWidth > 0) || !(areaHeight > 0) || areaWidth > 1e5 || areaHeight > 1e5) return {};
    const double ratio = pixelRatio > 0 && pixelRatio < 100 ? pixelRatio : 1.0;
    // The plan in device pixels, so a high-density screen gets its own sharpness.
    const DisplayPlan plan =
        displayPlan(static_cast<int>(std::floor(areaWidth * ratio)),
                    static_cast<int>(std::floor(areaHeight * ratio)), pictureWidth, pictureHeight, scaling);
    if (plan.target.width <= 0 || plan.target.height <= 0) return {};
    CanvasLayout layout;
    layout.smooth = plan.smooth;
    layout.canvasWidth = plan.smooth ? pictureWidth * plan.wholeX : plan.target.width;
    layout.canvasHeight = plan.smooth ? pictureHeight * plan.wholeY : plan.target.height;
    layout.shownWidth = plan.target.width / ratio;
    layout.shownHeight = plan.target.height / ratio;
    return layout;
}

}  // namespace brixfall::console
