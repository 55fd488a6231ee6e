/*
 * Checks the info box and the picture behind its M key, including damaged, missing and oversized
 * picture files. One key script serves two calls: mainMenu uses up the keys that choose the info
 * entry, and infoScreen then reads the rest. Picture files are written as BRIXFALL.DAT into a
 * scratch working folder, where the screen finds them by their bare name. To look at the picture,
 * a test closes the window while the screen waits for a key and catches the ProgramEnd that
 * follows. bannerDrawn links the screens: showing a picture clears it, and the next main menu must
 * then draw the banner again.
 */
#include "screen_test.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "console/keyboard.h"
#include "picture_file.h"
#include "screens/info.h"
#include "screens/main_menu.h"
#include "screens/picture.h"

namespace brixfall {
namespace {

using testing::drawnAt;
using testing::pictureFile;
using testing::PictureLayout;
using testing::ScreenTest;
using testing::withMarker;
using testing::withVersion;
using testing::withWindow;

const std::string enter = "\r";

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

// Runs the real main menu first, because the info box is drawn over what that menu leaves on the
// screen.
class InfoScreenTest : public ScreenTest {
protected:
    // The info box opens from the main menu, over its box.
    void openFromMenu(std::vector<std::string> infoKeys, bool thenClose = false) {
        // Two steps down and Enter choose the info entry. infoKeys stay queued behind them, so the
        // caller must run infoScreen next without calling play, which would replace the script.
        std::vector<std::string> keys{console::keyDown, console::keyDown, enter};
        keys.insert(keys.end(), infoKeys.begin(), infoKeys.end());
        play(keys, thenClose);
        ASSERT_TRUE(std::holds_alternative<InfoScreen>(testing::runToEnd(mainMenu)));
    }
    // Gives each test a working folder of its own, so a picture file from one test can't be found
    // by another.
    testing::ScratchFolder folder;
};

TEST_F(InfoScreenTest, DrawsTheBoxOverTheMainMenu) {
    openFromMenu({"x"});
    EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(infoScreen)));
    // 19 rows of 44 columns, from row 5 and column 19; infoBox[i] belongs to row 5 + i.
    for (int i = 0; i < 19; ++i) {
        const int row = 5 + i;
        const std::string expected = console::cp437(infoBox[static_cast<std::size_t>(i)]);
        ASSERT_EQ(expected.size(), 44u) << row;
        EXPECT_EQ(textAt(row, 19, 44), expected) << row;
        // Frames light grey, the dedication and the keys bright white, all on black.
        const bool inner = row >= 9 && row <= 20 && row != 12;
        // In row 11 the white part is 17 columns, 20 to 36, and ends with the heart; the hint
        // about the M key after it is grey. The remainder, 43 - 17 = 26 columns, reaches the frame
        // in column 62.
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
    // The shade directly above and below the box shows that the banner's background was left
    // standing.
    EXPECT_EQ(cell(4, 19).character, 177);
    EXPECT_EQ(cell(24, 19).character, 177);
}

struct InfoKeyCase {
    const char* name;
    std::string key;
    bool picture;
};

class InfoKeys : public InfoScreenTest, public ::testing::WithParamInterface<InfoKeyCase> {};

// The picture file is valid in every case, so only the key decides whether it appears.
TEST_P(InfoKeys, OnlyMOrMShowsThePicture) {
    testing::writeFile("BRIXFALL.DAT", pictureFile({}));
    std::vector<std::string> keys{GetParam().key};
    // The picture waits for a key of its own; without this one the script would run out and
    // runToEnd would report a failure.
    if (GetParam().picture) keys.push_back(" ");  // ends the picture
    openFromMenu(keys);
    EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(infoScreen)));
    EXPECT_EQ(console::currentMode(), console::Mode::TextMode);
    // Without a picture the banner of the main menu still stands, so the flag stays set.
    EXPECT_EQ(bannerDrawn, !GetParam().picture);
    // The picture comes back through a cleared text screen; otherwise the box stays.
    EXPECT_EQ(textAt(22, 33, 15) == "<Press any key>", !GetParam().picture);
    // An empty queue shows that the screen took exactly the scripted keys: one for the box and,
    // after M, one for the picture.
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

