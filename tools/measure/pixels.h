// Comparing pictures of the screen: where two of them differ.
#pragma once

#include <cstdint>
#include <optional>

namespace brixfall::measure {

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Area&) const = default;
};

// The smallest area holding every pixel that differs between two pictures of
// the same size (`stride` pixels a row), or none when they are the same.
std::optional<Area> changedArea(const std::uint32_t* before, const std::uint32_t* after, int stride,
                                int width, int height);

// The smallest area holding both.
Area unite(const Area& a, const Area& b);

// `area` grown by `margin` on every side, kept inside `bounds`.
Area grown(const Area& area, int margin, const Area& bounds);

// Writes the pixels as a PNG file (24-bit pixels in the low three bytes, red highest).
bool writePng(const char* fileName, const std::uint32_t* pixels, int stride, int width, int height);

}  // namespace brixfall::measure
