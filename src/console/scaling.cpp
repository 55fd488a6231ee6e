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
    const auto outputs = static_cast<std::size_t>(std::max(to - from, 0));
    taps.first.reserve(outputs);
    taps.count.reserve(outputs);
    taps.offset.reserve(outputs);
    taps.weights.reserve(outputs * 2);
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

// One picture row smoothed across, for each output column: the three
// channels times their weights, each channel in a run of its own (red, then
// green, then blue) so that blending rows is plain arithmetic on runs. Most
// columns lie inside one picture pixel and take it whole.
void smoothAcross(const std::uint32_t* source, const AxisTaps& across, std::uint16_t* red) {
    const std::size_t width = across.first.size();
    std::uint16_t* green = red + width;
    std::uint16_t* blue = green + width;
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t* from = source + across.first[x];
        std::uint32_t r = 0, g = 0, b = 0;
        if (across.count[x] == 1) {
            r = channel(*from, 16) * weightOne;
            g = channel(*from, 8) * weightOne;
            b = channel(*from, 0) * weightOne;
        } else {
            const std::uint16_t* weights = across.weights.data() + across.offset[x];
            for (int k = 0; k < across.count[x]; ++k) {
                r += weights[k] * channel(from[k], 16);
                g += weights[k] * channel(from[k], 8);
                b += weights[k] * channel(from[k], 0);
            }
        }
        red[x] = static_cast<std::uint16_t>(r);
        green[x] = static_cast<std::uint16_t>(g);
        blue[x] = static_cast<std::uint16_t>(b);
    }
}

// An output row that lies inside one picture row: its sums brought back to
// pixels, rounded as a blend of rows would round them.
void packRow(const std::uint16_t* red, std::size_t width, std::uint32_t* target) {
    const std::uint16_t* green = red + width;
    const std::uint16_t* blue = green + width;
    constexpr std::uint32_t half = weightOne / 2;
    for (std::size_t x = 0; x < width; ++x)
        target[x] = (red[x] + half) / weightOne << 16 | (green[x] + half) / weightOne << 8 |
                    (blue[x] + half) / weightOne;
}

// An output row across two picture rows, the upper by `weight`: the commonest
// blend when growing, and written so that the compiler can work many pixels
// at once.
void blendTwoRows(const std::uint16_t* upper, const std::uint16_t* lower, std::uint32_t weight,
                  std::size_t width, std::uint32_t* target) {
    const std::uint32_t a = weight, b = weightOne - weight;
    constexpr std::uint32_t half = weightOne * weightOne / 2;
    constexpr std::uint32_t one = weightOne * weightOne;
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t red = (a * upper[x] + b * lower[x] + half) / one;
        const std::uint32_t green = (a * upper[width + x] + b * lower[width + x] + half) / one;
        const std::uint32_t blue = (a * upper[2 * width + x] + b * lower[2 * width + x] + half) / one;
        target[x] = red << 16 | green << 8 | blue;
    }
}

// An output row across any number of picture rows (shrinking).
void blendRows(const std::uint16_t* first, std::size_t rowSize, const std::uint16_t* weights, int count,
               std::size_t width, std::uint32_t* target) {
    constexpr std::uint32_t half = weightOne * weightOne / 2;
    constexpr std::uint32_t one = weightOne * weightOne;
    for (std::size_t x = 0; x < width; ++x) {
        std::uint32_t sums[3] = {0, 0, 0};
        for (int k = 0; k < count; ++k) {
            const std::uint16_t* row = first + static_cast<std::size_t>(k) * rowSize;
            for (std::size_t c = 0; c < 3; ++c) sums[c] += weights[k] * std::uint32_t{row[c * width + x]};
        }
        target[x] = (sums[0] + half) / one << 16 | (sums[1] + half) / one << 8 | (sums[2] + half) / one;
    }
}

void drawSmooth(const RgbImage& picture, const PictureRect& place, const PictureRect& shown,
                std::span<std::uint32_t> out, std::size_t stride) {
    const AxisTaps across =
        axisTaps(shown.x - place.x, shown.x - place.x + shown.width, picture.width, place.width);
    const AxisTaps down =
        axisTaps(shown.y - place.y, shown.y - place.y + shown.height, picture.height, place.height);
    const int firstRow = down.first.front();
    const int lastRow = down.first.back() + down.count.back() - 1;
    const auto width = static_cast<std::size_t>(shown.width);
    const std::size_t rowSize = width * 3;

    // Each picture row needed, smoothed across once.
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(lastRow - firstRow + 1) * rowSize);
    const auto sumsOf = [&](int row) {
        return sums.data() + static_cast<std::size_t>(row - firstRow) * rowSize;
    };
    for (int row = firstRow; row <= lastRow; ++row)
        smoothAcross(picture.pixels.data() + static_cast<std::size_t>(row) * picture.width, across,
                     sumsOf(row));
    int packedRow = -1;  // the picture row the output row above showed alone
    for (std::size_t y = 0; y < down.first.size(); ++y) {
        std::uint32_t* target = out.data() + y * stride;
        const int row = down.first[y];
        const std::uint16_t* weights = down.weights.data() + down.offset[y];
        if (down.count[y] == 2) {
            blendTwoRows(sumsOf(row), sumsOf(row + 1), weights[0], width, target);
        } else if (down.count[y] > 2) {
            blendRows(sumsOf(row), rowSize, weights, down.count[y], width, target);
        } else if (row == packedRow) {
            std::memcpy(target, target - stride, width * sizeof *target);
        } else {
            packRow(sumsOf(row), width, target);
        }
        packedRow = down.count[y] == 1 ? row : -1;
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
