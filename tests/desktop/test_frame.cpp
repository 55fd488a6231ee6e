#include "console/sdl/frame.h"

#include <gtest/gtest.h>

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

TEST(ChangedArea, IsTheWholePictureAfterAModeSwitch) {
    EXPECT_EQ(changedArea(numbered(720, 400), numbered(640, 480)), (PictureRect{0, 0, 640, 480}));
    EXPECT_EQ(changedArea(RgbImage{}, numbered(320, 200)), (PictureRect{0, 0, 320, 200}));
}

}  // namespace
}  // namespace brixfall::console
