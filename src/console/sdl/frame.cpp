#include "console/sdl/frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brixfall::console {

namespace {

// The first window pixel (of `size`) that shows picture pixel `at` (of `count`).
int firstShowing(int at, int count, int size) {
    return static_cast<int>((static_cast<long long>(at) * size + count - 1) / count);
}

int pictureIndex(int windowOffset, int count, int size) {
    return static_cast<int>(static_cast<long long>(windowOffset) * count / size);
}

}  // namespace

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
    int top = -1, bottom = -1, left = x1, right = -1;
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* a = before.pixels.data() + static_cast<std::size_t>(y) * width;
        const std::uint32_t* b = after.pixels.data() + static_cast<std::size_t>(y) * width;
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

PictureRect shownArea(const PictureRect& place, int pictureWidth, int pictureHeight,
                      const PictureRect& area) {
    if (isEmpty(place) || pictureWidth <= 0 || pictureHeight <= 0 || isEmpty(area)) return {};
    const int x0 = firstShowing(area.x, pictureWidth, place.width);
    const int x1 = firstShowing(area.x + area.width, pictureWidth, place.width);
    const int y0 = firstShowing(area.y, pictureHeight, place.height);
    const int y1 = firstShowing(area.y + area.height, pictureHeight, place.height);
    return {place.x + x0, place.y + y0, x1 - x0, y1 - y0};
}

void scaleArea(const RgbImage& picture, const PictureRect& place, const PictureRect& shown,
               std::span<std::uint32_t> out, std::size_t outStride) {
    if (isEmpty(shown) || isEmpty(place) || picture.width <= 0 || picture.height <= 0) return;
    if (picture.pixels.size() <
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return;
    const bool inside = shown.x >= place.x && shown.y >= place.y &&
                        shown.x + shown.width <= place.x + place.width &&
                        shown.y + shown.height <= place.y + place.height;
    if (!inside) return;
    const auto rowLength = static_cast<std::size_t>(shown.width);
    const std::size_t stride = outStride == 0 ? rowLength : outStride;
    if (stride < rowLength || out.size() < stride * static_cast<std::size_t>(shown.height - 1) + rowLength)
        return;
    // The picture column of every window column, worked out once for all rows.
    std::vector<int> columns(rowLength);
    for (int x = 0; x < shown.width; ++x)
        columns[static_cast<std::size_t>(x)] =
            pictureIndex(shown.x + x - place.x, picture.width, place.width);
    int previousRow = -1;
    for (int y = 0; y < shown.height; ++y) {
        std::uint32_t* target = out.data() + static_cast<std::size_t>(y) * stride;
        const int row = pictureIndex(shown.y + y - place.y, picture.height, place.height);
        if (row == previousRow) {  // a stretched row: the same as the one above
            std::memcpy(target, target - stride, rowLength * sizeof *target);
            continue;
        }
        previousRow = row;
        const std::uint32_t* source = picture.pixels.data() + static_cast<std::size_t>(row) * picture.width;
        for (std::size_t x = 0; x < rowLength; ++x) target[x] = source[columns[x]];
    }
}

}  // namespace brixfall::console
