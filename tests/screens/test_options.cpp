/*
 * Checks the new-game options box: what it draws, how keys move the bar and step the values, and
 * what it leaves in the globals gameSettings, currentSpeed and settingsChanged. The fixture opens
 * the text screen; a test then sets the globals it needs, queues keys with play, runs
 * newGameOptions through testing::runToEnd and reads the cells and globals. Escape leads to
 * MainMenu and Enter on Start Game to PlayGame, so a script has to end in one of the two. Option n
 * is drawn on row 9 + n and Start Game on row 18, which the helpers and cases rely on.
 */
#include "screen_test.h"

#include "console/keyboard.h"
#include "screens/options.h"

namespace brixfall {
namespace {

using console::keyDown;
using console::keyUp;
using testing::ScreenTest;

const std::string enter = "\r";
const std::string escape = "\x1b";

// Frame and label take columns 26 to 39, the field 40 to 53 and the right frame 54 and 55.
constexpr int fieldColumn = 40;

class OptionsBox : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // These tests enter newGameOptions directly, without a screen before it that has opened
        // the text screen.
        openTextScreen();
    }
    // Returns 10 to 16 for options 1 to 7, 18 for Start Game, or 0 if nothing is lit. A field must
    // be in one of the two colour pairs over its 14 columns, so a half-lit field fails too.
    static int highlightedRow() {
        int found = 0;
        for (int row = 10; row <= 18; ++row) {
            // Row 17 is the blank line above Start Game and has no field.
            if (row == 17) continue;
            if (coloured(row, fieldColumn, 14, 15, 1)) {
                EXPECT_EQ(found, 0) << "two fields highlighted";
                found = row;
            } else {
                EXPECT_TRUE(coloured(row, fieldColumn, 14, 7, 0)) << row;
            }
        }
        return found;
    }
    // Down from "Start Game" reaches option 1, and so on.
    static std::vector<std::string> toOption(int option) {
        // The box opens on Start Game, and the first Down wraps to option 1, so the number of
        // Downs equals the option number: 3 gives speed.
        return std::vector<std::string>(static_cast<std::size_t>(option), keyDown);
    }
};

TEST_F(OptionsBox, DrawsFrameLabelsAndOpensOnStartGame) {
    play({escape});
    EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(newGameOptions)));
    const std::vector<std::string> rows{"╔════════════════════════════╗",
                                        "║       -  NEW GAME  -       ║",
                                        "║                            ║",
                                        "║ Game mode.: ",
                                        "║ Rotate....: ",
                                        "║ Speed.....: ",
                                        "║ Level.....: ",
                                        "║ Sound.....: ",
                                        "║ Control...: ",
                                        "║ Display...: ",
                                        "║                            ║",
                                        "║             ",
                                        "╚════════════════════════════╝"};
    for (int i = 0; i < 13; ++i) {
        const int row = 7 + i;
        // Converted to one byte per cell, the text's length is also the width to check: 30 for a
        // full row, 14 for a label row that stops where its field begins.
        const std::string expected = console::cp437(rows[static_cast<std::size_t>(i)]);
        EXPECT_EQ(textAt(row, 26, static_cast<int>(expected.size())), expected) << row;
        EXPECT_TRUE(coloured(row, 26, static_cast<int>(expected.size()), 7, 0));
    }
    for (int row = 10; row <= 18; ++row) {
        if (row == 17) continue;
        EXPECT_EQ(textAt(row, 54, 2), " " + console::cp437("║")) << row;
    }
    EXPECT_EQ(textAt(18, fieldColumn, 14), " Start Game   ");
    EXPECT_EQ(highlightedRow(), 18);
}

struct FieldCase {
    const char* name;
    int GameSettings::*field;
    int value;
    int row;
    std::string shown;  // 14 characters
};

class OptionsField : public OptionsBox, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(OptionsField, ShowsTheValueLabelIn14Columns) {
    const FieldCase& c = GetParam();
    // Guards the table itself: a label typed with the wrong number of blanks stops here, not as a
    // puzzling mismatch on screen.
    ASSERT_EQ(c.shown.size(), 14u);
    gameSettings.*c.field = c.value;
    play({escape});
    testing::runToEnd(newGameOptions);
    EXPECT_EQ(textAt(c.row, fieldColumn, 14), c.shown);
}