// Stops the program with the picture still on the screen, since a normal return goes back to a
// cleared text screen.
class PictureOnScreen : public InfoScreenTest {
protected:
    // Opens the picture and stops the run while it waits for its key.
    void showAndStop() {
        openFromMenu({"m"}, /*thenClose=*/true);
        // The close event comes after "m", so the exception is thrown from the wait and the pixels
        // stay readable. The same holds for a damaged file, as the screen waits for a key then
        // too.
        EXPECT_THROW(infoScreen(), console::ProgramEnd);
        ASSERT_EQ(console::currentMode(), console::Mode::PictureGraphics);
        EXPECT_FALSE(bannerDrawn);
    }
    // Looks at the whole screen, so countPixels(0) equal to its area means that nothing at all was
    // drawn.
    static int countPixels(int colour) {
        const auto& pixels = console::screenMemory().pixels;
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
};

TEST_F(PictureOnScreen, MatchesTheDecoderAcrossManyBlocks) {
    // 2000 pixels of single-byte codes and a few runs: several 512-byte blocks.
    PictureLayout layout;
    // 100 by 20 pixels, which the coded data must fill exactly: 1900 single pixels and 4 runs of
    // 25 make 2000.
    layout.window = {10, 20, 109, 39};
    layout.pixelData.clear();
    // Values run from 20 to 169 and stay below 0xC0, from where a byte would be read as a run
    // length.
    for (int i = 0; i < 1900; ++i) layout.pixelData.push_back(static_cast<std::uint8_t>(20 + i % 150));
    // 0xD9 is 0xC0 + 25, a run of 25 pixels in the colour given by the next byte.
    for (int i = 0; i < 4; ++i)
        layout.pixelData.insert(layout.pixelData.end(), {0xD9, static_cast<std::uint8_t>(i)});
    const auto file = pictureFile(layout);
    testing::writeFile("BRIXFALL.DAT", file);
    // decodePicture works on the complete file in memory and gives the expected pixels for what
    // the screen draws from disk.
    const DecodedPicture expected = decodePicture(file);
    ASSERT_EQ(expected.outcome, PictureOutcome::Shown);

    showAndStop();
    for (int y = 0; y < pictureScreenHeight; ++y)
        for (int x = 0; x < pictureScreenWidth; ++x) {
            const int drawn = drawnAt(expected, x, y);
            // -1 marks a pixel the decoder left alone; the wait text may be there, so it is not
            // compared.
            if (drawn >= 0) {
                ASSERT_EQ(console::pixelAt(x, y), drawn) << x << "," << y;
            }
        }
    // The window's first pixel has colour 20 and lands at x 76, although the window starts at x
    // 10; the neighbours to the left and above stay 0.
    EXPECT_EQ(console::pixelAt(76, 20), 20);
    EXPECT_EQ(console::pixelAt(75, 20), 0);
    EXPECT_EQ(console::pixelAt(76, 19), 0);
}

TEST_F(PictureOnScreen, SetsThePaletteAndLeavesPleaseWaitWhereNothingCovers) {
    testing::writeFile("BRIXFALL.DAT", pictureFile({}));
    showAndStop();
    // A copy, since the loop below writes to the registers it is compared with.
    const auto palette = console::screenMemory().palette;
    // Setting the registers again to the expected six-bit values changes nothing.
    const DecodedPicture expected = decodePicture(pictureFile({}));
    for (int r : {0, 14, 100, 255}) {
        const auto& entry = expected.palette[static_cast<std::size_t>(r)];
        // Going through setPaletteRegister spares the test from knowing how the screen memory
        // stores a colour.
        console::setPaletteRegister(r, entry.red, entry.green, entry.blue);
        EXPECT_EQ(console::screenMemory().palette[static_cast<std::size_t>(r)],
                  palette[static_cast<std::size_t>(r)])
            << r;
    }
    // "Please Wait..." on row 13 from column 13 of the 40-column grid, colour 14.
    int lit = 0;
    // Cells are 8 by 8 pixels, so row 13 and column 13 both start at (13 - 1) * 8 = 96, and the
    // text is 14 characters long.
    for (int y = 96; y < 104; ++y)
        for (int x = 96; x < 96 + 14 * 8; ++x) lit += console::pixelAt(x, y) == 14;
    EXPECT_GT(lit, 20);
    // The picture's own pixels have colours 1 to 8, so colour 14 may occur nowhere but in the
    // text.
    EXPECT_EQ(countPixels(14), lit);
}

// A file replaced after start-up by one far larger than any picture: the
// screen does not read it into memory, and shows nothing, as for a damaged one.
TEST_F(PictureOnScreen, AFileFarTooLargeIsNotRead) {
    const std::vector<std::uint8_t> small = pictureFile({});
    // The marker byte and the palette, which close a picture file.
    const std::size_t tail = 1 + picturePaletteSize;
    std::vector<std::uint8_t> head(small.begin(), small.end() - static_cast<std::ptrdiff_t>(tail));
    testing::writeFile("BRIXFALL.DAT", head);
    // Growing the file fills the gap with zero bytes. With the tail appended, header, marker and
    // palette are all where a valid picture has them, so size is the only thing wrong.
    std::filesystem::resize_file("BRIXFALL.DAT", 17u * 1024 * 1024 - tail);
    // The temporary stream is closed at the end of the statement, so the size check below sees all
    // bytes.
    std::ofstream("BRIXFALL.DAT", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(small.data() + small.size() - tail),
               static_cast<std::streamsize>(tail));
    ASSERT_EQ(std::filesystem::file_size("BRIXFALL.DAT"), 17u * 1024 * 1024);
    showAndStop();
    EXPECT_EQ(countPixels(0), pictureScreenWidth * pictureScreenHeight);
}

struct DamagedCase {
    const char* name;
    std::optional<std::vector<std::uint8_t>> file;  // nullopt: no file at all
};

// Inherits the way of stopping at the picture; the test adds a second run that goes on to the main
// menu.
class DamagedPicture : public PictureOnScreen, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedPicture, ShowsNothingAndComesBackAfterAKey) {
    // Without a file nothing is written, and the scratch folder is empty.
    if (GetParam().file) testing::writeFile("BRIXFALL.DAT", *GetParam().file);
    showAndStop();
    EXPECT_EQ(countPixels(0), pictureScreenWidth * pictureScreenHeight)
        << "nothing drawn, not even the wait text";

