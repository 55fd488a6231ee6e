#include "console/sdl/frame.h"

#include <algorithm>
#include <cstring>

namespace brixfall::console {

bool isEmpty(const PictureRect& area) { return area.width <= 0 || area.height <= 0; }

PictureRect changedArea(const RgbImage& before, const RgbImage& after) {
    if (before.width != after.width || before.height != after.height)
        return {0, 0, after.width, after.height};
    const int width = after.width;
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < after.height; ++y) {
        const std::uint32_t* a = before.pixels.data() + static_cast<std::size_t>(y) * width;
        const std::uint32_t* b = after.pixels.data() + static_cast<std::size_t>(y) * width;
        if (std::memcmp(a, b, static_cast<std::size_t>(width) * sizeof *a) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int first = 0;
        while (a[first] == b[first]) ++first;
        int last = width - 1;
        while (a[last] == b[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace brixfall::console
