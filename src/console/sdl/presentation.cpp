#include "console/sdl/presentation.h"

#include <algorithm>

namespace brixfall::console {

PictureRect pictureRect(int outputWidth, int outputHeight, int pictureWidth) {
    if (outputWidth <= 0 || outputHeight <= 0 || pictureWidth <= 0) return {};
    const int widest = std::min(outputWidth, outputHeight * 4 / 3);
    const int factor = widest / pictureWidth;
    const int width = factor >= 1 ? factor * pictureWidth : widest;
    const int height = width * 3 / 4;
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

PictureRect windowedSize(int desktopWidth, int desktopHeight) {
    // Window frames and panels take some room.
    const int factor = std::max(1, std::min(desktopWidth * 9 / 10 / 640, desktopHeight * 9 / 10 / 480));
    return {0, 0, 640 * factor, 480 * factor};
}

}  // namespace brixfall::console