    // Starts again from the picture mode the first run ended in, so the main menu has to bring
    // back text mode by itself. "M" opens the picture and "x" ends it.
    openFromMenu({"M", "x"});
    EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(infoScreen)));
    EXPECT_EQ(console::currentMode(), console::Mode::TextMode);
    EXPECT_FALSE(bannerDrawn);
    EXPECT_TRUE(console::pollKey().empty());
}

// The first three differ from a valid file in a single field, so each reaches its own check. 100
// bytes can't even hold the 768 bytes of the palette.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedPicture,
                         ::testing::Values(DamagedCase{"badVersion", pictureFile(withVersion(3))},
                                           DamagedCase{"badWindow", pictureFile(withWindow({0, 0, 3, 250}))},
                                           DamagedCase{"badMarker", pictureFile(withMarker(0))},
                                           DamagedCase{"tooShort", std::vector<std::uint8_t>(100, 0xAB)},
                                           DamagedCase{"missing", std::nullopt}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(InfoScreenTest, AfterThePictureTheMainMenuDrawsTheBannerInFull) {
    testing::writeFile("BRIXFALL.DAT", pictureFile({}));
    // infoScreen takes "M" and "x"; Enter is left over for the main menu, where it picks the first
    // entry and returns NewGameOptions.
    openFromMenu({"M", "x", enter});
    testing::runToEnd(infoScreen);
    // The rest proves a redraw only if the flag is clear at this point.
    ASSERT_FALSE(bannerDrawn);
    EXPECT_TRUE(std::holds_alternative<NewGameOptions>(testing::runToEnd(mainMenu)));
    EXPECT_TRUE(bannerDrawn);
    EXPECT_EQ(textAt(1, 15, 10), "Brixfall v");
    // Page 1 is checked as well, because a full drawing also renews the saved copy that later
    // calls restore from.
    EXPECT_EQ(textAt(1, 15, 10, 1), "Brixfall v");
    EXPECT_EQ(cell(25, 1).character, 177);
    EXPECT_EQ(cell(25, 1, 1).character, 177);
}

}  // namespace
}  // namespace brixfall
