#include <gtest/gtest.h>

#include "console/web/changed_area.h"

namespace brixfall::console {
namespace {

RgbImage picture(int width, int height, std::uint32_t colour = 0) {
    return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), colour)};
}

void paint(RgbImage& image, int x, int y, std::uint32_t colour) {
    image.pixels[static_cast<std::size_t>(y * image.width + x)] = colour;
}

TEST(ChangedArea, TheSmallestBoxAroundEveryChangedPixel) {
    const RgbImage before = picture(40, 30);
    RgbImage after = before;
    EXPECT_TRUE(changedArea(before, after).empty());
    paint(after, 5, 7, 1);
    EXPECT_EQ(changedArea(before, after), (PixelBox{5, 7, 1, 1}));
    paint(after, 30, 3, 2);
    paint(after, 12, 20, 3);
    EXPECT_EQ(changedArea(before, after), (PixelBox{5, 3, 26, 18}));
    // The corners of the picture.
    RgbImage corners = before;
    paint(corners, 0, 0, 4);
    paint(corners, 39, 29, 4);
    EXPECT_EQ(changedArea(before, corners), (PixelBox{0, 0, 40, 30}));
}

TEST(ChangedArea, AnotherSizeOrNothingShownYetIsAllOfIt) {
    EXPECT_EQ(changedArea(picture(720, 400), picture(640, 480)), (PixelBox{0, 0, 640, 480}));
    EXPECT_EQ(changedArea(RgbImage{}, picture(320, 200)), (PixelBox{0, 0, 320, 200}));
    // A picture short of pixels is never read past its end.
    RgbImage cut = picture(10, 10);
    cut.pixels.resize(50);
    EXPECT_EQ(changedArea(cut, picture(10, 10)), (PixelBox{0, 0, 10, 10}));
}

// Only what was redrawn is looked at: a change outside it is not seen, a
// redraw that came out the same is no change, and a box past the picture's
// edges is cut to it.
TEST(ChangedArea, InsideABoxOnly) {
    const RgbImage before = picture(40, 30);
    RgbImage after = before;
    paint(after, 5, 7, 1);
    paint(after, 30, 20, 2);
    const struct {
        PixelBox within, expected;
    } cases[] = {
        {{0, 0, 40, 30}, {5, 7, 26, 14}},
        {{0, 0, 10, 10}, {5, 7, 1, 1}},
        {{20, 15, 20, 15}, {30, 20, 1, 1}},
        {{10, 0, 15, 30}, {}},
        {{-5, -5, 100, 100}, {5, 7, 26, 14}},
        {{50, 50, 5, 5}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(changedArea(before, after, c.within), c.expected)
            << c.within.x << "," << c.within.y << " " << c.within.width << "x" << c.within.height;
    }
    // Pictures of another size are still all of it, whatever the box.
    EXPECT_EQ(changedArea(picture(10, 10), after, {0, 0, 1, 1}), (PixelBox{0, 0, 40, 30}));
}

TEST(ChangedArea, JoinedBoxesHoldBoth) {
    EXPECT_EQ(joined({}, {3, 4, 5, 6}), (PixelBox{3, 4, 5, 6}));
    EXPECT_EQ(joined({3, 4, 5, 6}, {}), (PixelBox{3, 4, 5, 6}));
    EXPECT_EQ(joined({0, 0, 2, 2}, {10, 5, 2, 3}), (PixelBox{0, 0, 12, 8}));
    EXPECT_EQ(joined({0, 0, 20, 20}, {5, 5, 2, 2}), (PixelBox{0, 0, 20, 20}));
}

}  // namespace
}  // namespace brixfall::console
