#include "console/web/canvas_layout.h"

#include <algorithm>
#include <cmath>

namespace brixfall::console {

CanvasLayout sharpLayout(double areaWidth, double areaHeight, double pixelRatio, int pictureWidth,
                         int pictureHeight) {
    if (!(areaWidth > 0) || !(areaHeight > 0) || pictureWidth <= 0 || pictureHeight <= 0) return {};
    const double ratio = pixelRatio > 0 && std::isfinite(pixelRatio) ? pixelRatio : 1.0;
    // The largest 4:3 area in whole device pixels.
    const double deviceWidth = std::floor(std::min(areaWidth, areaHeight * 4.0 / 3.0) * ratio);
    const double deviceHeight = std::floor(deviceWidth * 3.0 / 4.0);
    if (deviceWidth < 1 || deviceHeight < 1) return {};
    const int across = std::max(1, static_cast<int>(deviceWidth / pictureWidth));
    const int down = std::max(1, static_cast<int>(deviceHeight / pictureHeight));
    return {pictureWidth * across, pictureHeight * down, deviceWidth / ratio, deviceHeight / ratio};
}

}  // namespace brixfall::console
