#include "scaling.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brixfall::console {

namespace {

bool isEmpty(const PictureRect& area) { return area.width <= 0 || area.height <= 0; }

// ---- without smoothing: each output pixel shows one picture pixel --------

// The first output pixel (of `size`) that shows picture pixel `at` (of `count`).
int firstShowing(int at, int count, int size) {
    return static_cast<int>((static_cast<long long>(at) * size + count - 1) / count);
}

int pictureIndex(int outputOffset, int count, int size) {
    return static_cast<int>(static_cast<long long>(outputOffset) * count / size);
}

void drawNearest(const RgbImage& picture, const PictureRect& place, const PictureRect& shown,
                 std::span<std::uint32_t> out, std::size_t stride) {
    const auto rowLength = static_cast<std::size_t>(shown.width);
    // The picture column of every output column, worked out once for all rows.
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

// ---- smoothed: each output pixel the average of what it covers ----------
//
// An output pixel takes the picture pixels under it by the part of it each
// covers. That is exactly the picture grown by whole factors and then
// brought to the target smoothly: inside a picture pixel nothing blends,
// and an edge between two blends in the one output pixel it crosses.

constexpr int weightOne = 256;

// For each output pixel of an axis: the first picture pixel it covers and
// the weights (summing to weightOne) of those it covers from there on.
struct AxisTaps {
    std::vector<int> first, count, offset;
    std::vector<std::uint16_t> weights;
};

AxisTaps axisTaps(int from, int to, int count, int size) {
    AxisTaps taps;
    const long long length = count;  // an output pixel spans `count` units, a picture pixel `size`
    for (int i = from; i < to; ++i) {
        const long long start = static_cast<long long>(i) * count, end = start + length;
        const auto first = static_cast<int>(start / size);
        const auto last = static_cast<int>((end - 1) / size);
        taps.first.push_back(first);
        taps.count.push_back(last - first + 1);
        taps.offset.push_back(static_cast<int>(taps.weights.size()));
        long long covered = 0;
        int given = 0;
        for (int j = first; j <= last; ++j) {
            covered += std::min(end, static_cast<long long>(j + 1) * size) -
                       std::max(start, static_cast<long long>(j) * size);
            // Rounded as they add up, so that the weights sum to exactly one.
            const auto upTo = static_cast<int>((covered * weightOne * 2 + length) / (length * 2));
            taps.weights.push_back(static_cast<std::uint16_t>(upTo - given));
            given = upTo;
        }
    }
    return taps;
}

std::uint32_t channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

void drawSmooth(const RgbImage& picture, const PictureRect& place, const PictureRect& shown,
                std::span<std::uint32_t> out, std::size_t stride) {
    const AxisTaps across =
        axisTaps(shown.x - place.x, shown.x - place.x + shown.width, picture.width, place.width);
    const AxisTaps down =
        axisTaps(shown.y - place.y, shown.y - place.y + shown.height, picture.height, place.height);
    const int firstRow = down.first.front();
    const int lastRow = down.first.back() + down.count.back() - 1;
    const auto width = static_cast<std::size_t>(shown.width);

    // Each picture row needed, smoothed across: three channels times the weight.
    std::vector<std::uint16_t> rows(static_cast<std::size_t>(lastRow - firstRow + 1) * width * 3);
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::uint32_t* source = picture.pixels.data() + static_cast<std::size_t>(row) * picture.width;
        std::uint16_t* target = rows.data() + static_cast<std::size_t>(row - firstRow) * width * 3;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t sums[3] = {0, 0, 0};
            for (int k = 0; k < across.count[x]; ++k) {
                const std::uint32_t pixel = source[across.first[x] + k];
                const std::uint32_t weight = across.weights[static_cast<std::size_t>(across.offset[x] + k)];
                for (int c = 0; c < 3; ++c) sums[c] += weight * channel(pixel, 16 - 8 * c);
            }
            for (int c = 0; c < 3; ++c)
                target[x * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(sums[c]);
        }
    }
    for (std::size_t y = 0; y < static_cast<std::size_t>(shown.height); ++y) {
        std::uint32_t* target = out.data() + y * stride;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t sums[3] = {0, 0, 0};
            for (int k = 0; k < down.count[y]; ++k) {
                const std::uint16_t* from =
                    rows.data() + static_cast<std::size_t>(down.first[y] + k - firstRow) * width * 3;
                const std::uint32_t weight = down.weights[static_cast<std::size_t>(down.offset[y] + k)];
                for (int c = 0; c < 3; ++c) sums[c] += weight * from[x * 3 + static_cast<std::size_t>(c)];
            }
            std::uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c)
                pixel = pixel << 8 | ((sums[c] + weightOne * weightOne / 2) / (weightOne * weightOne));
            target[x] = pixel;
        }
    }
}

// With smoothing, an output pixel shows every picture pixel it overlaps.
int firstTouching(int at, int count, int size) {
    return static_cast<int>(static_cast<long long>(at) * size / count);
}
int endTouching(int end, int count, int size) {
    return static_cast<int>((static_cast<long long>(end) * size + count - 1) / count);
}

}  // namespace

PictureRect shownArea(const DisplayPlan& plan, int pictureWidth, int pictureHeight, const PictureRect& area) {
    const PictureRect& place = plan.target;
    if (isEmpty(place) || pictureWidth <= 0 || pictureHeight <= 0 || isEmpty(area)) return {};
    auto first = plan.smooth ? firstTouching : firstShowing;
    auto end = plan.smooth ? endTouching : firstShowing;
    const int x0 = first(area.x, pictureWidth, place.width);
    const int x1 = std::min(end(area.x + area.width, pictureWidth, place.width), place.width);
    const int y0 = first(area.y, pictureHeight, place.height);
    const int y1 = std::min(end(area.y + area.height, pictureHeight, place.height), place.height);
    return {place.x + x0, place.y + y0, x1 - x0, y1 - y0};
}

void drawPictureArea(const RgbImage& picture, const DisplayPlan& plan, const PictureRect& shown,
                     std::span<std::uint32_t> out, std::size_t outStride) {
    const PictureRect& place = plan.target;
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
    if (plan.smooth)
        drawSmooth(picture, place, shown, out, stride);
    else
        drawNearest(picture, place, shown, out, stride);
}

}  // namespace brixfall::console
