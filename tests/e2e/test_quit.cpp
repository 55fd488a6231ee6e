// The end of the program: the quit from the menu, and an end asked for from
// outside (the window closed, a signal) wherever the program is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "screens/credits.h"
#include "store/hall_of_fame.h"
#include "store/settings.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

using testing::GameFolder;
using ::testing::HasSubstr;
using testing::RunResult;
using testing::screenRow;

// Plays scripted runs to their end and checks what remains: the last screen, the terminal text and
// the two saved files. A quit from the menu scrolls the title out and shows the farewell, whereas
// a close request or a signal ends the run without that farewell being expected. Both ways must
// save changed settings. The tests note the files' contents before a run and compare them
// afterwards, so an unwanted write shows as well as a lost one.
const std::string versionLine = "Brixfall v1.54 - (c) 1996 the Brixfall team, freeware";
const std::string ruleLine = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
const std::string readOnly = "The drive seems to be an read-only device. Settings and HiScores aren't saved!";

// Fills a text up to the 80 columns of a screen row: the 53 characters of the version line get 27
// spaces. The text must not exceed 80 characters, because the subtraction is unsigned and would
// wrap round to a huge count.
std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

// Scripts: the keys arrive one simulated second apart or so.
const std::string quitAtOnce = "1 Esc\n";
// New Game, Up to Display, ENTER switches it, ESC back to the menu, ESC quits.
const std::string changeDisplayThenQuit = "1 Enter\n2 Up\n3 Enter\n4 Esc\n5 Esc\n";
// Play one piece for a place in an empty hall of fame, name it, quit.
const std::string earnAPlaceThenQuit =
    "1 Enter\n2 Enter\n4 Space\n6 Esc\n8 Enter\n12 text Zorvia\n13 Enter\n15 Esc\n";

// A folder that has been started once, so the hall-of-fame file exists.
struct StartedFolder : GameFolder {
    // The file holds one low score, which leaves the first place open to the entry that a script
    // earns.
    StartedFolder() { write("BRIXFALL.HOF", hallOfFameFileBytes(testing::tableOfScores({5}))); }
};

TEST(Quit, NothingChangedShowsTheFarewellAndTouchesNoFile) {
    StartedFolder folder;
    const std::string cfg = folder.read("BRIXFALL.CFG");
    const std::string hof = folder.read("BRIXFALL.HOF");
    // The time is kept besides the contents, since rewriting the same bytes would pass a
    // comparison of contents alone.
    const auto hofTime = std::filesystem::last_write_time(folder.file("BRIXFALL.HOF"));

    const RunResult run = folder.run({.script = quitAtOnce});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(screenRow(run.finalText, 1), padded(""));
    EXPECT_EQ(screenRow(run.finalText, 2), padded(versionLine));
    EXPECT_EQ(screenRow(run.finalText, 3), padded(ruleLine));
    // Grows along with the screen checks below, so the window and the terminal are held to the
    // same farewell lines.
    std::string terminal = "\nLoading...\n\n\n" + versionLine + "\n" + ruleLine + "\n";
    for (int i = 0; i < 3; ++i) {
        const std::string credit(farewellCredits[static_cast<std::size_t>(i)]);
        // The three credits take rows 4 to 6, right under the rule on row 3, and row 7 must be
        // blank again.
        EXPECT_EQ(screenRow(run.finalText, 4 + i), padded(credit));
        terminal += credit + "\n";
    }
    EXPECT_EQ(screenRow(run.finalText, 7), padded(""));
    EXPECT_EQ(screenRow(run.finalAttr, 4).substr(0, 2), "70") << "the credits in 7 on 0";
    // Once the window is gone the farewell stays readable on the terminal.
    EXPECT_EQ(run.out, terminal + "\n");

    EXPECT_EQ(folder.read("BRIXFALL.CFG"), cfg);
    EXPECT_EQ(folder.read("BRIXFALL.HOF"), hof);
    EXPECT_EQ(std::filesystem::last_write_time(folder.file("BRIXFALL.HOF")), hofTime);
    EXPECT_FALSE(folder.has("BRIXFALL.TMP"));
    EXPECT_FALSE(folder.has(settingsTemporaryName));
}

