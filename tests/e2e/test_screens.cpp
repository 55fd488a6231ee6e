// Whole runs of the program through its screens, as a player makes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include <set>

#include "console/cp437.h"
#include "console/files.h"
#include "support/game_folder.h"

namespace brixfall {
namespace {

using testing::GameFolder;
using ::testing::HasSubstr;
using testing::Run;
using testing::RunResult;

// A row of a text dump as code page 437 bytes, one per column.
std::string row(std::string_view dump, int number) {
    return console::cp437(testing::screenRow(dump, number));
}

// Columns `column` to `column + length - 1` of a row.
std::string columns(std::string_view dump, int number, int column, int length) {
    const std::string text = row(dump, number);
    return text.size() >= static_cast<std::size_t>(column - 1 + length)
               ? text.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length))
               : "";
}

std::string shotText(const GameFolder& folder, std::string_view prefix) {
    return testing::readWholeFile(folder.output(std::string(prefix) + ".txt"));
}

// The colour pairs of columns `column` to `column + length - 1` of a shot's
// attribute dump: foreground and background as two hex digits per cell.
std::string colours(const GameFolder& folder, std::string_view prefix, int number, int column, int length) {
    const std::string line =
        testing::screenRow(testing::readWholeFile(folder.output(std::string(prefix) + ".attr")), number);
    const auto from = static_cast<std::size_t>(2 * (column - 1));
    return line.size() >= from + 2 * static_cast<std::size_t>(length)
               ? line.substr(from, 2 * static_cast<std::size_t>(length))
               : "";
}

std::string repeated(std::string_view pair, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += pair;
    return text;
}

std::string shotOption(const GameFolder& folder, double time, std::string_view prefix) {
    return std::to_string(time) + "=" + folder.output(prefix).string();
}

std::set<std::string> filesIn(const GameFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        names.insert(entry.path().filename());
    return names;
}

const std::string_view menuBoxTop = "╔════════════════════════════╗";

// Start a game with the stored settings, drop one piece, end it with ESC
// and close the game-over box: the score of one settled piece earns place 1
// of the fresh hall of fame.
const std::string playOneDrop =
    "1 Enter\n"   // New Game
    "2 Enter\n"   // Start Game
    "4 Space\n"   // drop the first piece
    "6 Esc\n"     // game over
    "8 Enter\n";  // close the box; the wipe follows

