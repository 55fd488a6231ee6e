/*
 * Checks displayPlan against a table of worked placements and then with a sweep over many output
 * sizes, and checks that scaling names are read back from text. Each PlanCase row passes through
 * the Plans fixture into one test, which compares the target rectangle, the whole factors and the
 * smooth flag with the row. The sweep asserts only bounds, so it reaches sizes for which the table
 * has no exact figures. The tests share nothing but the constant picture sizes.
 */
#include "console/display_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

namespace brixfall::console {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of PictureRect and not in the unnamed one below. With it a failed comparison shows a target as,
// say, 107,0 1066x800.
void PrintTo(const PictureRect& r, std::ostream* out) {
    *out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

namespace {

// Of the three picture sizes only 640x480 is itself 4:3. The other two are stretched to that
// shape, so their factors across and down can differ: on 3840x2160 the text gets 2880 / 720 = 4
// across and 2160 / 400 = 5 down.
constexpr int textWidth = 720, textHeight = 400;
constexpr int gameWidth = 640, gameHeight = 480;
constexpr int pictureWidth = 320, pictureHeight = 200;

// Rows are filled by position, so swapping two of the int fields would change what the rows mean
// and still compile.
struct PlanCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    int outputWidth, outputHeight, width, height;
    Scaling scaling;
    // Position and size in output pixels, with the bars split evenly: 1280 - 1066 = 214 leaves 107
    // on the left.
    PictureRect target;
    // The whole factors stay at 1 or more: a target 266 wide for a game 640 wide would divide to
    // 0, yet that row expects 1.
    int wholeX, wholeY;
    // Sharp and Fill rows expect true where the factors miss the target, as 2 x 400 = 800 against
    // 1080. Whole rows expect false even where 400 lines become 1080.
    bool smooth;
};

// The parameterised tests run under the suite name Table/Plans, so the plain TEST further down can
// use the name Plans without this fixture and without a clash.
class Plans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(Plans, PlaceThePicture) {
    const PlanCase& c = GetParam();
    const DisplayPlan plan = displayPlan(c.outputWidth, c.outputHeight, c.width, c.height, c.scaling);
    EXPECT_EQ(plan.target, c.target);
    EXPECT_EQ(plan.wholeX, c.wholeX);
    EXPECT_EQ(plan.wholeY, c.wholeY);
    EXPECT_EQ(plan.smooth, c.smooth);
}

// In the Whole rows the factor is bounded by the 4:3 height it implies as well as by the width:
// 320 x 4 = 1280 fits into 1366 but needs 960 lines of 768, so the row expects 960x720. Where not
// even factor 1 fits, as 640x480 in 300x200, the row expects the 266x200 that Sharp gives.
INSTANTIATE_TEST_SUITE_P(
    Table, Plans,
    ::testing::Values(
        // Sharp: the largest 4:3 area, whole factors first, then smoothly to it.
        PlanCase{"SharpTextOnHandheld",
                 1280,
                 800,
                 textWidth,
                 textHeight,
                 Scaling::Sharp,
                 {107, 0, 1066, 800},
                 1,
                 2,
                 true},
        PlanCase{"SharpTextOnFullHd",
                 1920,
                 1080,
                 textWidth,
                 textHeight,
                 Scaling::Sharp,
                 {240, 0, 1440, 1080},
                 2,
                 2,
                 true},
        PlanCase{"SharpTextOn4K",
                 3840,
                 2160,
                 textWidth,
                 textHeight,
                 Scaling::Sharp,
                 {480, 0, 2880, 2160},
                 4,
                 5,
                 true},
        PlanCase{"SharpTextOn1280x1024",
                 1280,
                 1024,
                 textWidth,
                 textHeight,
                 Scaling::Sharp,
                 {0, 32, 1280, 960},
                 1,
                 2,
                 true},
        PlanCase{"SharpGameOnHandheld",
                 1280,
                 800,
                 gameWidth,
                 gameHeight,
                 Scaling::Sharp,
                 {107, 0, 1066, 800},
                 1,
                 1,
                 true},
        PlanCase{"SharpGameExactTwice",
                 1280,
                 960,
                 gameWidth,
                 gameHeight,
                 Scaling::Sharp,
                 {0, 0, 1280, 960},
                 2,
                 2,
                 false},
        PlanCase{"SharpGameOn4K",
                 3840,
                 2160,
                 gameWidth,
                 gameHeight,
                 Scaling::Sharp,
                 {480, 0, 2880, 2160},
                 4,
                 4,
                 true},
        PlanCase{"SharpGameInSmallWindow",
                 300,
                 200,
                 gameWidth,
                 gameHeight,
                 Scaling::Sharp,
                 {17, 0, 266, 200},
                 1,
                 1,
                 true},
        PlanCase{"SharpGameInTallWindow",
                 800,
                 1200,
                 gameWidth,
                 gameHeight,
                 Scaling::Sharp,
                 {0, 300, 800, 600},
                 1,
                 1,
                 true},
        PlanCase{"SharpPictureOnFullHd",
                 1920,
                 1080,
                 pictureWidth,
                 pictureHeight,
                 Scaling::Sharp,
                 {240, 0, 1440, 1080},
                 4,
                 5,
                 true},
        // Whole: the width by a whole factor, as the game always did.
        PlanCase{"WholeTextOnFullHd",
                 1920,
                 1080,
                 textWidth,
                 textHeight,
                 Scaling::Whole,
                 {240, 0, 1440, 1080},
                 1,
                 1,
                 false},
        PlanCase{"WholeTextOn1024",
                 1024,
                 768,
                 textWidth,
                 textHeight,
                 Scaling::Whole,
                 {152, 114, 720, 540},
                 1,
                 1,
                 false},
        PlanCase{"WholeGameOnHandheld",
                 1280,
                 800,
                 gameWidth,
                 gameHeight,
                 Scaling::Whole,
                 {320, 160, 640, 480},
                 1,
                 1,
                 false},
        PlanCase{"WholeGameOnFullHd",
                 1920,
                 1080,
                 gameWidth,
                 gameHeight,
                 Scaling::Whole,
                 {320, 60, 1280, 960},
                 1,
                 1,
                 false},
        PlanCase{"WholePictureOn1366",
                 1366,
                 768,
                 pictureWidth,
                 pictureHeight,
                 Scaling::Whole,
                 {203, 24, 960, 720},
                 1,
                 1,
                 false},
        PlanCase{"WholeGameInSmallWindow",
                 300,
                 200,
                 gameWidth,
                 gameHeight,
                 Scaling::Whole,
                 {17, 0, 266, 200},
                 1,
                 1,
                 false},
        // Fill: the whole output, no bars.
        PlanCase{"FillTextOnHandheld",
                 1280,
                 800,
                 textWidth,
                 textHeight,
                 Scaling::Fill,
                 {0, 0, 1280, 800},
                 1,
                 2,
                 true},
        PlanCase{"FillGameOnFullHd",
                 1920,
                 1080,
                 gameWidth,
                 gameHeight,
                 Scaling::Fill,
                 {0, 0, 1920, 1080},
                 3,
                 2,
                 true},
        PlanCase{"FillGameAt4By3",
                 1280,
                 960,
                 gameWidth,
                 gameHeight,
                 Scaling::Fill,
                 {0, 0, 1280, 960},
                 2,
                 2,
                 false},
        // Nothing to draw into.
        PlanCase{"EmptyOutput", 0, 0, gameWidth, gameHeight, Scaling::Sharp, {}, 1, 1, false},
        PlanCase{"NegativeOutput", -5, 100, textWidth, textHeight, Scaling::Fill, {}, 1, 1, false},
        PlanCase{"EmptyPicture", 800, 600, 0, 0, Scaling::Whole, {}, 1, 1, false}),
    [](const ::testing::TestParamInfo<PlanCase>& p) { return std::string(p.param.name); });

// Sharp fills the height a 4:3 picture can have, for every mode and screen.
TEST(Plans, SharpFillsThe4By3Height) {
    // Steps of 97 and 89 give 39 widths and 25 heights, most of them no usual screen size; with
    // three pictures that makes 2925 plans.
    for (int width = 320; width <= 4096; width += 97) {
        for (int height = 200; height <= 2400; height += 89) {
            const PictureRect area = fourByThreeArea(width, height);
            for (auto [w, h] : {std::pair{textWidth, textHeight}, std::pair{gameWidth, gameHeight},
                                std::pair{pictureWidth, pictureHeight}}) {
                const DisplayPlan plan = displayPlan(width, height, w, h, Scaling::Sharp);
                // At least 95 percent of the height, kept in integers: an area 800 high asks for a
                // target of 760 or more. ASSERT stops the sweep at the first bad size.
                ASSERT_GE(plan.target.height * 100, area.height * 95) << width << "x" << height;
                ASSERT_LE(plan.target.x + plan.target.width, width);
                ASSERT_LE(plan.target.y + plan.target.height, height);
                // A factor f rounded down from target / picture, and at least 1, keeps the target
                // below f + 1 pictures, which is at most 2f: 1066 <= 2 x 1 x 720.
                ASSERT_LE(plan.target.width, 2 * plan.wholeX * w) << "the smooth step at most doubles";
                ASSERT_LE(plan.target.height, 2 * plan.wholeY * h);
            }
        }
    }
}

TEST(ScalingNames, ReadInAnyCase) {
    EXPECT_EQ(scalingNamed("sharp"), Scaling::Sharp);
    EXPECT_EQ(scalingNamed("WHOLE"), Scaling::Whole);
    EXPECT_EQ(scalingNamed("Fill"), Scaling::Fill);
    // An unknown name gives nullopt, not a default scaling, so a caller can tell it from a real
    // choice.
    EXPECT_EQ(scalingNamed("smooth"), std::nullopt);
    EXPECT_EQ(scalingNamed(""), std::nullopt);
    // A Scaling added later is covered only once it is put into this list.
    for (Scaling s : {Scaling::Sharp, Scaling::Whole, Scaling::Fill})
        EXPECT_EQ(scalingNamed(scalingName(s)), s);
}

}  // namespace
}  // namespace brixfall::console
