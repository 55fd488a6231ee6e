#include <gtest/gtest.h>

#include <vector>

#include "console/web/canvas_layout.h"

namespace brixfall::console {
namespace {

struct LayoutCase {
    double areaWidth, areaHeight, pixelRatio;
    int pictureWidth, pictureHeight;
    CanvasLayout expected;
};

TEST(CanvasLayout, LargestFourByThreeWithWholeFactorsBeforeTheSmoothStep) {
    const std::vector<LayoutCase> cases{
        // A full HD screen: text doubled both ways, then stretched to 1440x1080.
        {1920, 1080, 1, 720, 400, {1440, 800, 1440, 1080}},
        {1920, 1080, 1, 640, 480, {1280, 960, 1440, 1080}},
        {1920, 1080, 1, 320, 200, {1280, 1000, 1440, 1080}},
        // Twice as many device pixels as CSS pixels: the same canvas, half the CSS size.
        {960, 540, 2, 720, 400, {1440, 800, 720, 540}},
        // A 1280x800 handheld: the width limits, whole pixels throughout.
        {1280, 800, 1, 640, 480, {640, 480, 1066, 799}},
        {1280, 1024, 1, 720, 400, {720, 800, 1280, 960}},
        // Smaller than the picture: the browser shrinks it smoothly.
        {400, 300, 1, 720, 400, {720, 400, 400, 300}},
        // A width that fits exactly shows every pixel unscaled.
        {640, 480, 1, 640, 480, {640, 480, 640, 480}},
        // A device pixel ratio the browser gives oddly.
        {800, 600, 0, 640, 480, {640, 480, 800, 600}},
        // Nothing to draw into.
        {0, 600, 1, 640, 480, {}},
        {800, 600, 1, 0, 480, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.areaWidth << "x" << c.areaHeight << "@" << c.pixelRatio << " "
                                        << c.pictureWidth << "x" << c.pictureHeight);
        const CanvasLayout layout =
            sharpLayout(c.areaWidth, c.areaHeight, c.pixelRatio, c.pictureWidth, c.pictureHeight);
        EXPECT_EQ(layout.canvasWidth, c.expected.canvasWidth);
        EXPECT_EQ(layout.canvasHeight, c.expected.canvasHeight);
        EXPECT_DOUBLE_EQ(layout.shownWidth, c.expected.shownWidth);
        EXPECT_DOUBLE_EQ(layout.shownHeight, c.expected.shownHeight);
    }
}

TEST(CanvasLayout, FillsTheHeightAFourByThreePictureCanHave) {
    for (const double height : {480.0, 600.0, 768.0, 800.0, 1080.0, 1440.0, 2160.0}) {
        const CanvasLayout layout = sharpLayout(4000, height, 1, 720, 400);
        EXPECT_GE(layout.shownHeight, 0.95 * height) << height;
        EXPECT_NEAR(layout.shownWidth / layout.shownHeight, 4.0 / 3.0, 0.01) << height;
        // The canvas never has more pixels than the screen shows.
        EXPECT_LE(layout.canvasHeight, std::max(400.0, layout.shownHeight)) << height;
    }
}

}  // namespace
}  // namespace brixfall::console
