// The screen's picture as the canvas takes it: red, green, blue and an
// opaque alpha byte per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "console/render.h"

namespace brixfall::console {

inline void toRgba(const RgbImage& image, std::vector<std::uint8_t>& out) {
    out.resize(image.pixels.size() * 4);
    std::uint8_t* at = out.data();
    for (const std::uint32_t pixel : image.pixels) {
        *at++ = static_cast<std::uint8_t>(pixel >> 16);
        *at++ = static_cast<std::uint8_t>(pixel >> 8);
        *at++ = static_cast<std::uint8_t>(pixel);
        *at++ = 255;
    }
}

}  // namespace brixfall::console
