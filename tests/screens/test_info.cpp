#include "screen_test.h"

#include <algorithm>
#include <optional>
#include <random>
#include <tuple>

#include "console/keyboard.h"
#include "picture_file.h"
#include "screens/info.h"
#include "screens/main_menu.h"
#include "screens/picture.h"

namespace brixfall {
namespace {

using testing::pictureFile;
using testing::PictureLayout;
using testing::ScreenTest;

const std::string enter = "\r";

// Where the decoded screen has drawn (x, y), or -1.
int drawnAt(const DecodedPicture& picture, int x, int y) {
    return picture.pixels.at(static_cast<std::size_t>(y * pictureScreenWidth + x));
}

int drawnCount(const DecodedPicture& picture) {
    return static_cast<int>(
        std::count_if(picture.pixels.begin(), picture.pixels.end(), [](auto p) { return p >= 0; }));
}

// ---- the decoder -----------------------------------------------------------

TEST(DecodePicture, PlacesThePicture66PixelsRightOfItsWindow) {
    PictureLayout layout;
    layout.window = {0, 0, 3, 1};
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
    EXPECT_EQ(drawnCount(picture), static_cast<int>(c.drawn.size()));
}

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
    layout.window = {0, 0, 319, 199};
    layout.pixelData = {1, 2, 3};
    const DecodedPicture picture = decodePicture(pictureFile(layout));
    ASSERT_EQ(picture.outcome, PictureOutcome::Shown);
    EXPECT_EQ(drawnAt(picture, 66, 0), 1);
    EXPECT_EQ(drawnAt(picture, 68, 0), 3);
    EXPECT_EQ(drawnAt(picture, 69, 0), paletteMarker);
}

struct OutcomeCase {
    const char* name;
    std::vector<std::uint8_t> file;
    PictureOutcome outcome;
};

PictureLayout withWindow(PictureWindow window) {
    PictureLayout layout;
    layout.window = window;
    return layout;
}

PictureLayout withVersion(int version) {
    PictureLayout layout;
    layout.version = version;
    return layout;
}

PictureLayout withMarker(std::uint8_t marker) {
    PictureLayout layout;
    layout.marker = marker;
    return layout;
}

class DecodeOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(DecodeOutcome, RefusesDamagedFilesWithoutDrawing) {
    const DecodedPicture picture = decodePicture(GetParam().file);
    EXPECT_EQ(picture.outcome, GetParam().outcome);
    EXPECT_TRUE(picture.pixels.empty());
}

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
                        f.resize(600);
                        return f;
                    }(),
                    PictureOutcome::TooShort}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DecodePicture, SurvivesAnyBytes) {
    std::mt19937 random(1996);
    for (int round = 0; round < 300; ++round) {
        PictureLayout layout;
        layout.window = {int(random() % 330), int(random() % 210), int(random() % 330), int(random() % 210)};
        layout.pixelData.resize(random() % 3000);
        for (auto& byte : layout.pixelData) byte = static_cast<std::uint8_t>(random());
        auto file = pictureFile(layout);
        if (round % 3 == 0) file.resize(random() % (file.size() + 1));
        const DecodedPicture picture = decodePicture(file);
        if (picture.outcome == PictureOutcome::Shown) {
            ASSERT_EQ(picture.pixels.size(), std::size_t{pictureScreenWidth * pictureScreenHeight});
        }
    }
}

// ---- the info box and the picture on screen -----------------------------------

const std::vector<std::string> infoBox{
    "╔══════════════════════════════════════════╗", "║                -  INFO  -                ║",
    "║                                          ║", "║                                          ║",
    "║ With love, I wrote and dedicate          ║", "║ this game  for the sweetest  girl in the ║",
    "║ world.. Zorvia ♥ (Press 'M' to see her!) ║", "║                                          ║",
    "║ Steering:                                ║", "║ Right: Move the falling blocks right     ║",
    "║ Left : Move the falling blocks left      ║", "║ Up   : Rotate                            ║",
    "║ Down : Accelerate by one cell            ║", "║ Space: Drop block (Button1 for Joystick) ║",
    "║ P    : Pause                             ║", "║ S    : Switch sound on/off               ║",
    "║                                          ║", "║             <Press any key>              ║",
    "╚══════════════════════════════════════════╝",
};