// The padding is part of the check: speed 9 needs 12 blanks after it and 10 only 11, so that a
// shorter value wipes what a longer one left.
INSTANTIATE_TEST_SUITE_P(
    Labels, OptionsField,
    ::testing::Values(FieldCase{"classic", &GameSettings::gameMode, 0, 10, " Classic      "},
                      FieldCase{"hard", &GameSettings::gameMode, 1, 10, " Hard         "},
                      FieldCase{"bastard", &GameSettings::gameMode, 2, 10, " Bastard!     "},
                      FieldCase{"counterClockwise", &GameSettings::rotate, 0, 11, " C-Clockwise  "},
                      FieldCase{"clockwise", &GameSettings::rotate, 1, 11, " Clockwise    "},
                      FieldCase{"speed1", &GameSettings::speed, 1, 12, " 1            "},
                      FieldCase{"speed9", &GameSettings::speed, 9, 12, " 9            "},
                      FieldCase{"speed10", &GameSettings::speed, 10, 12, " 10           "},
                      FieldCase{"level0", &GameSettings::level, 0, 13, " 0            "},
                      FieldCase{"level15", &GameSettings::level, 15, 13, " 15           "},
                      FieldCase{"soundOff", &GameSettings::sound, 0, 14, " Off          "},
                      FieldCase{"soundOn", &GameSettings::sound, 1, 14, " On           "},
                      FieldCase{"keyboard", &GameSettings::control, 0, 15, " Keyboard     "},
                      FieldCase{"joystick", &GameSettings::control, 1, 15, " Joystick     "},
                      FieldCase{"mono", &GameSettings::display, 0, 16, " Mono         "},
                      FieldCase{"color", &GameSettings::display, 1, 16, " Color        "},
                      // A hand-edited file may hold values the labels lack: a blank field, no crash.
                      FieldCase{"modeOutOfRange", &GameSettings::gameMode, 7, 10, "              "},
                      FieldCase{"negativeDisplay", &GameSettings::display, -1, 16, "              "}),
    [](const auto& test) { return std::string(test.param.name); });

struct CycleCase {
    const char* name;
    int option;  // 1 to 7
    int GameSettings::*field;
    int before;
    int presses;
    int after;
};

class OptionsCycle : public OptionsBox, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(OptionsCycle, EnterStepsTheValueAndWrapsToTheMinimum) {
    const CycleCase& c = GetParam();
    gameSettings.*c.field = c.before;
    // The settings expected at the end: a copy with only the tested field changed, so the
    // comparison also catches a key that reaches a second option.
    const GameSettings others = [&] {
        GameSettings s = gameSettings;
        s.*c.field = c.after;
        return s;
    }();
    auto keys = toOption(c.option);
    for (int i = 0; i < c.presses; ++i) keys.push_back(enter);
    keys.push_back(escape);
    play(keys);
    EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(newGameOptions)));
    EXPECT_EQ(gameSettings.*c.field, c.after);
    EXPECT_EQ(gameSettings, others) << "only the chosen option changes";
    // The flag records that Enter changed something, not that the result differs:
    // modeThreeTimesComesBack goes 0, 1, 2, 0 and still sets it.
    EXPECT_TRUE(settingsChanged);
    EXPECT_EQ(highlightedRow(), 9 + c.option);
}

