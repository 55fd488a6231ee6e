/*
 * Runs the main menu on scripted keys, then checks both the NextScreen it returns and the text
 * cells it leaves behind. A test queues keys with play, lets testing::runToEnd carry the screen to
 * its result and only then reads the cells, so the order of these steps matters. Keys that one run
 * does not use stay queued for the next, which lets one script drive two visits or two different
 * screens.
 */
#include "screen_test.h"

#include "console/keyboard.h"
#include "screens/hall_of_fame_screen.h"
#include "screens/main_menu.h"

namespace brixfall {
namespace {

using console::keyDown;
using console::keyLeft;
using console::keyRight;
using console::keyUp;
using testing::ScreenTest;

const std::string enter = "\r";
const std::string escape = "\x1b";
// The characters are listed one by one because the first is NUL: built from a plain literal, the
// string would end there and be empty.
const std::string functionKey1{'\0', ';'};

constexpr std::array<std::string_view, 4> items{
    "         New Game         ",
    "       Hall Of Fame       ",
    "           Info           ",
    "           Quit           ",
};

class MainMenuScreen : public ScreenTest {
protected:
    // Returns the number of the lit item, 1 to 4, or 0 if none is lit. It also fails the test when
    // a row has lost its label or has colours other than 15 on 1 or 7 on 0.
    static int highlightedItem() {
        int found = 0;
        for (int item = 1; item <= 4; ++item) {
            const int row = 10 + item;
            EXPECT_EQ(textAt(row, 28, 26), items[static_cast<std::size_t>(item - 1)]);
            if (coloured(row, 28, 26, 15, 1)) {
                EXPECT_EQ(found, 0) << "two items highlighted";
                found = item;
            } else {
                EXPECT_TRUE(coloured(row, 28, 26, 7, 0));
            }
        }
        return found;
    }
};

struct MenuCase {
    const char* name;
    std::vector<std::string> keys;
    std::size_t screen;  // index in NextScreen
    int highlighted;     // the item lit when the last key came
};

class MainMenuKeys : public MainMenuScreen, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MainMenuKeys, ChoosesTheItemAndWrapsAround) {
    const MenuCase& c = GetParam();
    play(c.keys);
    const NextScreen next = testing::runToEnd(mainMenu);
    EXPECT_EQ(next.index(), c.screen);
    EXPECT_EQ(highlightedItem(), c.highlighted);
}

// Positions in the NextScreen variant, so moving its alternatives means changing these numbers
// too.
constexpr std::size_t newGame = 1, hallOfFameScreen = 4, infoBox = 5, quit = 6;

// The menu opens on item 1: three Downs reach 4 and a fourth returns to 1, while a single Up goes
// straight to 4. Escape returns quit without moving the bar, so escapeFromInfoQuits expects item 3
// still lit.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainMenuKeys,
    ::testing::Values(MenuCase{"enterStartsNewGame", {enter}, newGame, 1},
                      MenuCase{"downOnce", {keyDown, enter}, hallOfFameScreen, 2},
                      MenuCase{"downTwice", {keyDown, keyDown, enter}, infoBox, 3},
                      MenuCase{"downThrice", {keyDown, keyDown, keyDown, enter}, quit, 4},
                      MenuCase{"upFromNewGameIsQuit", {keyUp, enter}, quit, 4},
                      MenuCase{"downFromQuitIsNewGame", {keyUp, keyDown, enter}, newGame, 1},
                      MenuCase{"fourDownsComeRound", {keyDown, keyDown, keyDown, keyDown, enter}, newGame, 1},
                      MenuCase{"upAndDownCancel", {keyDown, keyDown, keyUp, enter}, hallOfFameScreen, 2},
                      MenuCase{"escapeQuitsAtOnce", {escape}, quit, 1},
                      MenuCase{"escapeFromInfoQuits", {keyDown, keyDown, escape}, quit, 3},
                      MenuCase{"otherKeysChangeNothing",
                               {keyLeft, keyRight, "a", "H", "P", "7", " ", functionKey1, "\b", enter},
                               newGame,
                               1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(MainMenuScreen, DrawsTheBoxOverTheBanner) {
    play({enter});
    testing::runToEnd(mainMenu);
    const std::vector<std::string> box{"╔════════════════════════════╗", "║      -  MAIN  MENU  -      ║",
                                       "║                            ║", "║                            ║",
                                       "║                            ║", "║                            ║",
                                       "║                            ║", "║                            ║",
                                       "║                            ║", "╚════════════════════════════╝"};
    for (int i = 0; i < 10; ++i) {
        const int row = 7 + i;
        // One of these rows is lit, so comparing the whole width with 7 on 0 would fail.
        if (row >= 11 && row <= 14) {
            // The item rows keep the frame on both sides.
            EXPECT_EQ(textAt(row, 26, 2), console::cp437("║ "));
            EXPECT_EQ(textAt(row, 54, 2), console::cp437(" ║"));
            EXPECT_TRUE(coloured(row, 26, 2, 7, 0));
            continue;
        }
        EXPECT_EQ(textAt(row, 26, 30), console::cp437(box[static_cast<std::size_t>(i)])) << row;
        EXPECT_TRUE(coloured(row, 26, 30, 7, 0));
    }
    // The banner shows around it.
    EXPECT_EQ(textAt(1, 15, 10), "Brixfall v");
    // Cells just outside the box, which spans rows 7 to 16 and columns 26 to 55; a box one cell
    // too large would overwrite 177 on that side.
    EXPECT_EQ(cell(6, 26).character, 177);
    EXPECT_EQ(cell(17, 26).character, 177);
    EXPECT_EQ(cell(10, 25).character, 177);
    EXPECT_EQ(cell(10, 56).character, 177);
}

TEST_F(MainMenuScreen, EveryVisitStartsOnNewGameWithTheBannerBack) {
    // The first visit uses two Downs and one Enter. The second gets only the last Enter, which
    // would choose Info again if the menu remembered its position.
    play({keyDown, keyDown, enter, enter});
    EXPECT_TRUE(std::holds_alternative<InfoScreen>(testing::runToEnd(mainMenu)));
    // Row 9, column 30 is a blank spot inside the box, so the second visit has to wipe this text.
    console::locate(9, 30);
    console::printText("left over");
    EXPECT_TRUE(std::holds_alternative<NewGameOptions>(testing::runToEnd(mainMenu)));
    EXPECT_EQ(highlightedItem(), 1);
    EXPECT_EQ(cell(9, 30).character, ' ');
}

TEST_F(MainMenuScreen, AfterAGraphicsModeTheBannerIsDrawnInFull) {
    play({enter, enter});
    testing::runToEnd(mainMenu);
    // The first visit has drawn the banner already; the mode change and forgetBanner make the
    // second start without it, and it must return to text mode by itself.
    console::setMode(console::Mode::ColourGraphics);
    forgetBanner();
    testing::runToEnd(mainMenu);
    EXPECT_EQ(console::currentMode(), console::Mode::TextMode);
    EXPECT_TRUE(bannerDrawn);
    EXPECT_EQ(cell(25, 80).character, 177);
    EXPECT_EQ(cell(25, 80, 1).character, 177);
    EXPECT_EQ(textAt(1, 15, 10, 1), "Brixfall v");
}

TEST_F(MainMenuScreen, HallOfFameWaitsForAnyKeyThenMainMenu) {
    hallOfFame[0] = {"Ada                 ", "Classic ", 900};
    for (const auto& key : {std::string("x"), keyLeft}) {
        // The menu takes Down and Enter; the third key stays queued for the table.
        play({keyDown, enter, key});
        EXPECT_TRUE(std::holds_alternative<ShowHallOfFame>(testing::runToEnd(mainMenu)));
        EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(viewHallOfFame)));
        EXPECT_EQ(textAt(10, 19, 3), "Ada");  // drawn over the menu
        EXPECT_TRUE(console::pollKey().empty()) << "the key that ends the table is taken";
    }
}

}  // namespace
}  // namespace brixfall
