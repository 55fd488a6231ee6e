// Pictures for tests of rendering and presenting.
#pragma once

#include <cstdint>
#include <vector>

#include "console/render.h"

namespace brixfall::testing {

// A picture whose every pixel tells where it is: 0x00XXXYYY.
inline console::RgbImage numbered(int width, int height) {
    console::RgbImage image{width, height,
                            std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint32_t>(x << 12 | y);
    return image;
}

}  // namespace brixfall::testing
