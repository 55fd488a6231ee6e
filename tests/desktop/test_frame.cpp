#include "console/sdl/frame.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace brixfall::console {
namespace {

// A picture whose every pixel tells where it is: 0x00XXXYYY.
RgbImage numbered(int width, int height) {
    RgbImage image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint32_t>(x << 12 | y);
    return image;
}

TEST(ChangedArea, BoundsEveryChangedPixel) {
    const RgbImage before = numbered(640, 480);
    RgbImage after = before;
    EXPECT_TRUE(isEmpty(changedArea(before, after)));
    after.pixels[100 * 640 + 300] = 1;
    after.pixels[140 * 640 + 220] = 1;
    after.pixels[120 * 640 + 419] = 1;
    EXPECT_EQ(changedArea(before, after), (PictureRect{220, 100, 200, 41}));
}

// Looking inside a part: changes elsewhere do not count, and copying the
// part over makes the two the same there and nowhere else.
TEST(ChangedArea, LooksOnlyInsideTheAreaGivenAndCopiesIt) {
    const RgbImage before = numbered(640, 480);
    RgbImage after = before;
    after.pixels[10 * 640 + 10] = 1;    // outside
    after.pixels[200 * 640 + 300] = 1;  // inside, at both ends
    after.pixels[210 * 640 + 309] = 1;
    const PictureRect part{300, 200, 10, 20};
    EXPECT_EQ(changedArea(before, after, part), (PictureRect{300, 200, 10, 11}));
    EXPECT_TRUE(isEmpty(changedArea(before, after, {0, 300, 640, 180})));
    EXPECT_EQ(changedArea(before, after, {-5, -5, 10000, 10000}), (PictureRect{10, 10, 300, 201}))
        << "a part beyond the picture is cut to it";
    RgbImage copy = before;
    copyArea(after, copy, part);
    EXPECT_TRUE(isEmpty(changedArea(copy, after, part)));
    EXPECT_EQ(changedArea(copy, after), (PictureRect{10, 10, 1, 1}));
}

TEST(ChangedArea, IsTheWholePictureAfterAModeSwitch) {
    EXPECT_EQ(changedArea(numbered(720, 400), numbered(640, 480)), (PictureRect{0, 0, 640, 480}));
    EXPECT_EQ(changedArea(RgbImage{}, numbered(320, 200)), (PictureRect{0, 0, 320, 200}));
}

// Scaling a changed part gives exactly the pixels that scaling the whole
// picture gives there, so partial updates never leave seams.
struct ScaleCase {
    const char* name;
    int pictureWidth, pictureHeight;
    PictureRect place;
    PictureRect area;
};

class PartialScaling : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(PartialScaling, MatchesTheWholePicture) {
    const ScaleCase& c = GetParam();
    const RgbImage picture = numbered(c.pictureWidth, c.pictureHeight);
    const PictureRect all{0, 0, c.pictureWidth, c.pictureHeight};
    const PictureRect whole = shownArea(c.place, c.pictureWidth, c.pictureHeight, all);
    ASSERT_EQ(whole, c.place);
    std::vector<std::uint32_t> full(static_cast<std::size_t>(whole.width * whole.height));
    scaleArea(picture, c.place, whole, full);

    const PictureRect part = shownArea(c.place, c.pictureWidth, c.pictureHeight, c.area);
    std::vector<std::uint32_t> partial(static_cast<std::size_t>(part.width * part.height));
    scaleArea(picture, c.place, part, partial);
    for (int y = 0; y < part.height; ++y) {
        for (int x = 0; x < part.width; ++x) {
            const int wx = part.x - whole.x + x, wy = part.y - whole.y + y;
            std::uint32_t const pixel = partial[static_cast<std::size_t>(y * part.width + x)];
            ASSERT_EQ(pixel, full[static_cast<std::size_t>(wy * whole.width + wx)])
                << c.name << " " << x << "," << y;
            // And the window pixel shows a pixel of the changed area.
            const int px = static_cast<int>(pixel >> 12), py = static_cast<int>(pixel & 0xFFF);
            ASSERT_TRUE(px >= c.area.x && px < c.area.x + c.area.width && py >= c.area.y &&
                        py < c.area.y + c.area.height)
                << c.name << " " << x << "," << y;
        }
    }
    // Straight into a window's pixels, rows a window's width apart: the same
    // pixels in the part, and nothing written outside it.
    std::vector<std::uint32_t> window(full.size(), 0);
    const auto offset = static_cast<std::size_t>((part.y - whole.y) * whole.width + part.x - whole.x);
    scaleArea(picture, c.place, part, std::span(window).subspan(offset),
              static_cast<std::size_t>(whole.width));
    for (int wy = 0; wy < whole.height; ++wy)
        for (int wx = 0; wx < whole.width; ++wx) {
            const bool inPart = wx >= part.x - whole.x && wx < part.x - whole.x + part.width &&
                                wy >= part.y - whole.y && wy < part.y - whole.y + part.height;
            const auto i = static_cast<std::size_t>(wy * whole.width + wx);
            ASSERT_EQ(window[i], inPart ? full[i] : 0u) << c.name << " " << wx << "," << wy;
        }
    // Grown, every pixel of the area is shown somewhere in the part.
    if (c.place.width < c.pictureWidth) return;
    EXPECT_EQ(partial.front(), static_cast<std::uint32_t>(c.area.x << 12 | c.area.y)) << c.name;
    EXPECT_EQ(partial.back(), static_cast<std::uint32_t>((c.area.x + c.area.width - 1) << 12 |
                                                         (c.area.y + c.area.height - 1)))
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PartialScaling,
    ::testing::Values(ScaleCase{"GameTwice", 640, 480, {320, 60, 1280, 960}, {220, 40, 17, 33}},
                      ScaleCase{"TextStretched", 720, 400, {240, 0, 1440, 1080}, {9, 16, 27, 48}},
                      ScaleCase{"PictureStretched", 320, 200, {32, 24, 960, 720}, {0, 0, 320, 1}},
                      ScaleCase{"GameShrunk", 640, 480, {17, 0, 266, 199}, {300, 200, 40, 40}},
                      ScaleCase{"OnePixel", 640, 480, {0, 0, 640, 480}, {639, 479, 1, 1}}),
    [](const ::testing::TestParamInfo<ScaleCase>& p) { return std::string(p.param.name); });

TEST(PartialScaling, WritesNothingOutsideThePlace) {
    const RgbImage picture = numbered(640, 480);
    std::vector<std::uint32_t> out(100, 7u);
    // A part that reaches past the place, or a picture short of pixels: left alone.
    scaleArea(picture, {0, 0, 640, 480}, {635, 0, 10, 10}, out);
    RgbImage broken = picture;
    broken.pixels.resize(10);
    scaleArea(broken, {0, 0, 640, 480}, {0, 0, 10, 10}, out);
    EXPECT_EQ(out, std::vector<std::uint32_t>(100, 7u));
}

}  // namespace
}  // namespace brixfall::console
