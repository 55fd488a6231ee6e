/*
 * Checks how a picture is enlarged or shrunk to fit an output. displayPlan picks the target
 * rectangle for a scaling, shownArea maps an area of the picture to the output pixels it
 * influences, and drawPictureArea fills a buffer with the pixels of such a part. The central rule
 * is that drawing a part alone gives the same pixels as drawing the whole. The smooth scalings are
 * also compared with an area average worked out independently, and the whole-number scaling with
 * plain repetition.
 */
#include "console/scaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "support/pictures.h"

namespace brixfall::console {
namespace {

using testing::numbered;

RgbImage filled(int width, int height, std::uint32_t colour) {
    return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), colour)};
}

// Vertical stripes one pixel wide, black and white.
RgbImage stripes(int width, int height) {
    // Odd columns are white. Every row is alike, so later checks can look at a single output row
    // for what happens across the picture.
    RgbImage image = filled(width, height, 0);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        if ((i % static_cast<std::size_t>(width)) % 2 == 1) image.pixels[i] = 0xFFFFFF;
    return image;
}

// The buffer covers the target rectangle and not the whole output, so its first pixel is the
// target's top left corner. Callers subtract plan.target.x and plan.target.y from output positions
// before indexing it.
std::vector<std::uint32_t> drawWhole(const RgbImage& picture, const DisplayPlan& plan) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(plan.target.width * plan.target.height));
    drawPictureArea(picture, plan, plan.target, out);
    return out;
}

// One row of the table below. The area is in picture pixels, while the output size is in pixels of
// the display.
struct PartCase {
    const char* name;
    int width, height;
    int outputWidth, outputHeight;
    Scaling scaling;
    PictureRect area;
};

class PictureParts : public ::testing::TestWithParam<PartCase> {};

// A changed part drawn alone gives exactly the pixels the whole picture
// gives there, so partial updates never leave seams; and a change inside
// the part shows nowhere else.
TEST_P(PictureParts, MatchTheWholePicture) {
    const PartCase& c = GetParam();
    const DisplayPlan plan = displayPlan(c.outputWidth, c.outputHeight, c.width, c.height, c.scaling);
    const RgbImage picture = numbered(c.width, c.height);
    // The whole picture has to map to the whole target. Otherwise the buffer from drawWhole would
    // not be the right reference for the part.
    ASSERT_EQ(shownArea(plan, c.width, c.height, {0, 0, c.width, c.height}), plan.target);
    const std::vector<std::uint32_t> whole = drawWhole(picture, plan);

    const PictureRect part = shownArea(plan, c.width, c.height, c.area);
    std::vector<std::uint32_t> partial(static_cast<std::size_t>(part.width * part.height));
    drawPictureArea(picture, plan, part, partial);
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) {
            // The part is placed in output coordinates. Taking off the target's corner turns them
            // into positions in `whole`.
            const int wx = part.x - plan.target.x + x, wy = part.y - plan.target.y + y;
            ASSERT_EQ(partial[static_cast<std::size_t>(y * part.width + x)],
                      whole[static_cast<std::size_t>(wy * plan.target.width + wx)])
                << c.name << " " << x << "," << y;
        }

    // Straight into an output's pixels, rows the target's width apart: the
    // same pixels in the part, and nothing written outside it.
    std::vector<std::uint32_t> output(whole.size(), 0);
    // Index of the part's first pixel in a buffer laid out like the target: a part 10 to the right
    // of and 3 below the corner of a target 1280 wide starts at 3 * 1280 + 10 = 3850.
    const auto offset =
        static_cast<std::size_t>((part.y - plan.target.y) * plan.target.width + part.x - plan.target.x);
    drawPictureArea(picture, plan, part, std::span(output).subspan(offset),
                    static_cast<std::size_t>(plan.target.width));
    for (int y = 0; y < plan.target.height; ++y)
        for (int x = 0; x < plan.target.width; ++x) {
            const int ox = plan.target.x + x, oy = plan.target.y + y;
            const bool inPart =
                ox >= part.x && ox < part.x + part.width && oy >= part.y && oy < part.y + part.height;
            const auto i = static_cast<std::size_t>(y * plan.target.width + x);
            ASSERT_EQ(output[i], inPart ? whole[i] : 0u) << c.name << " with a stride, " << x << "," << y;
        }

    // Now the other direction: the area is painted white and everything is drawn again, to see how
    // far the change spreads. Smoothing can carry it into output pixels shared with neighbouring
    // picture pixels, and shownArea has to include those.
    RgbImage changed = picture;
    for (int y = c.area.y; y < c.area.y + c.area.height; ++y)
        for (int x = c.area.x; x < c.area.x + c.area.width; ++x)
            changed.pixels[static_cast<std::size_t>(y * c.width + x)] = 0xFFFFFF;
    const std::vector<std::uint32_t> after = drawWhole(changed, plan);
    for (int y = 0; y < plan.target.height; ++y)
        for (int x = 0; x < plan.target.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * plan.target.width + x);
            // An unchanged pixel says nothing about the part, which may be larger than what really
            // changed. The test asks only that no changed pixel lies outside it.
            if (after[i] == whole[i]) continue;
            const int ox = plan.target.x + x, oy = plan.target.y + y;
            ASSERT_TRUE(ox >= part.x && ox < part.x + part.width && oy >= part.y && oy < part.y + part.height)
                << c.name << ": a change shows outside its part at " << x << "," << y;
        }
}

