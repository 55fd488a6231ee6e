/*
 * Checks how one hall of fame is merged into another and how the merge command handles its file.
 * The MergeTables tests work on tables in memory: an entry is taken if it is no duplicate and
 * beats a score in the table as it stands at that moment, and mergeTables returns how many were.
 * The last test runs the whole command on files in a temporary folder, with a hook in the file
 * reading that swaps the other file during the merge. It uses the global table hallOfFame, the
 * hook and the flag swapped, which it sets before the merge and has to clear afterwards.
 */
#include "store/merge.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/files.h"
#include "console/program.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

using testing::entry;
using testing::table;
using testing::tableOfScores;

// The two equal scores of 800 matter here: a full table must come through unchanged, neither
// doubling its ties nor moving them.
TEST(MergeTables, OwnTableIntoItselfTakesNothing) {
    const HallOfFame own = tableOfScores({900, 800, 800, 700, 600, 500, 400, 300, 200, 100, 50, 10});
    HallOfFame merged = own;
    EXPECT_EQ(mergeTables(merged, own), 0);
    EXPECT_EQ(merged, own);
}

// A better result of the same player does not replace the older one. It is a new entry and ranks
// above it.
TEST(MergeTables, SameNameAndModeWithAHigherScoreStandsTwice) {
    HallOfFame own = table({entry("Zorvia", "Classic", 500)});
    EXPECT_EQ(mergeTables(own, table({entry("Zorvia", "Classic", 700)})), 1);
    EXPECT_EQ(own, table({entry("Zorvia", "Classic", 700), entry("Zorvia", "Classic", 500)}));
}

TEST(MergeTables, DuplicateTestLooksAtNameModeAndScore) {
    struct Case {
        const char* what;
        HallOfFameEntry other;
        bool taken;
    };
    // The score of 400 would beat the empty entries below Zorvia's 500, yet it stays out: an own
    // entry with the same name and mode and a score at least as high counts as a duplicate. Names
    // are compared exactly, so another case or one more character makes another player.
    const Case cases[] = {
        {"same name, mode and score", entry("Zorvia", "Classic", 500), false},
        {"same name and mode, lower score", entry("Zorvia", "Classic", 400), false},
        {"same name, other mode", entry("Zorvia", "Hard", 500), true},
        {"name differs in case", entry("ZORVIA", "Classic", 500), true},
        {"name differs by a trailing character", entry("Zorvia!", "Classic", 500), true},
    };
    for (const Case& c : cases) {
        HallOfFame own = table({entry("Zorvia", "Classic", 500)});
        EXPECT_EQ(mergeTables(own, table({c.other})), c.taken ? 1 : 0) << c.what;
    }
}

// An entry needs a strictly higher score than the last one. 10 against 10 changes nothing; 11
// pushes the 10 out and takes index 11.
TEST(MergeTables, EqualToTheLastOwnScoreIsNotTaken) {
    HallOfFame own = tableOfScores({120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10});
    const HallOfFame before = own;
    EXPECT_EQ(mergeTables(own, table({entry("Late", "Hard", 10)})), 0);
    EXPECT_EQ(own, before);
    EXPECT_EQ(mergeTables(own, table({entry("Late", "Hard", 11)})), 1);
    EXPECT_EQ(own[11], entry("Late", "Hard", 11));
}

TEST(MergeTables, EmptyEntriesOnlyBeatNegativeScores) {
    HallOfFame own = tableOfScores({50});
    EXPECT_EQ(mergeTables(own, HallOfFame{}), 0);

    HallOfFame negative = tableOfScores({50, 40, 30, 20, 10, 5, 4, 3, 2, 1, -1, -2});
    // The first empty entry beats -1; the next meets its twin and stays out.
    EXPECT_EQ(mergeTables(negative, HallOfFame{}), 1);
    // An empty entry counts as a score of 0. It goes in before -1, which moves down to the last
    // place, and -2 drops out.
    EXPECT_EQ(negative[10], HallOfFameEntry{});
    EXPECT_EQ(negative[11].score, -1);
}