TEST(ScreensEndToEnd, FullRunFromMenuToQuitWithANewName) {
    GameFolder folder;
    const std::string deliveredSettings = folder.read("BRIXFALL.CFG");
    const RunResult run = folder.run(
        {.script = playOneDrop + "12 text Bob\n"
                                 "13 Enter\n"  // stored; the main menu comes back
                                 "14 Down\n"
                                 "14.5 Enter\n"  // the hall of fame over the menu
                                 "16 Left\n"     // any key, an extended one too
                                 "17 Esc\n",     // quit
         .options = {"--shot", shotOption(folder, 11, "entry"), "--shot", shotOption(folder, 13.5, "menu"),
                     "--shot", shotOption(folder, 15, "table"), "--shot", shotOption(folder, 16.5, "back")}});
    ASSERT_EQ(run.status, 0) << run.err;

    // Name entry: banner, table, the new row at place 1 with the cursor.
    const std::string entry = shotText(folder, "entry");
    EXPECT_THAT(row(entry, 1), HasSubstr("Brixfall v1.54"));
    EXPECT_EQ(columns(entry, 6, 25, 31), "     H A L L   O F   F A M E   ");
    EXPECT_EQ(columns(entry, 10, 19, 23), "_" + std::string(22, ' '));
    EXPECT_EQ(columns(entry, 10, 42, 8), "Classic ");
    const std::string scoreField = columns(entry, 10, 50, 14);
    EXPECT_EQ(scoreField.back(), ' ');
    EXPECT_NE(scoreField[12], ' ') << "the last digit stands in column 62";
    const int score = std::stoi(scoreField);
    EXPECT_GT(score, 0);
    EXPECT_EQ(columns(entry, 11, 19, 45), std::string(43, ' ') + "0 ");

    // Back at the main menu: New Game highlighted, the banner around the box.
    const std::string menu = shotText(folder, "menu");
    EXPECT_EQ(columns(menu, 7, 26, 30), console::cp437(menuBoxTop));
    EXPECT_EQ(columns(menu, 11, 28, 26), "         New Game         ");
    EXPECT_EQ(row(menu, 25), std::string(80, '\xB1'));
    EXPECT_EQ(colours(folder, "menu", 11, 28, 26), repeated("f1", 26));
    EXPECT_EQ(colours(folder, "menu", 12, 28, 26), repeated("70", 26));
    EXPECT_EQ(colours(folder, "menu", 1, 1, 80), repeated("e1", 80));
    EXPECT_EQ(colours(folder, "menu", 25, 1, 80), repeated("10", 80));

    // The hall of fame over the menu holds the name.
    const std::string table = shotText(folder, "table");
    EXPECT_EQ(columns(table, 10, 19, 23), "Bob" + std::string(20, ' '));
    EXPECT_EQ(std::stoi(columns(table, 10, 50, 14)), score);
    EXPECT_EQ(colours(folder, "table", 10, 17, 48),
              repeated("70", 2) + repeated("f0", 23) + repeated("70", 8) + repeated("f0", 14) + "70");
    EXPECT_EQ(columns(table, 23, 17, 48), console::cp437("╚════════════════════════════[ Press any key ]═╝"));

    // Any key brings the menu back from its first step, the table gone.
    const std::string back = shotText(folder, "back");
    EXPECT_EQ(columns(back, 11, 28, 26), "         New Game         ");
    EXPECT_EQ(columns(back, 5, 17, 48), std::string(48, '\xB1'));

    // The farewell is the last screen; only the hall of fame and the game's tape were written.
    EXPECT_THAT(row(run.finalText, 2), HasSubstr("Brixfall v1.54"));
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), deliveredSettings);
    EXPECT_FALSE(folder.has("BRIXFALL.TMP"));
    EXPECT_EQ(folder.read("BRIXFALL.HOF").size(), 481u);
    EXPECT_EQ(filesIn(folder),
              (std::set<std::string>{"BRIXFALL", "BRIXFALL.CFG", "BRIXFALL.DAT", "BRIXFALL.HOF",
                                     "BRIXFALL.ICO", "BRIXFALL.TXT", "replays"}));
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder.path / "replays"),
                            std::filesystem::directory_iterator()),
              1);

    // The next run shows the name from the file.
    const RunResult again = folder.run(
        {.script = "1 Down\n2 Enter\n4 Esc\n5 Esc\n", .options = {"--shot", shotOption(folder, 3, "again")}});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(columns(shotText(folder, "again"), 10, 19, 23), "Bob" + std::string(20, ' '));
}