// The table mixes enlarging with shrinking, and areas in the middle with ones at the picture's
// edge, such as the single last pixel at 639,479. The name becomes part of the test's name, so it
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureParts,
    ::testing::Values(PartCase{"GameTwice", 640, 480, 1920, 1080, Scaling::Whole, {220, 40, 17, 33}},
                      PartCase{"TextStretched", 720, 400, 1920, 1080, Scaling::Whole, {9, 16, 27, 48}},
                      PartCase{"SharpTextOnHandheld", 720, 400, 1280, 800, Scaling::Sharp, {9, 16, 27, 48}},
                      PartCase{"SharpGameOnHandheld", 640, 480, 1280, 800, Scaling::Sharp, {220, 40, 17, 33}},
                      PartCase{"SharpPicture", 320, 200, 1366, 768, Scaling::Sharp, {0, 0, 320, 1}},
                      PartCase{"SharpShrunk", 640, 480, 300, 200, Scaling::Sharp, {300, 200, 40, 40}},
                      PartCase{"FillCorner", 640, 480, 1000, 700, Scaling::Fill, {639, 479, 1, 1}},
                      PartCase{"WholeShrunk", 640, 480, 300, 200, Scaling::Whole, {300, 200, 40, 40}}),
    [](const ::testing::TestParamInfo<PartCase>& p) { return std::string(p.param.name); });

// Smoothing blurs an edge into the one output pixel that crosses it and no
// further: every output pixel that lies inside one picture pixel shows it
// exactly.
TEST(SharpScaling, BlursNoMoreThanTheOnePixelAtAnEdge) {
    for (auto [w, h, outW, outH] : {std::array{720, 400, 1280, 800}, std::array{640, 480, 1280, 800},
                                    std::array{320, 200, 3840, 2160}, std::array{720, 400, 1000, 700}}) {
        for (Scaling scaling : {Scaling::Sharp, Scaling::Fill}) {
            const DisplayPlan plan = displayPlan(outW, outH, w, h, scaling);
            const RgbImage picture = stripes(w, h);
            const std::vector<std::uint32_t> out = drawWhole(picture, plan);
            const int size = plan.target.width;
            int blended = 0;
            for (int x = 0; x < size; ++x) {
                // Exact integer positions, in units where a picture pixel is `size` wide and an
                // output pixel `w` wide. With 720 pixels shown over 1280, output pixel 0 covers 0
                // to 719 and lies in picture pixel 0; output pixel 1 covers 720 to 1439 and
                // crosses the edge at 1280.
                const long long start = static_cast<long long>(x) * w, end = start + w;
                // The end is exclusive, so one is taken off. An output pixel that stops exactly on
                // an edge does not count as crossing it.
                const long long first = start / size, last = (end - 1) / size;
                const std::uint32_t pixel = out[static_cast<std::size_t>(x)];
                if (first == last) {
                    ASSERT_EQ(pixel, picture.pixels[static_cast<std::size_t>(first)])
                        << w << " to " << size << " at " << x;
                } else {
                    ++blended;
                }
            }
            // A row of w pixels has w - 1 inner edges, so one blended pixel for each stays below
            // w.
            EXPECT_LT(blended, w) << "at most one blended pixel per edge";
            // Down the picture nothing changes, whatever the vertical step.
            for (int y = 1; y < plan.target.height; ++y)
                ASSERT_EQ(out[static_cast<std::size_t>(y * size + 17)], out[17]) << y;
        }
    }
}

