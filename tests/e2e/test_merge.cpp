// "BRIXFALL /addhof FILE" as a player runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/hall_of_fame.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

using testing::entry;
using testing::GameFolder;
using testing::RunResult;
using testing::table;

// Runs the program with /addhof in a prepared game folder and judges it from outside, by its exit
// status, its exact terminal text and the files it leaves. The program's own hall of fame and,
// where a case has one, the other file are written first, then the merge runs and the results are
// compared. Refused and accepted command lines share the loading text but differ in what follows:
// a refusal prints a single message, while an accepted file is announced by an "Opening" line
// before the outcome.
const std::string loading = "\nLoading...\n\n";
const std::string done = "Both 'Hall of Fame' files were compared. The job is done. Enjoy!\n\n";

// A game folder whose own hall of fame holds `own`.
struct MergeFolder : GameFolder {
    explicit MergeFolder(const HallOfFame& own) { write("BRIXFALL.HOF", hallOfFameFileBytes(own)); }
    // Reads the table back with the program's own reader. A file that is absent or refused gives
    // an empty table, so a comparison fails instead of the test dereferencing nothing.
    HallOfFame own() const {
        testing::WorkingDirectory in(path);
        return readHallOfFameFile(file("BRIXFALL.HOF")).value_or(HallOfFame{});
    }
};

const HallOfFame ownTable = table({entry("Zorvia", "Classic", 500), entry("Max", "Hard", 200)});

TEST(Merge, RefusedCommandLinesChangeNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The second argument labels a failing case, so each case needs at least two arguments.
    const Case cases[] = {
        {{"/addhof", " "}, "Please specify a *.HOF file!"},
        {{"/addhof", "", "   "}, "Please specify a *.HOF file!"},
        {{"/addhof", "*.HOF"}, "Please specify a valid filename!"},
        {{"/addhof", "OTHER?.HOF"}, "Please specify a valid filename!"},
        {{"/addhof", "NONE.HOF"}, "Specified file don't exist!"},
        {{"/addhof", "SOMEWHERE\\NONE.HOF"}, "Specified file don't exist!"},
        {{"/addhof", "FOLDER"}, "Specified file don't exist!"},  // a directory is no file
        {{"/addhof", "BROKEN.HOF"}, "Specified file don't exist!"},
        {{"/addhof", "SHORT.HOF"}, "Specified file don't exist!"},
        {{"/addhof", "ZEROS.HOF"}, "Specified file don't exist!"},  // its checksum matches
    };
    // A new folder for each case keeps one case's files from affecting the next.
    for (const Case& c : cases) {
        MergeFolder folder(ownTable);
        std::filesystem::create_directory(folder.file("FOLDER"));
        std::string broken = hallOfFameFileBytes(testing::tableOfScores({9000}));
        // One changed byte keeps the length right but breaks the match with the checksum.
        broken[3] = static_cast<char>(broken[3] + 1);
        folder.write("BROKEN.HOF", broken);
        // One byte short of the 481 that a hall-of-fame file has.
        folder.write("SHORT.HOF", broken.substr(0, 480));
        folder.write("ZEROS.HOF", std::string(481, '\0'));
        const std::string before = folder.read("BRIXFALL.HOF");

        const RunResult run = folder.run({.arguments = c.arguments});
        EXPECT_EQ(run.status, 0) << c.arguments[1];
        // The text is compared whole, so an "Opening" line before the refusal would fail the test.
        EXPECT_EQ(run.out, loading + c.message + "\n") << c.arguments[1];
        EXPECT_EQ(folder.read("BRIXFALL.HOF"), before) << c.arguments[1];
        EXPECT_EQ(folder.read("BROKEN.HOF"), broken) << "the other file is left as it was";
        EXPECT_FALSE(folder.has("BRIXFALL.TMP"));
    }
}