class InfoScreenTest : public ScreenTest {
protected:
    // The info box opens from the main menu, over its box.
    void openFromMenu(std::vector<std::string> infoKeys, bool thenClose = false) {
        std::vector<std::string> keys{console::keyDown, console::keyDown, enter};
        keys.insert(keys.end(), infoKeys.begin(), infoKeys.end());
        play(keys, thenClose);
        ASSERT_TRUE(std::holds_alternative<InfoScreen>(testing::runToEnd(mainMenu)));
    }
    testing::ScratchFolder folder;
};

TEST_F(InfoScreenTest, DrawsTheBoxOverTheMainMenu) {
    openFromMenu({"x"});
    EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(infoScreen)));
    for (int i = 0; i < 19; ++i) {
        const int row = 5 + i;
        const std::string expected = console::cp437(infoBox[static_cast<std::size_t>(i)]);
        ASSERT_EQ(expected.size(), 44u) << row;
        EXPECT_EQ(textAt(row, 19, 44), expected) << row;
        // Frames light grey, the dedication and the keys bright white, all on black.
        const bool inner = row >= 9 && row <= 20 && row != 12;
        const int innerLength = row == 10 ? 41 : row == 11 ? 17 : 42;
        EXPECT_TRUE(coloured(row, 19, 1, 7, 0)) << row;
        if (inner) {
            EXPECT_TRUE(coloured(row, 20, innerLength, 15, 0)) << row;
            EXPECT_TRUE(coloured(row, 20 + innerLength, 43 - innerLength, 7, 0)) << row;
        } else {
            EXPECT_TRUE(coloured(row, 19, 44, 7, 0)) << row;
        }
    }
    EXPECT_EQ(cell(11, 36).character, 3);  // the heart
    EXPECT_EQ(cell(4, 19).character, 177);
    EXPECT_EQ(cell(24, 19).character, 177);
}

struct InfoKeyCase {
    const char* name;
    std::string key;
    bool picture;
};

class InfoKeys : public InfoScreenTest, public ::testing::WithParamInterface<InfoKeyCase> {};

TEST_P(InfoKeys, OnlyMOrMShowsThePicture) {
    testing::writeFile("BRIXFALL.DAT", pictureFile({}));
    std::vector<std::string> keys{GetParam().key};
    if (GetParam().picture) keys.push_back(" ");  // ends the picture
    openFromMenu(keys);
    EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(infoScreen)));
    EXPECT_EQ(console::currentMode(), console::Mode::TextMode);
    EXPECT_EQ(bannerDrawn, !GetParam().picture);
    // The picture comes back through a cleared text screen; otherwise the box stays.
    EXPECT_EQ(textAt(22, 33, 15) == "<Press any key>", !GetParam().picture);
    EXPECT_TRUE(console::pollKey().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoKeys,
                         ::testing::Values(InfoKeyCase{"upperM", "M", true}, InfoKeyCase{"lowerM", "m", true},
                                           InfoKeyCase{"otherLetter", "n", false},
                                           InfoKeyCase{"enter", enter, false},
                                           InfoKeyCase{"escape", "\x1b", false},
                                           // The Right arrow ends in "M" too, yet is no "M".
                                           InfoKeyCase{"rightArrow", console::keyRight, false}),
                         [](const auto& test) { return std::string(test.param.name); });

