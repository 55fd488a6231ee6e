#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/web/canvas_layout.h"

namespace brixfall::console {
namespace {

struct LayoutCase {
    double areaWidth, areaHeight, pixelRatio;
    int pictureWidth, pictureHeight;
    Scaling scaling;
    CanvasLayout expected;
};

TEST(CanvasLayout, TheCanvasHoldsTheWholeFactorsAndThePageShowsThePlansTarget) {
    const std::vector<LayoutCase> cases{
        // A full HD screen: text doubled both ways, then smoothly to 1440x1080.
        {1920, 1080, 1, 720, 400, Scaling::Sharp, {1440, 800, 1440, 1080, true}},
        {1920, 1080, 1, 640, 480, Scaling::Sharp, {1280, 960, 1440, 1080, true}},
        {1920, 1080, 1, 320, 200, Scaling::Sharp, {1280, 1000, 1440, 1080, true}},
        // Twice as many device pixels as CSS pixels: the same canvas, half the CSS size.
        {960, 540, 2, 720, 400, Scaling::Sharp, {1440, 800, 720, 540, true}},
        // A 1280x800 handheld: the height limits.
        {1280, 800, 1, 640, 480, Scaling::Sharp, {640, 480, 1066, 800, true}},
        // A size that fits exactly shows every pixel as it is.
        {640, 480, 1, 640, 480, Scaling::Sharp, {640, 480, 640, 480, false}},
        // Smaller than the picture: the browser shrinks it smoothly.
        {400, 300, 1, 720, 400, Scaling::Sharp, {720, 400, 400, 300, true}},
        // Whole factors only: the canvas is the target, drawn pixel for pixel.
        {1920, 1080, 1, 720, 400, Scaling::Whole, {1440, 1080, 1440, 1080, false}},
        {1280, 800, 1, 640, 480, Scaling::Whole, {640, 480, 640, 480, false}},
        // Fill: the whole area.
        {1920, 1080, 1, 720, 400, Scaling::Fill, {1440, 800, 1920, 1080, true}},
        // A device pixel ratio the browser gives oddly counts as one.
        {800, 600, 0, 640, 480, Scaling::Sharp, {640, 480, 800, 600, true}},
        // Nothing to draw into.
        {0, 600, 1, 640, 480, Scaling::Sharp, {}},
        {800, 600, 1, 0, 480, Scaling::Sharp, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.areaWidth << "x" << c.areaHeight << "@" << c.pixelRatio << " " << c.pictureWidth
                     << "x" << c.pictureHeight << " " << scalingName(c.scaling));
        const CanvasLayout layout =
            canvasLayout(c.areaWidth, c.areaHeight, c.pixelRatio, c.pictureWidth, c.pictureHeight, c.scaling);
        EXPECT_EQ(layout.canvasWidth, c.expected.canvasWidth);
        EXPECT_EQ(layout.canvasHeight, c.expected.canvasHeight);
        EXPECT_DOUBLE_EQ(layout.shownWidth, c.expected.shownWidth);
        EXPECT_DOUBLE_EQ(layout.shownHeight, c.expected.shownHeight);
        EXPECT_EQ(layout.smooth, c.expected.smooth);
    }
}

TEST(CanvasLayout, FillsTheHeightAFourByThreePictureCanHave) {
    for (const double height : {480.0, 600.0, 768.0, 800.0, 1080.0, 1440.0, 2160.0}) {
        const CanvasLayout layout = canvasLayout(4000, height, 1, 720, 400, Scaling::Sharp);
        EXPECT_GE(layout.shownHeight, 0.95 * height) << height;
        EXPECT_NEAR(layout.shownWidth / layout.shownHeight, 4.0 / 3.0, 0.01) << height;
        // The canvas never has more pixels than the screen shows.
        EXPECT_LE(layout.canvasHeight, std::max(400.0, layout.shownHeight)) << height;
    }
}

}  // namespace
}  // namespace brixfall::console