TEST(Quit, TitleScreenScrollsOutOneRowPerClockTick) {
    StartedFolder folder;
    // ESC at 1 s; 25 ticks of 1/18.2 s take about 1.37 s, so at 2.26 s two rows are left.
    const RunResult run = folder.run({.script = quitAtOnce,
                                      .options = {"--shot", "1.5=" + folder.output("early").string(),
                                                  "--shot", "2.26=" + folder.output("late").string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    // The shot option is given a path without an extension; the text of the screen is read from
    // that path with ".txt" added. This shot comes half a second after ESC, about nine ticks into
    // the scroll.
    const std::string early = testing::readWholeFile(folder.output("early.txt"));
    EXPECT_EQ(screenRow(early, 25), padded("")) << "blank rows come in at the bottom";
    EXPECT_THAT(screenRow(early, 1), ::testing::Not(HasSubstr("Brixfall v1.54"))) << "the title has left";
    EXPECT_THAT(screenRow(early, 1), HasSubstr("\u2592")) << "the shaded field moves up";
    const std::string late = testing::readWholeFile(folder.output("late.txt"));
    EXPECT_THAT(screenRow(late, 1), HasSubstr("\u2592")) << "still scrolling after 23 ticks";
    EXPECT_EQ(screenRow(late, 25), padded(""));
    EXPECT_EQ(screenRow(run.finalText, 2), padded(versionLine));
}

TEST(Quit, OnlyWhatChangedIsWritten) {
    StartedFolder folder;
    const std::string hof = folder.read("BRIXFALL.HOF");
    const RunResult run = folder.run({.script = changeDisplayThenQuit});
    ASSERT_EQ(run.status, 0) << run.err;
    // Just the display setting was switched, so the whole line is known in advance.
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), settingsLine({0, 1, 5, 0, 1, 0, 0}));
    EXPECT_EQ(folder.read("BRIXFALL.HOF"), hof);
    EXPECT_EQ(screenRow(run.finalText, 2), padded(versionLine));

    // The reverse case: a new result with unchanged settings. This folder starts without a
    // hall-of-fame file written by the test, so the run must produce one.
    GameFolder fresh;
    const std::string cfg = fresh.read("BRIXFALL.CFG");
    ASSERT_EQ(fresh.run({.script = earnAPlaceThenQuit}).status, 0);
    EXPECT_EQ(fresh.read("BRIXFALL.CFG"), cfg);
    testing::WorkingDirectory in(fresh.path);
    const std::optional<HallOfFame> saved = readHallOfFameFile(fresh.file("BRIXFALL.HOF"));
    // Stops the test here if the file cannot be read, because the lines below dereference the
    // result.
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ((*saved)[0].name, testing::padTo("Zorvia", 20));
    EXPECT_GT((*saved)[0].score, 0);
}

// Tests run as root, where file permissions stop nothing: a directory in
// the place of the temporary file makes its creation fail instead.
TEST(Quit, ReadOnlyFolderWarnsOnceAndKeepsTheOldFiles) {
    struct Case {
        const char* what;
        std::string script;
        bool blockSettings;
        bool blockHallOfFame;
        bool warned;
        bool hallOfFameSaved;  // the new entry reached the file
    };
    // Switches the display, then starts a game from the same options box and earns a place, so
    // both files have something to save in one run.
    const std::string changeBothThenQuit =
        "1 Enter\n2 Up\n3 Enter\n3.5 Down\n4 Enter\n6 Space\n8 Esc\n10 Enter\n"
        "14 text Zorvia\n15 Enter\n17 Esc\n";
    // A warning is due only when a file that changed cannot be written. In the second case the
    // blocked hall of fame has no change, so the run stays quiet. In the last case the blocked
    // settings must not keep the new result from being saved.
    const Case cases[] = {
        {"settings changed, cannot be written", changeDisplayThenQuit, true, false, true, false},
        {"settings changed, only the hall of fame blocked", changeDisplayThenQuit, false, true, false, false},
        {"hall of fame changed, cannot be written", earnAPlaceThenQuit, false, true, true, false},
        {"both changed, both blocked", changeBothThenQuit, true, true, true, false},
        {"both changed, only the settings blocked", changeBothThenQuit, true, false, true, true},
    };
    for (const Case& c : cases) {
        StartedFolder folder;
        // Both files are read before saving is blocked, to have the old contents for comparison.
        const std::string cfg = folder.read("BRIXFALL.CFG");
        const std::string hof = folder.read("BRIXFALL.HOF");
        if (c.blockSettings) {
            testing::blockSavesOf(folder.path, "BRIXFALL.CFG");
        }
        if (c.blockHallOfFame) {
            testing::blockSavesOf(folder.path, "BRIXFALL.HOF");
        }
        const RunResult run = folder.run({.script = c.script});
        ASSERT_EQ(run.status, 0) << c.what << run.err;
        // With a warning the rows are message, blank, version line; without one they are blank,
        // version line.
        const int first = c.warned ? 2 : 1;  // the message pushes the farewell down one row
        if (c.warned) {
            EXPECT_EQ(screenRow(run.finalText, 1), padded(readOnly)) << c.what;
            EXPECT_THAT(run.out, HasSubstr(readOnly + "\n\n" + versionLine)) << c.what;
        }
        // When both saves fail, a second message right below the first would land on this row, so
        // the blank shows that the warning came once.
        EXPECT_EQ(screenRow(run.finalText, first), padded("")) << c.what;
        EXPECT_EQ(screenRow(run.finalText, first + 1), padded(versionLine)) << c.what;
        // Checks both directions: the message must be there when expected and absent from the
        // whole screen when not.
        EXPECT_EQ(run.finalText.find(readOnly) != std::string::npos, c.warned) << c.what;
        if (c.blockSettings) {
            EXPECT_EQ(folder.read("BRIXFALL.CFG"), cfg) << c.what;
        }
        if (c.blockHallOfFame) {
            EXPECT_EQ(folder.read("BRIXFALL.HOF"), hof) << c.what;
        }
        if (c.hallOfFameSaved) {
            testing::WorkingDirectory in(folder.path);
            const std::optional<HallOfFame> saved = readHallOfFameFile(folder.file("BRIXFALL.HOF"));
            ASSERT_TRUE(saved.has_value()) << c.what;
            EXPECT_EQ((*saved)[0].name, testing::padTo("Zorvia", 20)) << c.what;
        }
    }
}

TEST(EndRequest, SavesWhatChangedWhereverItComesAndNothingElse) {
    struct Case {
        const char* what;
        std::string script;
        bool settingsSaved;
    };
    // The cases with a change all press the same first keys, so one expected settings line serves
    // them all. In the last one ESC at 5 s starts a scroll of about 1.37 s, and the close at 5.5 s
    // falls inside it.
    const Case cases[] = {
        {"in the main menu, nothing changed", "1 close\n", false},
        {"in the options box after a change", "1 Enter\n2 Up\n3 Enter\n4 close\n", true},
        {"in the menu after a change", "1 Enter\n2 Up\n3 Enter\n4 Esc\n5 close\n", true},
        {"during a game after a change", "1 Enter\n2 Up\n3 Enter\n3.5 Down\n4 Enter\n5 close\n", true},
        {"during the scroll of the quit", "1 Enter\n2 Up\n3 Enter\n4 Esc\n5 Esc\n5.5 close\n", true},
    };
    for (const Case& c : cases) {
        StartedFolder folder;
        const std::string cfg = folder.read("BRIXFALL.CFG");
        const std::string hof = folder.read("BRIXFALL.HOF");
        const RunResult run = folder.run({.script = c.script});
        EXPECT_EQ(run.status, 0) << c.what << run.err;
        EXPECT_EQ(folder.read("BRIXFALL.CFG"), c.settingsSaved ? settingsLine({0, 1, 5, 0, 1, 0, 0}) : cfg)
            << c.what;
        // No case finishes a game with a name entered, so the hall of fame must stay as it was,
        // even when the end comes during play.
        EXPECT_EQ(folder.read("BRIXFALL.HOF"), hof) << c.what;
        // Holds even for the case where the quit had already begun to scroll: the close cuts it
        // short before the farewell.
        EXPECT_EQ(run.finalText.find("Brixfall v1.54 - (c)"), std::string::npos) << c.what << ": no farewell";
        EXPECT_FALSE(folder.has("BRIXFALL.TMP")) << c.what;
    }
}

TEST(EndRequest, SignalsEndInOrderToo) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        StartedFolder folder;
        // A change, then a game left to itself: it tops out, and its box waits
        // for ENTER through simulated weeks, some seconds of real time, long
        // enough for the signal.
        const testing::Run request{.script = "1 Enter\n2 Up\n3 Enter\n3.5 Down\n4 Enter\n",
                                   .options = {"--until", "5000000"}};
        // Starting does not wait for the program, which leaves time to send the signal; the same
        // request is then passed on to collect the results.
        const pid_t runner = folder.start(request);
        // Real time, unlike the script's simulated seconds. The wait must be long enough for the
        // run to get past the settings change, yet end before the simulated limit is reached.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        kill(runner, signal);
        const RunResult run = folder.finish(runner, request);
        // By default each of these signals kills a process, so status 0 shows that the program
        // caught it and ended by itself.
        EXPECT_EQ(run.status, 0) << strsignal(signal) << run.err;
        EXPECT_EQ(folder.read("BRIXFALL.CFG"), settingsLine({0, 1, 5, 0, 1, 0, 0})) << strsignal(signal);
    }
}

}  // namespace
}  // namespace brixfall