// A step past the maximum goes to that option's own minimum, so speed 10 becomes 1 but level 15
// becomes 0. For values outside the range a bare step would give -3 from -4 and 41 from 40; both
// end at the minimum instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsCycle,
    ::testing::Values(CycleCase{"modeBastardToClassic", 1, &GameSettings::gameMode, 2, 1, 0},
                      CycleCase{"modeThreeTimesComesBack", 1, &GameSettings::gameMode, 0, 3, 0},
                      CycleCase{"modeClassicToHard", 1, &GameSettings::gameMode, 0, 1, 1},
                      CycleCase{"rotate", 2, &GameSettings::rotate, 1, 1, 0},
                      CycleCase{"rotateBack", 2, &GameSettings::rotate, 0, 1, 1},
                      CycleCase{"speedUp", 3, &GameSettings::speed, 9, 1, 10},
                      CycleCase{"speed10To1", 3, &GameSettings::speed, 10, 1, 1},
                      CycleCase{"level15To0", 4, &GameSettings::level, 15, 1, 0},
                      CycleCase{"levelUp", 4, &GameSettings::level, 0, 2, 2},
                      CycleCase{"sound", 5, &GameSettings::sound, 1, 1, 0},
                      CycleCase{"control", 6, &GameSettings::control, 0, 1, 1},
                      CycleCase{"display", 7, &GameSettings::display, 1, 1, 0},
                      // Out of range below the minimum comes into range too.
                      CycleCase{"speedBelowRange", 3, &GameSettings::speed, -4, 1, 1},
                      CycleCase{"levelAboveRange", 4, &GameSettings::level, 40, 1, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OptionsBox, ChangedValueIsShownAtOnce) {
    gameSettings.speed = 9;
    play({keyDown, keyDown, keyDown, enter, escape});
    testing::runToEnd(newGameOptions);
    EXPECT_EQ(textAt(12, fieldColumn, 14), " 10           ");
    EXPECT_EQ(highlightedRow(), 12);
}

TEST_F(OptionsBox, StartGameCopiesTheSpeedAndLeavesTheFlag) {
    // Both values are tried because starting the game must neither set the flag nor clear it.
    for (const bool flagBefore : {false, true}) {
        gameSettings.speed = 7;
        // Differs from the chosen speed, so the copy can be seen.
        currentSpeed = 2;
        settingsChanged = flagBefore;
        play({enter});
        EXPECT_TRUE(std::holds_alternative<PlayGame>(testing::runToEnd(newGameOptions)));
        EXPECT_EQ(currentSpeed, 7);
        EXPECT_EQ(gameSettings.speed, 7);
        EXPECT_EQ(settingsChanged, flagBefore);
    }
}

TEST_F(OptionsBox, SelectionWrapsAtBothEnds) {
    // Up from Start Game is Display; Down from Display back to Start Game.
    play({keyUp, keyDown, keyDown, keyUp, enter});
    // The bar goes to rows 16, 18, 10 and 18. If a wrap failed, Enter would land on an option and
    // change it instead of starting the game.
    EXPECT_TRUE(std::holds_alternative<PlayGame>(testing::runToEnd(newGameOptions)));
    // Down from Start Game is Game mode; Up from Game mode is Start Game.
    play({keyDown, keyUp, enter});
    EXPECT_TRUE(std::holds_alternative<PlayGame>(testing::runToEnd(newGameOptions)));
    EXPECT_FALSE(settingsChanged);
}

TEST_F(OptionsBox, OtherKeysChangeNothing) {
    const GameSettings before = gameSettings;
    play({"a", " ", console::keyLeft, console::keyRight, "\b", "1", escape});
    EXPECT_TRUE(std::holds_alternative<MainMenu>(testing::runToEnd(newGameOptions)));
    EXPECT_EQ(gameSettings, before);
    EXPECT_FALSE(settingsChanged);
    EXPECT_EQ(highlightedRow(), 18);
}

TEST_F(OptionsBox, EscapeKeepsChangesForTheNextVisit) {
    // The first visit takes Down, Enter and Escape; the last Escape closes the second.
    play({keyDown, enter, escape, escape});
    testing::runToEnd(newGameOptions);
    EXPECT_EQ(gameSettings.gameMode, 1);
    testing::runToEnd(newGameOptions);
    EXPECT_EQ(textAt(10, fieldColumn, 14), " Hard         ");
    // The value survives between visits, the bar's position does not.
    EXPECT_EQ(highlightedRow(), 18);
}

}  // namespace
}  // namespace brixfall
