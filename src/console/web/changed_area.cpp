/*
 * Compares two pictures row by row and narrows the result to the smallest box around the pixels
 * that differ; joined merges two such boxes. Boxes are in whole-picture coordinates, even when the
 * search is limited to a part.
 */
#include "console/web/changed_area.h"

#include <algorithm>
#include <cstring>

namespace brixfall::console {

PixelBox changedArea(const RgbImage& before, const RgbImage& after) {
    return changedArea(before, after, {0, 0, after.width, after.height});
}

PixelBox changedArea(const RgbImage& before, const RgbImage& after, const PixelBox& within) {
    const auto count = static_cast<std::size_t>(after.width) * static_cast<std::size_t>(after.height);
    if (before.width != after.width || before.height != after.height || before.pixels.size() != count ||
        after.pixels.size() != count) {
        return {0, 0, after.width, after.height};
    }
    const int x0 = std::max(within.x, 0), y0 = std::max(within.y, 0);
    const int x1 = std::min(within.x + within.width, after.width);
    const int y1 = std::min(within.y + within.height, after.height);
    if (x0 >= x1 || y0 >= y1) return {};
    const auto width = static_cast<std::size_t>(after.width);
    const auto from = static_cast<std::size_t>(x0), span = static_cast<std::size_t>(x1 - x0);
    int top = -1, bottom = -1;
    // Both start beyond what a row can give, so the first differing row sets them. With columns 10
    // to 19 searched, left starts at 20; differences at 12 and 15 make left 12, right 15 and the
    // width 4.
    std::size_t left = from + span, right = 0;
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* a = before.pixels.data() + static_cast<std::size_t>(y) * width + from;
        const std::uint32_t* b = after.pixels.data() + static_cast<std::size_t>(y) * width + from;
        // Past this line the row has a differing pixel, which is what stops the two unbounded
        // scans below.
        if (std::memcmp(a, b, span * sizeof *a) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        std::size_t first = 0;
        while (a[first] == b[first]) ++first;
        std::size_t last = span - 1;
        while (a[last] == b[last]) --last;
        left = std::min(left, from + first);
        right = std::max(right, from + last);
    }
    if (top < 0) return {};
    return {static_cast<int>(left), top, static_cast<int>(right - left + 1), bottom - top + 1};
}

PixelBox joined(const PixelBox& a, const PixelBox& b) {
    // An empty box must drop out here, or its origin would stretch the result: {0, 0, 0, 0} with
    // {5, 5, 2, 2} would give {0, 0, 7, 7}.
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

}  // namespace brixfall::console
