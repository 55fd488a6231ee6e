// The picture decoder: the one the info screen's picture draws with.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "picture_file.h"
#include "screens/picture.h"

namespace brixfall {
namespace {

using testing::drawnAt;
using testing::pictureFile;
using testing::PictureLayout;
using testing::withMarker;
using testing::withVersion;
using testing::withWindow;

// Undrawn pixels hold -1, so colour 0 counts as drawn. Together with drawnAt checks, the count
// shows that nothing else was touched.
int drawnCount(const DecodedPicture& picture) {
    return static_cast<int>(
        std::count_if(picture.pixels.begin(), picture.pixels.end(), [](auto p) { return p >= 0; }));
}

TEST(DecodePicture, PlacesThePicture66PixelsRightOfItsWindow) {
    PictureLayout layout;
    // The edges are inclusive: this window is 4 pixels wide and 2 high.
    layout.window = {0, 0, 3, 1};
    // Four single pixels fill row 0. 0xC4 is then a run of 0xC4 - 0xC0 = 4 pixels in the colour
    // that follows, 9, which fills row 1.
    layout.pixelData = {1, 2, 3, 4, 0xC4, 9};
    const DecodedPicture picture = decodePicture(pictureFile(layout));
    ASSERT_EQ(picture.outcome, PictureOutcome::Shown);
    EXPECT_EQ(picture.window, layout.window);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(drawnAt(picture, 66 + x, 0), x + 1);
        EXPECT_EQ(drawnAt(picture, 66 + x, 1), 9);
    }
    EXPECT_EQ(drawnCount(picture), 8);
    EXPECT_EQ(drawnAt(picture, 0, 0), -1);
    EXPECT_EQ(drawnAt(picture, 70, 0), -1);
}

struct RunCase {
    const char* name;
    PictureWindow window;
    std::vector<std::uint8_t> data;
    std::vector<std::tuple<int, int, int>> drawn;  // every (x, y, colour) on the screen
};

class DecodeRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(DecodeRuns, DrawsExactlyThesePixels) {
    const RunCase& c = GetParam();
    PictureLayout layout;
    layout.window = c.window;
    layout.pixelData = c.data;
    const DecodedPicture picture = decodePicture(pictureFile(layout));
    ASSERT_EQ(picture.outcome, PictureOutcome::Shown);
    for (const auto& [x, y, colour] : c.drawn) EXPECT_EQ(drawnAt(picture, x, y), colour) << x << "," << y;
    // With the pixels above all found, an equal count leaves no room for extra ones. This needs
    // the list to name no pixel twice.
    EXPECT_EQ(drawnCount(picture), static_cast<int>(c.drawn.size()));
}

// A byte from 0xC0 up gives a run length in its low six bits and is followed by the colour; a
// lower byte is one pixel. In runCrossesRowEnd 0xC5 draws 5 pixels of colour 7, three on row 0 and
// two on row 1, and the byte 8 fills the last place. In clippedAtTheRightEdge the window starts at
// 252 + 66 = 318, so two of its four pixels lie on the 320-pixel screen.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRuns,
    ::testing::Values(
        // A run of length 0 draws nothing and takes its colour byte along.
        RunCase{"emptyRunConsumesColour", {0, 0, 1, 0}, {0xC0, 7, 5, 6}, {{66, 0, 5}, {67, 0, 6}}},
        // A run ending exactly at x1 moves on to (x0, y + 1).
        RunCase{"runEndsAtRowEnd",
                {10, 5, 12, 6},
                {0xC3, 2, 3, 3, 3},
                {{76, 5, 2}, {77, 5, 2}, {78, 5, 2}, {76, 6, 3}, {77, 6, 3}, {78, 6, 3}}},
        RunCase{"runCrossesRowEnd",
                {0, 0, 2, 1},
                {0xC5, 7, 8},
                {{66, 0, 7}, {67, 0, 7}, {68, 0, 7}, {66, 1, 7}, {67, 1, 7}, {68, 1, 8}}},
        // The bottom row is tested per code: the last run is finished below it,
        // and the bytes after it are left alone.
        RunCase{"lastRunGoesBeyondTheBottomRow",
                {0, 0, 1, 0},
                {0xC5, 4, 9, 9},
                {{66, 0, 4}, {67, 0, 4}, {66, 1, 4}, {67, 1, 4}, {66, 2, 4}}},
        RunCase{
            "colourAbove191NeedsARun", {0, 0, 1, 0}, {0xC1, 0xC8, 0xC1, 0xFF}, {{66, 0, 200}, {67, 0, 255}}},
        RunCase{"longestRun",
                {0, 0, 62, 0},
                {0xFF, 3},
                [] {
                    // 0xFF gives 0xFF - 0xC0 = 63 pixels, and the window from 0 to 62 holds them
                    // in one row, in columns 66 to 128.
                    std::vector<std::tuple<int, int, int>> all;
                    for (int x = 0; x < 63; ++x) all.emplace_back(66 + x, 0, 3);
                    return all;
                }()},
        // Whatever lands right of the screen is not drawn and does not wrap.
        RunCase{"clippedAtTheRightEdge", {252, 0, 255, 0}, {1, 2, 3, 4}, {{318, 0, 1}, {319, 0, 2}}},
        // x0 beyond x1 passes the checks: every pixel starts a new row.
        RunCase{"leftEdgeBeyondRightEdge", {5, 0, 2, 2}, {0xC3, 1}, {{71, 0, 1}, {71, 1, 1}, {71, 2, 1}}},
        RunCase{"topBelowBottomDrawsNothing", {0, 9, 3, 2}, {1, 2, 3}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DecodePicture, PaletteComponentsAreQuarteredToSixBits) {
    const DecodedPicture picture = decodePicture(pictureFile({}));
    ASSERT_EQ(picture.outcome, PictureOutcome::Shown);
    for (int r : {0, 1, 63, 64, 200, 255}) {
        // The file's components for entry r are r, 255 - r and the low byte of 4r + 3. For r = 64
        // the last is 259, cut to 3, so the entry is 16, 47, 0.
        const auto& entry = picture.palette[static_cast<std::size_t>(r)];
        EXPECT_EQ(entry,
                  (PaletteEntry{static_cast<std::uint8_t>(r / 4), static_cast<std::uint8_t>((255 - r) / 4),
                                static_cast<std::uint8_t>(((4 * r + 3) & 0xFF) / 4)}))
            << r;
    }
}

TEST(DecodePicture, ShortPixelDataRunsOnIntoThePaletteAndStopsAtTheEnd) {
    // The whole screen asked for, three bytes of pixels: the rest of the
    // file is read as pixel codes until it ends.
    PictureLayout layout;
    // A window of 320 by 200 needs 64000 pixels, so the decoder meets the end of the data before
    // the window is full. That still counts as Shown.
    layout.window = {0, 0, 319, 199};
    layout.pixelData = {1, 2, 3};
    const DecodedPicture picture = decodePicture(pictureFile(layout));
    ASSERT_EQ(picture.outcome, PictureOutcome::Shown);
    EXPECT_EQ(drawnAt(picture, 66, 0), 1);
    EXPECT_EQ(drawnAt(picture, 68, 0), 3);
    // The byte right after the pixel data is the palette's marker, drawn here as an ordinary
    // colour.
    EXPECT_EQ(drawnAt(picture, 69, 0), paletteMarker);
}

struct OutcomeCase {
    const char* name;
    std::vector<std::uint8_t> file;
    PictureOutcome outcome;
};

class DecodeOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(DecodeOutcome, RefusesDamagedFilesWithoutDrawing) {
    const DecodedPicture picture = decodePicture(GetParam().file);
    EXPECT_EQ(picture.outcome, GetParam().outcome);
    // A refused file leaves pixels empty rather than filled with -1, so code that reads them has
    // to check the outcome first.
    EXPECT_TRUE(picture.pixels.empty());
}

// The window limits sit at the screen's edge: column 319 and row 199 are accepted in the tests
// above, 320 and 200 are refused here.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeOutcome,
    ::testing::Values(
        OutcomeCase{"version4", pictureFile(withVersion(4)), PictureOutcome::BadVersion},
        OutcomeCase{"version5Unscrambled",
                    [] {
                        auto file = pictureFile({});
                        file[1] = 5;  // stored plainly: the reader's unscramble makes it something else
                        return file;
                    }(),
                    PictureOutcome::BadVersion},
        OutcomeCase{"leftEdgeNegative", pictureFile(withWindow({-1, 0, 3, 1})), PictureOutcome::BadWindow},
        OutcomeCase{"topEdgeNegative", pictureFile(withWindow({0, -1, 3, 1})), PictureOutcome::BadWindow},
        OutcomeCase{"rightEdge320", pictureFile(withWindow({0, 0, 320, 1})), PictureOutcome::BadWindow},
        OutcomeCase{"bottomEdge200", pictureFile(withWindow({0, 0, 3, 200})), PictureOutcome::BadWindow},
        OutcomeCase{"rightEdgeNegative", pictureFile(withWindow({0, 0, -3, 1})), PictureOutcome::BadWindow},
        OutcomeCase{"leftEdgeOffScreen", pictureFile(withWindow({400, 0, 3, 1})), PictureOutcome::BadWindow},
        OutcomeCase{"marker11", pictureFile(withMarker(11)), PictureOutcome::BadMarker},
        OutcomeCase{"empty", {}, PictureOutcome::TooShort},
        OutcomeCase{"headerOnly",
                    [] {
                        auto f = pictureFile({});
                        f.resize(128);
                        return f;
                    }(),
                    PictureOutcome::TooShort},
        OutcomeCase{"noRoomForThePalette",
                    [] {
                        auto f = pictureFile({});
                        // 256 entries of three components take 768 bytes, more than the whole of
                        // this file.
                        f.resize(600);
                        return f;
                    }(),
                    PictureOutcome::TooShort}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DecodePicture, SurvivesAnyBytes) {
    // A fixed seed gives the same bytes on each run, so a failing round can be repeated.
    std::mt19937 random(1996);
    for (int round = 0; round < 300; ++round) {
        PictureLayout layout;
        // Edges run to 329 and 209, a little past the screen, so rounds can be accepted or
        // refused. Braces evaluate these calls from left to right, which keeps the sequence fixed.
        layout.window = {int(random() % 330), int(random() % 210), int(random() % 330), int(random() % 210)};
        layout.pixelData.resize(random() % 3000);
        for (auto& byte : layout.pixelData) byte = static_cast<std::uint8_t>(random());
        auto file = pictureFile(layout);
        // Every third round cuts the file at a random length. The + 1 lets the full length occur
        // and keeps the divisor above zero.
        if (round % 3 == 0) file.resize(random() % (file.size() + 1));
        const DecodedPicture picture = decodePicture(file);
        // A refusal is a fine result here; a picture that is shown must have a full screen of
        // pixels, whatever its window.
        if (picture.outcome == PictureOutcome::Shown) {
            ASSERT_EQ(picture.pixels.size(), std::size_t{pictureScreenWidth * pictureScreenHeight});
        }
    }
}

}  // namespace
}  // namespace brixfall