class PictureOnScreen : public InfoScreenTest {
protected:
    // Opens the picture and stops the run while it waits for its key.
    void showAndStop() {
        openFromMenu({"m"}, /*thenClose=*/true);
        EXPECT_THROW(infoScreen(), console::ProgramEnd);
        ASSERT_EQ(console::currentMode(), console::Mode::PictureGraphics);
        EXPECT_FALSE(bannerDrawn);
    }
    static int countPixels(int colour) {
        const auto& pixels = console::screenMemory().pixels;
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
};

TEST_F(PictureOnScreen, MatchesTheDecoderAcrossManyBlocks) {
    // 2000 pixels of single-byte codes and a few runs: several 512-byte blocks.
    PictureLayout layout;
    layout.window = {10, 20, 109, 39};
    layout.pixelData.clear();
    for (int i = 0; i < 1900; ++i) layout.pixelData.push_back(static_cast<std::uint8_t>(20 + i % 150));
    for (int i = 0; i < 4; ++i)
        layout.pixelData.insert(layout.pixelData.end(), {0xD9, static_cast<std::uint8_t>(i)});
    const auto file = pictureFile(layout);
    testing::writeFile("BRIXFALL.DAT", file);
    const DecodedPicture expected = decodePicture(file);
    ASSERT_EQ(expected.outcome, PictureOutcome::Shown);

    showAndStop();
    for (int y = 0; y < pictureScreenHeight; ++y)
        for (int x = 0; x < pictureScreenWidth; ++x) {
            const int drawn = drawnAt(expected, x, y);
            if (drawn >= 0) {
                ASSERT_EQ(console::pixelAt(x, y), drawn) << x << "," << y;
            }
        }
    EXPECT_EQ(console::pixelAt(76, 20), 20);
    EXPECT_EQ(console::pixelAt(75, 20), 0);
    EXPECT_EQ(console::pixelAt(76, 19), 0);
}

TEST_F(PictureOnScreen, SetsThePaletteAndLeavesPleaseWaitWhereNothingCovers) {
    testing::writeFile("BRIXFALL.DAT", pictureFile({}));
    showAndStop();
    const auto palette = console::screenMemory().palette;
    // Setting the registers again to the expected six-bit values changes nothing.
    const DecodedPicture expected = decodePicture(pictureFile({}));
    for (int r : {0, 14, 100, 255}) {
        const auto& entry = expected.palette[static_cast<std::size_t>(r)];
        console::setPaletteRegister(r, entry.red, entry.green, entry.blue);
        EXPECT_EQ(console::screenMemory().palette[static_cast<std::size_t>(r)],
                  palette[static_cast<std::size_t>(r)])
            << r;
    }
    // "Please Wait..." on row 13 from column 13 of the 40-column grid, colour 14.
    int lit = 0;
    for (int y = 96; y < 104; ++y)
        for (int x = 96; x < 96 + 14 * 8; ++x) lit += console::pixelAt(x, y) == 14;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(countPixels(14), lit);
}

struct DamagedCase {
    const char* name;
    std::optional<std::vector<std::uint8_t>> file;  // nullopt: no file at all
};

class DamagedPicture : public PictureOnScreen, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedPicture, ShowsNothingAndComesBackAfterAKey) {
    if (GetParam().file) testing::writeFile("BRIXFALL.DAT", *GetParam().file);
    showAndStop();
    EXPECT_EQ(countPixels(0), pictureScreenWidth * pictureScreenHeight)
        << "nothing drawn, not even the wait text";

    openFromMenu({"M", "x"});
    EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(infoScreen)));
    EXPECT_EQ(console::currentMode(), console::Mode::TextMode);
    EXPECT_FALSE(bannerDrawn);
    EXPECT_TRUE(console::pollKey().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPicture,
                         ::testing::Values(DamagedCase{"badVersion", pictureFile(withVersion(3))},
                                           DamagedCase{"badWindow", pictureFile(withWindow({0, 0, 3, 250}))},
                                           DamagedCase{"badMarker", pictureFile(withMarker(0))},
                                           DamagedCase{"tooShort", std::vector<std::uint8_t>(100, 0xAB)},
                                           DamagedCase{"missing", std::nullopt}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(InfoScreenTest, AfterThePictureTheMainMenuDrawsTheBannerInFull) {
    testing::writeFile("BRIXFALL.DAT", pictureFile({}));
    openFromMenu({"M", "x", enter});
    testing::runToEnd(infoScreen);
    ASSERT_FALSE(bannerDrawn);
    EXPECT_TRUE(std::holds_alternative<NewGameOptions>(testing::runToEnd(mainMenu)));
    EXPECT_TRUE(bannerDrawn);
    EXPECT_EQ(textAt(1, 15, 10), "Brixfall v");
    EXPECT_EQ(textAt(1, 15, 10, 1), "Brixfall v");
    EXPECT_EQ(cell(25, 1).character, 177);
    EXPECT_EQ(cell(25, 1, 1).character, 177);
}

}  // namespace
}  // namespace brixfall
