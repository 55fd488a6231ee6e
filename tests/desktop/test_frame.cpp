/*
 * Checks how the smallest rectangle holding the pixels that differ between two pictures is found,
 * within the whole picture or one part, and how such a part is copied. Rectangles are x, y, width,
 * height.
 */
#include "console/sdl/frame.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "support/pictures.h"

namespace brixfall::console {
namespace {

using testing::numbered;

TEST(ChangedArea, BoundsEveryChangedPixel) {
    const RgbImage before = numbered(640, 480);
    RgbImage after = before;
    EXPECT_TRUE(isEmpty(changedArea(before, after)));
    after.pixels[100 * 640 + 300] = 1;
    after.pixels[140 * 640 + 220] = 1;
    after.pixels[120 * 640 + 419] = 1;
    // Columns 220 to 419 and rows 100 to 140 count at both ends, hence 419 - 220 + 1 = 200 wide
    // and 140 - 100 + 1 = 41 high.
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
    // The pixel at (10, 10) lies outside the part, so the copy must still lack it.
    EXPECT_EQ(changedArea(copy, after), (PictureRect{10, 10, 1, 1}));
}

// Pictures of different sizes can't be compared pixel by pixel, so the area takes the new
// picture's size, also when the old one is empty.
TEST(ChangedArea, IsTheWholePictureAfterAModeSwitch) {
    EXPECT_EQ(changedArea(numbered(720, 400), numbered(640, 480)), (PictureRect{0, 0, 640, 480}));
    EXPECT_EQ(changedArea(RgbImage{}, numbered(320, 200)), (PictureRect{0, 0, 320, 200}));
}

}  // namespace
}  // namespace brixfall::console
