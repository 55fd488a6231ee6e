#include "console/web/changed_area.h"

#include <algorithm>
#include <cstring>

namespace brixfall::console {

PixelBox changedArea(const RgbImage& before, const RgbImage& after) {
    const auto count = static_cast<std::size_t>(after.width) * static_cast<std::size_t>(after.height);
    if (before.width != after.width || before.height != after.height || before.pixels.size() != count ||
        after.pixels.size() != count) {
        return {0, 0, after.width, after.height};
    }
    const auto width = static_cast<std::size_t>(after.width);
    int top = -1, bottom = -1;
    std::size_t left = width, right = 0;
    for (int y = 0; y < after.height; ++y) {
        const std::uint32_t* a = before.pixels.data() + static_cast<std::size_t>(y) * width;
        const std::uint32_t* b = after.pixels.data() + static_cast<std::size_t>(y) * width;
        if (std::memcmp(a, b, width * sizeof *a) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        std::size_t first = 0;
        while (a[first] == b[first]) ++first;
        std::size_t last = width - 1;
        while (a[last] == b[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0) return {};
    return {static_cast<int>(left), top, static_cast<int>(right - left + 1), bottom - top + 1};
}

}  // namespace brixfall::console
