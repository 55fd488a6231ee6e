/*
 * Compares two pictures row by row to find the rectangle around their differences, and copies such
 * a rectangle from one picture to the other. Pixels are found at y * width + x, so both pictures
 * must hold width * height of them. Areas are clipped to the picture and may reach past its edges.
 * When the sizes differ, changedArea gives the whole new picture, while copyArea does nothing.
 */
#include "console/sdl/frame.h"

#include <algorithm>
#include <cstring>

namespace brixfall::console {

bool isEmpty(const PictureRect& area) { return area.width <= 0 || area.height <= 0; }

PictureRect changedArea(const RgbImage& before, const RgbImage& after) {
    return changedArea(before, after, {0, 0, after.width, after.height});
}

PictureRect changedArea(const RgbImage& before, const RgbImage& after, const PictureRect& within) {
    if (before.width != after.width || before.height != after.height)
        return {0, 0, after.width, after.height};
    const int width = after.width;
    const int x0 = std::max(within.x, 0), x1 = std::min(within.x + within.width, width);
    const int y0 = std::max(within.y, 0), y1 = std::min(within.y + within.height, after.height);
    if (x1 <= x0 || y1 <= y0) return {};
    // These starting values lose against the first row that differs, so left and right need no
    // special case.
    int top = -1, bottom = -1, left = x1, right = -1;
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* a = before.pixels.data() + static_cast<std::size_t>(y) * width;
        const std::uint32_t* b = after.pixels.data() + static_cast<std::size_t>(y) * width;
        // Skipping equal rows is also what ends the two unbounded scans below: they run only where
        // some pixel differs.
        if (std::memcmp(a + x0, b + x0, static_cast<std::size_t>(x1 - x0) * sizeof *a) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int first = x0;
        while (a[first] == b[first]) ++first;
        int last = x1 - 1;
        while (a[last] == b[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) return {};
    // Both ends are inclusive, so differences at columns 3 and 7 give a width of 5.
    return {left, top, right - left + 1, bottom - top + 1};
}

void copyArea(const RgbImage& from, RgbImage& to, const PictureRect& area) {
    if (isEmpty(area) || from.width != to.width || from.height != to.height) return;
    const int x0 = std::max(area.x, 0), x1 = std::min(area.x + area.width, to.width);
    const int y1 = std::min(area.y + area.height, to.height);
    if (x1 <= x0) return;
    for (int y = std::max(area.y, 0); y < y1; ++y) {
        const std::size_t start =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(to.width) + static_cast<std::size_t>(x0);
        std::memcpy(to.pixels.data() + start, from.pixels.data() + start,
                    static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t));
    }
}

}  // namespace brixfall::console