// The second twin meets the first, which is already in the table by then. This depends on testing
// duplicates against the growing table and not against a copy made at the start.
TEST(MergeTables, TwinsInTheOtherFileAreTakenOnce) {
    HallOfFame own = tableOfScores({50});
    EXPECT_EQ(mergeTables(own, table({entry("Twin", "Hard", 300), entry("Twin", "Hard", 300)})), 1);
    EXPECT_EQ(own, table({entry("Twin", "Hard", 300), entry("Player 1", "Classic", 50)}));
}

TEST(MergeTables, EachEntryMeetsTheTableAsTheEarlierOnesLeftIt) {
    HallOfFame own = tableOfScores({120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10});
    // Taking 1000 pushes 10 out, so 15, which would have beaten 10, beats nothing left.
    EXPECT_EQ(mergeTables(own, table({entry("A", "Hard", 1000), entry("B", "Hard", 15)})), 1);
    EXPECT_EQ(own[0], entry("A", "Hard", 1000));
    EXPECT_EQ(own[11].score, 20);
}

// Only the blanks around the name go; those inside stay, so "TWO WORDS" is one file name. With
// nothing after the word the result is empty, not an error.
TEST(MergeFileName, IsTheTextAfterTheWordWithoutBlanksAround) {
    struct Case {
        std::string_view commandLine;
        std::string_view name;
    };
    const Case cases[] = {
        {"/ADDHOF A:\\BRIXFALL.HOF", "A:\\BRIXFALL.HOF"},
        {"/ADDHOF    X.HOF   ", "X.HOF"},
        {"/ADDHOF X", "X"},
        {"/ADDHOF ", ""},
        {"/ADDHOF  TWO WORDS ", "TWO WORDS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mergeFileName(c.commandLine), c.name) << c.commandLine;
    }
}

// The other file is changed for a forged one as soon as its first read has
// begun: a merge that opens it a second time merges the forgery unverified.
bool swapped = false;

// Called for the file operations of console with the path and the kind of call. The names are
// relative, so the test must stand in the folder. The flag limits the swap to the first read: a
// second rename would throw, as FORGED.HOF is gone by then. It returns 0, and the read goes on.
int swapOnFirstRead(const std::filesystem::path& path, console::ReadCall call) {
    if (!swapped && path.filename() == "OTHER.HOF" && call == console::ReadCall::Read) {
        std::filesystem::rename("FORGED.HOF", "OTHER.HOF");
        swapped = true;
    }
    return 0;
}

TEST(MergeHallOfFame, MergesTheBytesItVerifiedThoughTheFileIsSwappedAfterTheFirstRead) {
    testing::TemporaryDirectory folder;
    testing::WorkingDirectory in(folder.path);
    const HallOfFame own = table({entry("Zorvia", "Classic", 500)});
    ASSERT_TRUE(saveHallOfFameTable(own));
    hallOfFame = own;
    testing::writeWholeFile("OTHER.HOF", hallOfFameFileBytes(table({entry("Fair", "Hard", 700)})));
    // 32767 would stand first in the table, so a merge of these bytes could not go unnoticed.
    std::string forged = hallOfFameFileBytes(table({entry("Forged", "Hard", 32767)}));
    // Index 480 is the checksum, the last of the 481 bytes. Adding 1 changes it even at 255, where
    // the cast wraps.
    forged[480] = static_cast<char>(forged[480] + 1);  // a checksum that does not match
    testing::writeWholeFile("FORGED.HOF", forged);

    swapped = false;
    console::readFault = swapOnFirstRead;
    ::testing::internal::CaptureStdout();
    // The command ends by throwing ProgramEnd, on success as well, so the outcome has to be told
    // from the printed text.
    EXPECT_THROW(mergeHallOfFame("/ADDHOF OTHER.HOF"), console::ProgramEnd);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Taken out before the checks below read files themselves, so they see the disk without the
    // hook.
    console::readFault = nullptr;

    EXPECT_TRUE(swapped);
    EXPECT_NE(out.find("The job is done"), std::string::npos) << out;
    EXPECT_EQ(readHallOfFameFile("BRIXFALL.HOF"),
              table({entry("Fair", "Hard", 700), entry("Zorvia", "Classic", 500)}));
    EXPECT_EQ(testing::readWholeFile("OTHER.HOF"), forged) << "the other file is only read";
    // The table is shared by the tests of this process; left filled, it would leak into a later
    // one.
    hallOfFame = HallOfFame{};
}

}  // namespace
}  // namespace brixfall
