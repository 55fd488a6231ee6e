/*
 * Checks the window size chosen for a desktop, in whole multiples of 640 by 480.
 */
#include "console/sdl/presentation.h"

#include <gtest/gtest.h>

namespace brixfall::console {
namespace {

TEST(WindowedSize, IsTheLargestWholeMultipleThatLeavesRoom) {
    EXPECT_EQ(windowedSize(1920, 1080), (PictureRect{0, 0, 1280, 960}));
    // Doubling would fill the full width of 1280, leaving no room.
    EXPECT_EQ(windowedSize(1280, 1024), (PictureRect{0, 0, 640, 480}));
    EXPECT_EQ(windowedSize(3840, 2160), (PictureRect{0, 0, 2560, 1920}));
    EXPECT_EQ(windowedSize(320, 200), (PictureRect{0, 0, 640, 480}));
}

}  // namespace
}  // namespace brixfall::console
