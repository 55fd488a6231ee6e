#include "console/sdl/presentation.h"

#include <algorithm>

namespace brixfall::console {

PictureRect pictureRect(int outputWidth, int outputHeight, int pictureWidth) {
    if (outputWidth <= 0 || outputHeight <= 0 || pictureWidth <= 0) return {};
    int const widest = std::min(outputWidth, outputHeight * 4 / 3);
    int const factor = widest / pictureWidth;
    int const width = factor >= 1 ? factor * pictureWidth : widest;
    int const height = width * 3 / 4;
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

PictureRect windowedSize(int desktopWidth, int desktopHeight) {
    // Window frames and panels take some room.
    int const factor = std::max(1, std::min(desktopWidth * 9 / 10 / 640, desktopHeight * 9 / 10 / 480));
    return {0, 0, 640 * factor, 480 * factor};
}

}  // namespace brixfall::console
