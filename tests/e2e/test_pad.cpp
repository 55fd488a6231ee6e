// Whole runs of the program played with a gamepad alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/files.h"
#include "support/game_folder.h"

namespace brixfall {
namespace {

using testing::GameFolder;
using testing::RunResult;

std::string columns(std::string_view dump, int row, int column, int length) {
    const std::string text = console::cp437(testing::screenRow(dump, row));
    return text.size() >= static_cast<std::size_t>(column - 1 + length)
               ? text.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length))
               : "";
}

struct Shot {
    double time;
    const char* name;
};

// Runs the script with a shot at each time; the shots' files are named PREFIX-NAME.
RunResult runWithShots(const GameFolder& folder, const std::string& script, const std::vector<Shot>& shots,
                       const std::string& prefix) {
    std::vector<std::string> options;
    for (const Shot& shot : shots) {
        options.push_back("--shot");
        options.push_back(std::to_string(shot.time) + "=" + folder.output(prefix + "-" + shot.name).string());
    }
    return folder.run({.script = script, .options = options});
}

std::string shot(const GameFolder& folder, const std::string& prefix, const char* name, const char* kind) {
    return testing::readWholeFile(folder.output(prefix + "-" + name + kind));
}

// Options (Control to Joystick on the way), a game steered by the joystick
// readings, a pause, Back held to end it, the game-over box, a name, the
// hall of fame and Quit: every step by pad.
const std::string wholeRunByPad =
    "1 pad a\n"                             // New Game
    "1.5 pad up\n1.6 pad up\n"              // to Control
    "1.7 pad a\n"                           // Joystick
    "1.8 pad down\n1.9 pad down\n"          // to Start Game
    "2 pad a\n"                             // the game
    "2.5 pad left down\n2.6 pad left up\n"  // one column left
    "3 pad a\n"                             // the button drops the piece
    "4 pad start\n"                         // pause
    "5 pad b\n"                             // any button goes on
    "6 pad back down\n7.2 pad back up\n"    // held a second: the game ends
    "8 pad a\n"                             // the game-over box closes; the wipe
    "11 pad up\n11.2 pad right\n"           // "A" taken
    "11.4 pad up\n11.6 pad up\n"            // "B"
    "12 pad start\n"                        // stored
    "13 pad down\n13.5 pad a\n"             // the hall of fame
    "15 pad x\n"                            // any button: the menu again
    "16 pad up\n16.5 pad a\n";              // Quit

// The same run on the keyboard and the joystick, at the same moments.
const std::string wholeRunByKeys =
    "1 Enter\n"
    "1.5 Up\n1.6 Up\n"
    "1.7 Enter\n"
    "1.8 Down\n1.9 Down\n"
    "2 Enter\n"
    "2.5 stick 0 100\n2.6 stick 100 100\n"
    "3 button\n"
    "4 char P\n"
    "5 Enter\n"
    "7 Esc\n"
    "8 Enter\n"
    "11 text AB\n"
    "12 Enter\n"
    "13 Down\n13.5 Enter\n"
    "15 char M\n"
    "16 Up\n16.5 Enter\n";

const std::vector<Shot> wholeRunShots{{1.95, "options"}, {2.55, "moving"}, {3.5, "dropped"},
                                      {4.5, "paused"},   {5.5, "going"},   {7.5, "over"},
                                      {11.9, "entry"},   {14, "table"},    {15.5, "menu"}};

TEST(PadEndToEnd, PlaysAWholeRunByPadAlone) {
    GameFolder folder;
    const RunResult run = runWithShots(folder, wholeRunByPad, wholeRunShots, "pad");
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string options = shot(folder, "pad", "options", ".txt");
    EXPECT_EQ(columns(options, 15, 40, 14), " Joystick     ");
    const std::string entry = shot(folder, "pad", "entry", ".txt");
    EXPECT_EQ(columns(entry, 10, 19, 23), "AB_" + std::string(20, ' '));
    const std::string table = shot(folder, "pad", "table", ".txt");
    EXPECT_EQ(columns(table, 10, 19, 23), "AB" + std::string(21, ' '));
    EXPECT_EQ(columns(table, 10, 42, 8), "Classic ");
    EXPECT_GT(std::stoi(columns(table, 10, 50, 14)), 0);
    const std::string menu = shot(folder, "pad", "menu", ".txt");
    EXPECT_EQ(columns(menu, 11, 28, 26), "         New Game         ");
    EXPECT_NE(run.finalText.find("Brixfall v1.54 - (c)"), std::string::npos) << "the farewell";

    const long long saved[] = {0, 1, 5, 0, 1, 1, 1};
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), console::numbersLine(saved)) << "Control is Joystick";
    EXPECT_EQ(folder.read("BRIXFALL.HOF").size(), 481u);

    // Screen for screen what the keyboard and the joystick make of the same run.
    GameFolder keyed;
    const RunResult byKeys = runWithShots(keyed, wholeRunByKeys, wholeRunShots, "keys");
    ASSERT_EQ(byKeys.status, 0) << byKeys.err;
    for (const Shot& s : wholeRunShots)
        EXPECT_EQ(shot(folder, "pad", s.name, ".png"), shot(keyed, "keys", s.name, ".png")) << s.name;
    EXPECT_EQ(folder.read("BRIXFALL.HOF"), keyed.read("BRIXFALL.HOF"));
}

// A game steered by the keyboard's keys: the D-pad moves, turns and speeds
// the piece, the south button drops it, as the arrows and Space do.
TEST(PadEndToEnd, SteersAKeyboardGameWithTheDpad) {
    const std::string start = "1 Enter\n2 Enter\n";
    const std::string byPad = start +
                              "2.3 pad up\n2.5 pad left\n2.6 pad left\n2.7 pad down\n"
                              "2.9 pad right down\n3.6 pad right up\n"  // held: it repeats
                              "4 pad a\n";
    const std::string byKeys = start +
                               "2.3 Up\n2.5 Left\n2.6 Left\n2.7 Down\n"
                               "2.9 Right\n3.3 Right\n3.38 Right\n3.46 Right\n3.54 Right\n"
                               "4 Space\n";
    const std::vector<Shot> shots{{2.8, "moved"}, {3.7, "held"}, {4.5, "dropped"}};
    GameFolder padFolder, keyFolder, idleFolder;
    ASSERT_EQ(runWithShots(padFolder, byPad + "6 Esc\n7 Enter\n", shots, "pad").status, 124);
    ASSERT_EQ(runWithShots(keyFolder, byKeys + "6 Esc\n7 Enter\n", shots, "keys").status, 124);
    ASSERT_EQ(runWithShots(idleFolder, start, shots, "idle").status, 124);
    for (const Shot& s : shots) {
        EXPECT_EQ(shot(padFolder, "pad", s.name, ".png"), shot(keyFolder, "keys", s.name, ".png")) << s.name;
        EXPECT_NE(shot(padFolder, "pad", s.name, ".png"), shot(idleFolder, "idle", s.name, ".png")) << s.name;
    }
}

}  // namespace
}  // namespace brixfall
