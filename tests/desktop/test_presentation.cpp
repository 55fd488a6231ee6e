#include "console/sdl/presentation.h"

#include <gtest/gtest.h>

namespace brixfall::console {
namespace {

struct Placement {
    const char* name;
    int outputWidth, outputHeight, pictureWidth;
    PictureRect expected;
};

class Placements : public ::testing::TestWithParam<Placement> {};

TEST_P(Placements, Are4By3AndCentred) {
    const Placement& c = GetParam();
    const PictureRect rect = pictureRect(c.outputWidth, c.outputHeight, c.pictureWidth);
    EXPECT_EQ(rect, c.expected) << c.name << ": " << rect.x << "," << rect.y << " " << rect.width << "x"
                                << rect.height;
}

INSTANTIATE_TEST_SUITE_P(Table, Placements,
                         ::testing::Values(
                             // Text mode, 720 dots across: twice across fills a 1080-line screen.
                             Placement{"TextOnFullHd", 1920, 1080, 720, {240, 0, 1440, 1080}},
                             Placement{"TextOn1024", 1024, 768, 720, {152, 114, 720, 540}},
                             Placement{"TextOn4K", 3840, 2160, 720, {480, 0, 2880, 2160}},
                             // The game's 640 by 480: whole factors only, black around.
                             Placement{"GameOnFullHd", 1920, 1080, 640, {320, 60, 1280, 960}},
                             Placement{"GameOnExactFit", 640, 480, 640, {0, 0, 640, 480}},
                             Placement{"GameOnTallWindow", 800, 1200, 640, {80, 360, 640, 480}},
                             // The picture's 320 by 200 stretched to 4:3.
                             Placement{"PictureOnFullHd", 1920, 1080, 320, {320, 60, 1280, 960}},
                             Placement{"PictureOn1366", 1366, 768, 320, {203, 24, 960, 720}},
                             // A window too small for one whole factor: the largest 4:3 area.
                             Placement{"GameInSmallWindow", 300, 200, 640, {17, 0, 266, 199}},
                             Placement{"EmptyWindow", 0, 0, 640, {0, 0, 0, 0}},
                             Placement{"NegativeSize", -5, 100, 640, {0, 0, 0, 0}}),
                         [](const ::testing::TestParamInfo<Placement>& p) {
                             return std::string(p.param.name);
                         });

TEST(WindowedSize, IsTheLargestWholeMultipleThatLeavesRoom) {
    EXPECT_EQ(windowedSize(1920, 1080), (PictureRect{0, 0, 1280, 960}));
    EXPECT_EQ(windowedSize(1280, 1024), (PictureRect{0, 0, 640, 480}));
    EXPECT_EQ(windowedSize(3840, 2160), (PictureRect{0, 0, 2560, 1920}));
    EXPECT_EQ(windowedSize(320, 200), (PictureRect{0, 0, 640, 480}));
}

}  // namespace
}  // namespace brixfall::console