TEST(ScreensEndToEnd, ClosingTheWindowDuringNameEntryKeepsWhatWasTyped) {
    GameFolder folder;
    const RunResult run = folder.run({.script = playOneDrop + "12 text Al\n13 close\n"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(folder.has("BRIXFALL.TMP"));

    const RunResult again = folder.run(
        {.script = "1 Down\n2 Enter\n4 Esc\n5 Esc\n", .options = {"--shot", shotOption(folder, 3, "table")}});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(columns(shotText(folder, "table"), 10, 19, 23), "Al" + std::string(21, ' '));
}

TEST(ScreensEndToEnd, ChangedOptionsAreWrittenAtQuitAndShownNextTime) {
    GameFolder folder;
    ASSERT_EQ(folder.run({.script = "1 Esc\n"}).status, 0);  // start-up makes the hall-of-fame file
    const std::string hallOfFameFile = folder.read("BRIXFALL.HOF");

    // Game mode to Hard, Speed 5 to 6, then ESC out of the box and quit.
    const RunResult run = folder.run({.script = "1 Enter\n"
                                                "2 Down\n2.1 Enter\n"
                                                "2.2 Down\n2.3 Down\n2.4 Enter\n"
                                                "3 Esc\n4 Esc\n",
                                      .options = {"--shot", shotOption(folder, 2.7, "box")}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string box = shotText(folder, "box");
    EXPECT_EQ(columns(box, 8, 26, 30), console::cp437("║       -  NEW GAME  -       ║"));
    EXPECT_EQ(columns(box, 10, 40, 14), " Hard         ");
    EXPECT_EQ(columns(box, 12, 40, 14), " 6            ");
    EXPECT_EQ(columns(box, 18, 40, 14), " Start Game   ");
    EXPECT_EQ(colours(folder, "box", 12, 40, 14), repeated("f1", 14)) << "the bar stays on Speed";
    EXPECT_EQ(colours(folder, "box", 18, 40, 14), repeated("70", 14));

    const long long expected[] = {1, 1, 6, 0, 1, 0, 1};
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), console::numbersLine(expected));
    EXPECT_EQ(folder.read("BRIXFALL.HOF"), hallOfFameFile);

    const RunResult again = folder.run(
        {.script = "1 Enter\n3 Esc\n4 Esc\n", .options = {"--shot", shotOption(folder, 2, "box")}});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(columns(shotText(folder, "box"), 10, 40, 14), " Hard         ");
    EXPECT_EQ(columns(shotText(folder, "box"), 12, 40, 14), " 6            ");
}

TEST(ScreensEndToEnd, MenuBarWrapsAroundBothEnds) {
    GameFolder folder;
    // Up from New Game is Quit.
    const RunResult up = folder.run({.script = "1 Up\n2 Enter\n"});
    EXPECT_EQ(up.status, 0) << up.err;
    EXPECT_THAT(row(up.finalText, 2), HasSubstr("Brixfall v1.54"));

    // Down from Quit is New Game: the options box opens.
    const RunResult down = folder.run(
        {.script = "1 Down\n1.1 Down\n1.2 Down\n1.3 Down\n2 Enter\n3 Esc\n4 Esc\n",
         .options = {"--shot", shotOption(folder, 1.5, "bar"), "--shot", shotOption(folder, 2.5, "box")}});
    EXPECT_EQ(down.status, 0) << down.err;
    EXPECT_EQ(colours(folder, "bar", 11, 28, 26), repeated("f1", 26));
    EXPECT_EQ(columns(shotText(folder, "box"), 8, 26, 30), console::cp437("║       -  NEW GAME  -       ║"));
}

TEST(ScreensEndToEnd, StartingAGameAtOnceWritesNoSettings) {
    GameFolder folder;
    const std::string deliveredSettings = folder.read("BRIXFALL.CFG");
    // Straight into a game and out again with a score of 0, which earns no place.
    const RunResult run = folder.run({.script = "1 Enter\n2 Enter\n3 Esc\n5 Enter\n9 Esc\n",
                                      .options = {"--shot", shotOption(folder, 8, "menu")}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string menu = shotText(folder, "menu");
    EXPECT_EQ(columns(menu, 7, 26, 30), console::cp437(menuBoxTop));
    EXPECT_EQ(row(menu, 25), std::string(80, '\xB1')) << "the banner drawn afresh after the game";
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), deliveredSettings);
}

TEST(ScreensEndToEnd, InfoAndThePictureComeBackToAFreshMenu) {
    GameFolder folder;
    const RunResult run =
        folder.run({.script = "1 Down\n1.1 Down\n1.2 Enter\n"  // Info
                              "2 char m\n"                     // the picture
                              "4 Space\n"                      // back to the menu
                              "6 Esc\n",
                    .options = {"--shot", shotOption(folder, 1.5, "info"), "--shot",
                                shotOption(folder, 3, "picture"), "--shot", shotOption(folder, 5, "menu")}});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string info = shotText(folder, "info");
    EXPECT_EQ(columns(info, 6, 19, 44), console::cp437("║                -  INFO  -                ║"));
    EXPECT_EQ(columns(info, 11, 20, 15), " world.. Zorvia");
    EXPECT_EQ(columns(info, 22, 19, 44), console::cp437("║             <Press any key>              ║"));

    EXPECT_TRUE(std::filesystem::exists(folder.output("picture.png")));
    EXPECT_FALSE(std::filesystem::exists(folder.output("picture.txt"))) << "the picture is no text screen";

    const std::string menu = shotText(folder, "menu");
    EXPECT_THAT(row(menu, 1), HasSubstr("Brixfall v1.54"));
    EXPECT_EQ(columns(menu, 7, 26, 30), console::cp437(menuBoxTop));
    EXPECT_EQ(columns(menu, 5, 19, 44), std::string(44, '\xB1')) << "no trace of the info box";
    EXPECT_EQ(row(menu, 25), std::string(80, '\xB1'));
}

}  // namespace
}  // namespace brixfall