TEST(Merge, TakesTheOtherResultsThatFitAndLeavesTheOtherFileAlone) {
    MergeFolder folder(ownTable);
    const HallOfFame other = table({
        entry("Ann", "Bastard!", 1182), entry("Zorvia", "Classic", 500),  // already there
        entry("Zorvia", "Hard", 300),                                     // another mode
        entry("Max", "Hard", 150),                                        // already there with more
    });
    std::filesystem::create_directories(folder.file("Floppy/Copy"));
    // The names on disk are in mixed case, while the program is given lower case and reports upper
    // case. The run succeeds only if the lookup ignores case and accepts backslashes as
    // separators.
    const std::filesystem::path otherFile = folder.file("Floppy/Copy/brixfall.hof");
    testing::writeWholeFile(otherFile, hallOfFameFileBytes(other));
    const std::string cfg = folder.read("BRIXFALL.CFG");

    // Typed in lower case with DOS separators; it arrives upper-cased.
    const RunResult run = folder.run({.arguments = {"/addhof", "floppy\\copy\\brixfall.hof"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, loading + "Opening 'FLOPPY\\COPY\\BRIXFALL.HOF'...\n" + done);
    // Four results offered to a table of two make four, not six: Zorvia's 500 in Classic is kept
    // once and Max's 150 gives way to his 200. The order follows the score: 1182, 500, 300, 200.
    EXPECT_EQ(folder.own(), table({entry("Ann", "Bastard!", 1182), entry("Zorvia", "Classic", 500),
                                   entry("Zorvia", "Hard", 300), entry("Max", "Hard", 200)}));
    EXPECT_EQ(testing::readWholeFile(otherFile), hallOfFameFileBytes(other));
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), cfg);
    EXPECT_FALSE(folder.has("BRIXFALL.TMP"));
}

TEST(Merge, OwnFileIntoItselfRewritesAnEqualFile) {
    MergeFolder folder(ownTable);
    const std::string before = folder.read("BRIXFALL.HOF");
    const RunResult run = folder.run({.arguments = {"/addhof", "BRIXFALL.HOF"}});
    EXPECT_EQ(run.out, loading + "Opening 'BRIXFALL.HOF'...\n" + done);
    // Every entry meets its own duplicate, so the merged table, and with it each byte of the file,
    // must come out the same.
    EXPECT_EQ(folder.read("BRIXFALL.HOF"), before);
}

TEST(Merge, OneCharacterNameAndSlashesAreAccepted) {
    MergeFolder folder(ownTable);
    folder.write("x", hallOfFameFileBytes(table({entry("One", "Hard", 900)})));
    EXPECT_EQ(folder.run({.arguments = {"/addhof", "x"}}).out, loading + "Opening 'X'...\n" + done);
    // 900 beats the 500 that led before, so the new entry must be first.
    EXPECT_EQ(folder.own()[0], entry("One", "Hard", 900));

    std::filesystem::create_directory(folder.file("sub"));
    testing::writeWholeFile(folder.file("sub/B.HOF"),
                            hallOfFameFileBytes(table({entry("Two", "Hard", 950)})));
    EXPECT_EQ(folder.run({.arguments = {"/addhof", "./sub/b.hof"}}).out,
              loading + "Opening './SUB/B.HOF'...\n" + done);
    // The second merge builds on the first in the same folder: 950 goes above the 900 just added.
    EXPECT_EQ(folder.own()[0], entry("Two", "Hard", 950));
}

TEST(Merge, SaveThatFailsSaysSoAndKeepsTheOwnFile) {
    MergeFolder folder(ownTable);
    // A score of 9000 would lead the table, so an unchanged file afterwards shows that nothing was
    // saved.
    folder.write("OTHER.HOF", hallOfFameFileBytes(table({entry("Ann", "Hard", 9000)})));
    testing::blockSavesOf(folder.path, "BRIXFALL.HOF");
    const std::string before = folder.read("BRIXFALL.HOF");
    const RunResult run = folder.run({.arguments = {"/addhof", "OTHER.HOF"}});
    EXPECT_EQ(run.status, 0);
    // The failure message takes the place of the closing "job is done" text, while the exit status
    // stays 0.
    EXPECT_EQ(run.out,
              loading + "Opening 'OTHER.HOF'...\n" +
                  "The drive seems to be an read-only device. Settings and HiScores aren't saved!\n");
    EXPECT_EQ(folder.read("BRIXFALL.HOF"), before);
}

}  // namespace
}  // namespace brixfall
