// The screen's picture as the canvas takes it: red, green, blue and an
// opaque alpha byte per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "console/render.h"
#include "console/web/changed_area.h"

namespace brixfall::console {

// The box of `image` (inside it), row by row.
inline void toRgba(const RgbImage& image, const PixelBox& box, std::vector<std::uint8_t>& out) {
    out.resize(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height) * 4);
    std::uint8_t* at = out.data();
    for (int y = box.y; y < box.y + box.height; ++y) {
        const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width + box.x;
        for (int x = 0; x < box.width; ++x) {
            const std::uint32_t pixel = row[x];
            *at++ = static_cast<std::uint8_t>(pixel >> 16);
            *at++ = static_cast<std::uint8_t>(pixel >> 8);
            *at++ = static_cast<std::uint8_t>(pixel);
            *at++ = 255;
        }
    }
}

inline void toRgba(const RgbImage& image, std::vector<std::uint8_t>& out) {
    toRgba(image, {0, 0, image.width, image.height}, out);
}

}  // namespace brixfall::console