// Each smoothed output pixel is the average of the picture under it, by
// area, to within what the rounding may take (weights in 256ths across and
// down, then the pixel: at most one and a half steps), whether it lies inside
// one picture pixel, across two or (shrinking) across many; a pseudo-random
// picture so that every channel and weight counts.
TEST(SharpScaling, GivesTheAverageOfWhatEachPixelCovers) {
    for (auto [w, h, outW, outH] :
         {std::array{720, 400, 1920, 1080}, std::array{640, 480, 1280, 800}, std::array{320, 200, 1366, 768},
          std::array{640, 480, 300, 200}, std::array{720, 400, 1001, 757}}) {
        RgbImage picture = filled(w, h, 0);
        std::uint32_t seed = 12345;
        for (auto& pixel : picture.pixels) {
            // Unsigned arithmetic wraps, which keeps the sequence defined and the same on every
            // run. The shift by 8 leaves a 24-bit colour with nothing above the red channel.
            seed = seed * 1664525u + 1013904223u;
            pixel = seed >> 8;
        }
        const DisplayPlan plan = displayPlan(outW, outH, w, h, Scaling::Fill);
        ASSERT_TRUE(plan.smooth);
        const std::vector<std::uint32_t> out = drawWhole(picture, plan);
        const int width = plan.target.width, height = plan.target.height;
        // Output pixel i spans [i*w, (i+1)*w) in units where a picture pixel spans `width`.
        const auto cover = [](int i, int count, int size, int j) {
            // Length of the overlap between output pixel i and picture pixel j, or 0 when they are
            // apart. Two pixels shown over three: output pixel 1 spans 2 to 4 and the edge is at
            // 3, so it overlaps picture pixels 0 and 1 by one unit each. The products are 64 bits
            // wide.
            const long long start = static_cast<long long>(i) * count, end = start + count;
            return std::max(
                0LL, std::min(end, (j + 1LL) * size) - std::max(start, static_cast<long long>(j) * size));
        };
        for (int y = 0; y < height; y += 7) {
            for (int x = 0; x < width; x += 3) {
                for (int shift : {16, 8, 0}) {
                    double sum = 0;
                    // The loops visit just the picture rows and columns under this output pixel.
                    // One is taken off the exclusive end before dividing, so a neighbour that is
                    // merely touched is left out.
                    for (int j = static_cast<int>(static_cast<long long>(y) * h / height);
                         j <= static_cast<int>((static_cast<long long>(y + 1) * h - 1) / height); ++j)
                        for (int i = static_cast<int>(static_cast<long long>(x) * w / width);
                             i <= static_cast<int>((static_cast<long long>(x + 1) * w - 1) / width); ++i)
                            sum += static_cast<double>(cover(y, h, height, j) * cover(x, w, width, i)) *
                                   ((picture.pixels[static_cast<std::size_t>(j * w + i)] >> shift) & 0xFF);
                    // The overlaps add up to w units across and h down, so w * h is the total
                    // weight.
                    const double average = sum / (static_cast<double>(w) * h);
                    const auto shown =
                        static_cast<int>((out[static_cast<std::size_t>(y * width + x)] >> shift) & 0xFF);
                    ASSERT_NEAR(shown, average, 1.5) << w << "x" << h << " to " << width << "x" << height
                                                     << " at " << x << "," << y << " channel " << shift;
                }
            }
        }
    }
}

TEST(SharpScaling, KeepsAPlainColourPlainToTheEdges) {
    for (auto [w, h, outW, outH] : {std::array{720, 400, 1280, 800}, std::array{640, 480, 300, 200},
                                    std::array{320, 200, 1366, 768}, std::array{640, 480, 1001, 757}}) {
        // An average of equal colours is that colour. Weights that did not add up to the full
        // amount, or a read beyond the last row or column, would show as a different value.
        const RgbImage picture = filled(w, h, 0x123456);
        for (Scaling scaling : {Scaling::Sharp, Scaling::Fill, Scaling::Whole})
            for (std::uint32_t pixel : drawWhole(picture, displayPlan(outW, outH, w, h, scaling)))
                ASSERT_EQ(pixel, 0x123456u) << w << "x" << h << " on " << outW << "x" << outH;
    }
}

// Whole factors show every picture pixel as an even block.
TEST(WholeScaling, RepeatsEachPixel) {
    const DisplayPlan plan = displayPlan(1920, 1080, 640, 480, Scaling::Whole);
    const RgbImage picture = numbered(640, 480);
    const std::vector<std::uint32_t> out = drawWhole(picture, plan);
    // 640 by 480 fits twice into 1920 by 1080, because the height allows no third time. Output
    // pixel (5, 3) shows picture pixel (2, 1), at index 1 * 640 + 2.
    for (int y = 0; y < plan.target.height; ++y)
        for (int x = 0; x < plan.target.width; ++x)
            ASSERT_EQ(out[static_cast<std::size_t>(y * plan.target.width + x)],
                      picture.pixels[static_cast<std::size_t>(y / 2 * 640 + x / 2)]);
}

TEST(Scaling, WritesNothingOutsideTheTarget) {
    const RgbImage picture = numbered(640, 480);
    // Room for exactly the 10 by 10 areas asked for below. The 7s show any write, and since all
    // hundred must survive, a bad request draws nothing at all, not even the pixels that would
    // fit.
    std::vector<std::uint32_t> out(100, 7u);
    for (Scaling scaling : {Scaling::Sharp, Scaling::Whole}) {
        const DisplayPlan plan = displayPlan(640, 480, 640, 480, scaling);
        // Picture and output have the same size here, so the target ends at column 640 and columns
        // 640 to 644 of this area are beyond it.
        drawPictureArea(picture, plan, {635, 0, 10, 10}, out);  // reaches past the target
        RgbImage broken = picture;
        broken.pixels.resize(10);
        drawPictureArea(broken, plan, {0, 0, 10, 10}, out);  // a picture short of pixels
        // Five places for an area of a hundred pixels.
        std::vector<std::uint32_t> small(5);
        drawPictureArea(picture, plan, {0, 0, 10, 10}, small);  // too little room
    }
    EXPECT_EQ(out, std::vector<std::uint32_t>(100, 7u));
}

}  // namespace
}  // namespace brixfall::console
