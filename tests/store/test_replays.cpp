/*
 * Checks how finished games are stored as tape files in replays/, which of them are dropped later,
 * how tapes are brought over from another copy of the game, and how they are listed. The
 * in-process tests build tapes with game(), store them through keepTape() or bringTapes(), then
 * decode what lies on the disk and compare start times, so a start time serves as a game's
 * identity. These tests depend on the current directory, which Folder changes, because the game's
 * files are reached by relative names. Some also swap console::syncToDisk or the TZ variable, and
 * both must be put back before the next test. The end-to-end tests run the whole program in a
 * folder of its own and look at its output and files.
 */
#include "store/replays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "console/files.h"
#include "console/tape.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

namespace fs = std::filesystem;
using testing::entry;
using ::testing::HasSubstr;
using testing::readWholeFile;
using testing::table;
using testing::writeWholeFile;

constexpr std::int64_t boxingDay = 1798243200;  // 2026-12-26 00:00:00 UTC

// A finished game: started `recordedAt`, lasting `ticks`, with its outcome;
// games started at different times end with different wells.
console::Tape game(std::int64_t recordedAt, std::string_view name = {}, int mode = 0, int score = 0,
                   long long ticks = 182) {
    // The end tick is counted from the start tick, so the default of 182 ticks gives 1000 to 1182.
    // The mode is written twice, to the settings and to the outcome, so that the two agree. The
    // well digest comes from the start time alone: a tape copied and then given another date still
    // holds the same game.
    console::Tape tape;
    tape.header.recordedAt = recordedAt;
    tape.header.startTick = 1000;
    tape.header.seed = 1234;
    tape.header.settings.gameMode = mode;
    tape.outcome.name = std::string(name);
    tape.outcome.gameMode = mode;
    tape.outcome.score = score;
    tape.outcome.endTick = 1000 + ticks;
    tape.outcome.wellDigest = static_cast<std::uint64_t>(recordedAt);
    return tape;
}

// A game folder of our own as the current directory, with a hall of fame.
struct Folder {
    // The order of these members matters: the working directory and the replays path are both
    // initialized from root.path, and members are destroyed in reverse, so the working directory
    // is dealt with before the temporary directory goes.
    testing::TemporaryDirectory root;
    testing::WorkingDirectory in{root.path};
    fs::path replays = root.path / "replays";

    // By default the table on disk is readable and empty, so no entry asks for a tape and just the
    // newest games stay. A missing or unreadable table would be another situation, which the tests
    // set up themselves.
    explicit Folder(const HallOfFame& onDisk = {}) {
        writeWholeFile(root.path / "BRIXFALL.HOF", hallOfFameFileBytes(onDisk));
    }

    // The start times of the sound tapes kept, sorted.
    std::vector<std::int64_t> keptTimes() const {
        // Needs replays/ to exist, since the iterator throws on a missing folder. Files that do
        // not decode are passed over, which lets tests plant junk beside sound tapes.
        std::vector<std::int64_t> times;
        for (const fs::directory_entry& file : fs::directory_iterator(replays)) {
            // Folders and FIFOs are skipped before the read, because opening a FIFO that has no
            // writer would block the test.
            if (!file.is_regular_file() || file.is_fifo()) {
                continue;
            }
            const auto tape = console::decodeTape(readWholeFile(file.path()));
            if (const auto* sound = std::get_if<console::Tape>(&tape)) {
                times.push_back(sound->header.recordedAt);
            }
        }
        // Directory order is unspecified, so the times are sorted to be comparable with the
        // ascending lists the tests expect.
        std::sort(times.begin(), times.end());
        return times;
    }
    // Counts whatever is in the folder, sound or not, so a leftover temporary file shows up as a
    // difference from the number of kept times.
    std::size_t files() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(replays), fs::directory_iterator()));
    }
};

// Both ends are included: timesFrom(2, 21) gives twenty times, boxingDay + 2 to boxingDay + 21, in
// ascending order. If last is below first the list is empty.
std::vector<std::int64_t> timesFrom(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> times;
    for (std::int64_t t = first; t <= last; ++t) {
        times.push_back(boxingDay + t);
    }
    return times;
}

// Keeps nameless games started at boxingDay + first ... + last.
void keepGames(std::int64_t first, std::int64_t last, const HallOfFame& table = {}) {
    // Games are kept from oldest to newest, one call each, so the dropping of old tapes gets its
    // chance after each game. A failed ASSERT leaves this helper but not the calling test, which
    // goes on to its own checks.
    for (std::int64_t t = first; t <= last; ++t) {
        ASSERT_TRUE(keepTape(game(boxingDay + t), table)) << t;
    }
}

std::string nameOf(const console::Tape& tape) { return keptTapeName(tape); }

TEST(KeptTapeNames, AreNumbersOnlyAndTellTwoGamesApart) {
    // Negative numbers in a tape come out as 0 in the name: the start time -5 and the score -100
    // both do, while the seed 0xFFFFFFFF is printed unsigned as 4294967295. The player's name has
    // no part in it, so its slashes and dots cannot lead to another folder.
    console::Tape forged = game(-5, "../../etc/passwd", 0, -100);
    forged.header.seed = 0xFFFFFFFF;
    const std::string name = nameOf(forged);
    EXPECT_THAT(name, ::testing::MatchesRegex("0-4294967295-0-[0-9a-f]{16}\\.bxr"));
    EXPECT_TRUE(isKeptTapeName(name));

    // Two copies ending games in the same second with the same seed and score.
    console::Tape other = game(boxingDay);
    console::Tape same = other;
    // The well digest stays equal here and just the rows differ, so the sixteen hex digits at the
    // end must depend on more of the outcome than the well.
    same.outcome.rows = 1;
    EXPECT_NE(nameOf(other), nameOf(same));
    EXPECT_TRUE(nameOf(other).starts_with(std::to_string(boxingDay) + "-1234-0-"));

    // Each of these breaks the pattern in one way: no numbers, no digest, an extension or hex
    // digits in capitals, fifteen digits instead of sixteen, a letter in a number, something after
    // the extension, or a minus sign in front.
    for (const char* foreign :
         {"mine.bxr", "1-2-3.bxr", "1-2-3-0123456789abcdef.BXR", "1-2-3-0123456789ABCDEF.bxr",
          "1-2-3-0123456789abcde.bxr", "a-2-3-0123456789abcdef.bxr", "1-2-3-0123456789abcdef.bxr.tmp",
          "-1-2-3-0123456789abcdef.bxr"}) {
        EXPECT_FALSE(isKeptTapeName(foreign)) << foreign;
    }
}

TEST(KeptTapeNames, TheFileTypesMagicIsWhatEveryTapeBeginsWith) {
    // The desktop's file type description is a separate file that repeats the magic, the extension
    // and the MIME type. Comparing it with the constants and with a freshly encoded tape makes a
    // change on one side alone fail here.
    const std::string types = readWholeFile(fs::path(BRIXFALL_SOURCE_DIR) / "install/brixfall-replay.xml");
    const std::string tape = console::encodeTape(game(boxingDay));
    EXPECT_THAT(types,
                HasSubstr("<match type=\"string\" offset=\"0\" value=\"" + tape.substr(0, 3) + "\"/>"));
    EXPECT_THAT(types, HasSubstr("<glob pattern=\"*" + std::string(console::tapeExtension) + "\"/>"));
    EXPECT_THAT(types, HasSubstr("type=\"" + std::string(console::tapeMimeType) + "\""));
}

TEST(TapeMatches, NameModeAndStoredScore) {
    struct Case {
        const char* what;
        console::Tape tape;
        HallOfFameEntry entry;
        bool matches;
    };
    // Modes are numbers in a tape and words in the table: 0 is Classic, 1 is Hard. A table score
    // stops at 32767, so a tape with 40000 has to match an entry of 32767, or the highest scores
    // would lose their tapes. A nameless game must not match an empty entry, since otherwise any
    // free row of the table would hold on to a tape.
    const Case cases[] = {
        {"the same game", game(1, "Zorvia", 1, 700), entry("Zorvia", "Hard", 700), true},
        {"another name", game(1, "Zorvia", 1, 700), entry("Zorvia2", "Hard", 700), false},
        {"the name in another case", game(1, "zorvia", 1, 700), entry("Zorvia", "Hard", 700), false},
        {"another mode", game(1, "Zorvia", 2, 700), entry("Zorvia", "Hard", 700), false},
        {"another score", game(1, "Zorvia", 1, 706), entry("Zorvia", "Hard", 700), false},
        {"a score above what the table stores", game(1, "Max", 0, 40000), entry("Max", "Classic", 32767),
         true},
        {"a name of twenty", game(1, "ABCDEFGHIJKLMNOPQRST", 0, 5),
         entry("ABCDEFGHIJKLMNOPQRST", "Classic", 5), true},
        {"a game that earned no name", game(1, "", 0, 0), HallOfFameEntry{}, false},
        {"inner blanks count", game(1, "Ann Lee", 0, 5), entry("Ann  Lee", "Classic", 5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tapeMatches(c.tape, c.entry), c.matches) << c.what;
    }
}

TEST(KeepTape, TheLastTwentyGames) {
    struct Case {
        std::int64_t games;
        std::vector<std::int64_t> kept;
    };
    // Twenty is the limit, so the cases lie on both sides of it: the 21st game pushes out game 1,
    // and after 35 games 35 - 20 = 15 are gone, leaving 16 to 35.
    const Case cases[] = {
        {1, timesFrom(1, 1)},
        {20, timesFrom(1, 20)},
        {21, timesFrom(2, 21)},
        {35, timesFrom(16, 35)},
    };
    for (const Case& c : cases) {
        // A new folder per case, so tapes of one case cannot count towards the limit in the next.
        Folder folder;
        keepGames(1, c.games);
        EXPECT_EQ(folder.keptTimes(), c.kept) << c.games << " games";
        EXPECT_EQ(folder.files(), c.kept.size()) << "no temporary file left";
    }
}

TEST(KeepTape, TheGameBehindEachEntryStaysAsLongAsTheEntry) {
    struct Case {
        const char* what;
        HallOfFame inMemory;  // the program's table when the later games end
        HallOfFame onDisk;    // BRIXFALL.HOF meanwhile
        std::vector<std::int64_t> kept;
    };
    // Games 1 to 3 earned names; 25 nameless games follow.
    const HallOfFame all =
        table({entry("Ann", "Classic", 500), entry("Bob", "Hard", 300), entry("Bob", "Hard", 300)});
    const HallOfFame annOnly = table({entry("Ann", "Classic", 500)});
    const HallOfFame oneBob = table({entry("Bob", "Hard", 300)});
    // Adds the newest twenty, games 9 to 28, to the tapes that entries hold. The argument is a
    // copy, so it can be extended, and its times lie below 9, so the result is already sorted.
    auto with = [](std::vector<std::int64_t> first) {
        for (std::int64_t t : timesFrom(9, 28)) first.push_back(t);
        return first;
    };
    // A tape stays if the table in memory or the one on disk needs it. With Ann in memory and one
    // Bob on disk, games 1 and 2 both stay. Needs are not added up across the tables: one Bob in
    // both still holds one tape. Games 2 and 3 fit that single entry equally well, and the older
    // one, game 2, is taken.
    const Case cases[] = {
        {"every entry in the table", all, all, with({boxingDay + 1, boxingDay + 2, boxingDay + 3})},
        {"Ann pushed out, in memory and on disk", oneBob, oneBob, with({boxingDay + 2})},
        {"twins: the older game stands higher", oneBob, HallOfFame{}, with({boxingDay + 2})},
        {"another copy stored the entries", HallOfFame{}, all,
         with({boxingDay + 1, boxingDay + 2, boxingDay + 3})},
        {"each table has some", annOnly, oneBob, with({boxingDay + 1, boxingDay + 2})},
        {"no entry left", HallOfFame{}, HallOfFame{}, with({})},
    };
    for (const Case& c : cases) {
        Folder folder(all);
        // The named games are kept while the full table is both in memory and on disk. The table
        // on disk is swapped afterwards, so what stays is decided by the later, nameless games.
        ASSERT_TRUE(keepTape(game(boxingDay + 1, "Ann", 0, 500), all));
        ASSERT_TRUE(keepTape(game(boxingDay + 2, "Bob", 1, 300), all));
        ASSERT_TRUE(keepTape(game(boxingDay + 3, "Bob", 1, 300), all));
        writeWholeFile("BRIXFALL.HOF", hallOfFameFileBytes(c.onDisk));
        keepGames(4, 28, c.inMemory);
        EXPECT_EQ(folder.keptTimes(), c.kept) << c.what;
    }
}

TEST(KeepTape, AHallOfFameThatCannotBeReadLetsNoTapeGo) {
    Folder folder;
    keepGames(1, 20);
    // While the table is unreadable nothing is dropped, so five games beyond the limit pile up to
    // 25 tapes.
    writeWholeFile("BRIXFALL.HOF", std::string(481, 'x'));  // which tapes its entries need is unknown
    keepGames(21, 25);
    EXPECT_EQ(folder.keptTimes(), timesFrom(1, 25));
    writeWholeFile("BRIXFALL.HOF", hallOfFameFileBytes({}));
    // One more game with a readable table clears the whole backlog, not just one tape: of 26
    // tapes, 1 to 6 go at once and 7 to 26 remain.
    keepGames(26, 26);
    EXPECT_EQ(folder.keptTimes(), timesFrom(7, 26));
}

TEST(KeepTape, DamagedAndForeignFilesAreLeftAloneAndCountForNothing) {
    Folder folder;
    fs::create_directory(folder.replays);
    const std::string good = console::encodeTape(game(boxingDay + 100));
    struct Planted {
        const char* name;
        std::string bytes;
    };
    // The space after \x01 in the first entry ends the hex escape; without it the d and a of
    // "damaged" would be read as further hex digits. The oversized file is one byte above the
    // limit, the smallest size that exceeds it.
    const Planted planted[] = {
        {"0-0-0-0000000000000000.bxr", "BXR\x01 damaged"},                // named as ours, damaged
        {"1-2-3-0123456789abcdef.bxr", good.substr(0, good.size() - 1)},  // ours, cut short
        {"from-a-friend.bxr", good},                                      // sound, named by the player
        {"notes.bxr", "a shopping list"},
        {"2-2-2-2222222222222222.bxr", std::string(console::tapeSizeLimit + 1, 'B')},
        {"README", "not a tape"},
    };
    for (const Planted& p : planted) {
        writeWholeFile(folder.replays / p.name, p.bytes);
    }
    // A folder and a FIFO under well-formed tape names: the name alone must not be enough for
    // something to be counted, opened or removed.
    fs::create_directory(folder.replays / "3-3-3-3333333333333333.bxr");
    ASSERT_EQ(mkfifo((folder.replays / "4-4-4-4444444444444444.bxr").c_str(), 0644),
              0);  // opening it would block

    keepGames(1, 25);
    // The planted things take none of the twenty places: games 6 to 25 stay as they would in an
    // empty folder. The friend's tape at +100 is later than all of them, so appending it keeps the
    // list sorted.
    std::vector<std::int64_t> expected = timesFrom(6, 25);
    expected.push_back(boxingDay + 100);  // the friend's
    EXPECT_EQ(folder.keptTimes(), expected);
    for (const Planted& p : planted) {
        EXPECT_EQ(readWholeFile(folder.replays / p.name), p.bytes) << p.name;
    }
    EXPECT_TRUE(fs::is_directory(folder.replays / "3-3-3-3333333333333333.bxr"));
    EXPECT_TRUE(fs::is_fifo(folder.replays / "4-4-4-4444444444444444.bxr"));
}

// Has the signature of fsync so that it can take its place in console::syncToDisk, and sets errno
// as a failing system call does.
int failedFlush(int) {
    errno = EROFS;
    return -1;
}

// Tests run as root, where modes stop nothing: a flush that fails as on a
// read-only device stands in for the folder's mode then.
TEST(KeepTape, AFolderThatCannotBeWrittenKeepsNoTapeAndLosesNone) {
    struct Case {
        const char* what;
        void (*block)(const Folder&);
    };
    // Owner read and execute still allow listing and opening the tapes, but not creating, renaming
    // or removing anything in the folder.
    const Case cases[] = {
        {"replays/ read-only",
         [](const Folder& f) {
             fs::permissions(f.replays, fs::perms::owner_read | fs::perms::owner_exec);
             if (geteuid() == 0) console::syncToDisk = failedFlush;
         }},
        {"every flush fails", [](const Folder&) { console::syncToDisk = failedFlush; }},
    };
    for (const Case& c : cases) {
        Folder folder;
        // The folder is filled to the limit first. One more game would normally push out the
        // oldest, so a keep that dropped tapes before its own was stored would show as a missing
        // game 1.
        keepGames(1, 20);
        const auto before = folder.keptTimes();
        const auto flush = console::syncToDisk;
        c.block(folder);
        EXPECT_FALSE(keepTape(game(boxingDay + 30), {})) << c.what;
        // Flush and folder mode are restored before the checks: the next case has to fill its
        // folder with working flushes, and the temporary directory can be emptied only when its
        // owner may write.
        console::syncToDisk = flush;
        fs::permissions(folder.replays, fs::perms::owner_all);
        EXPECT_EQ(folder.keptTimes(), before) << c.what;
        EXPECT_EQ(folder.files(), before.size()) << c.what;
    }
}

TEST(KeepTape, NoFolderToWriteIn) {
    struct Case {
        const char* what;
        void (*plant)(const fs::path& replays, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"replays is a file", [](const fs::path& r, const fs::path&) { writeWholeFile(r, "mine"); }},
        {"replays is a link to a folder",
         [](const fs::path& r, const fs::path& e) { fs::create_directory_symlink(e, r); }},
    };
    // Both cases expect a plain false. The empty folder at the link's end shows that nothing was
    // written through the link either.
    for (const Case& c : cases) {
        Folder folder;
        const fs::path elsewhere = folder.root.path / "elsewhere";
        fs::create_directory(elsewhere);
        c.plant(folder.replays, elsewhere);
        EXPECT_FALSE(keepTape(game(boxingDay), {})) << c.what;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
        // symlink_status does not follow links, so this holds just for the case with the plain
        // file, whose content must have survived.
        if (fs::is_regular_file(fs::symlink_status(folder.replays))) {
            EXPECT_EQ(readWholeFile(folder.replays), "mine");
        }
    }
}

TEST(KeepTape, APlantedLinkIsReplacedNeverWrittenThrough) {
    Folder folder;
    fs::create_directory(folder.replays);
    const fs::path victim = folder.root.path / "victim";
    writeWholeFile(victim, "precious");
    const console::Tape tape = game(boxingDay);
    fs::create_symlink(victim, folder.replays / nameOf(tape));
    // The second link replaces the four characters of ".bxr" with ".tmp". Both names lead to the
    // victim, so opening either for writing without care would overwrite "precious".
    fs::create_symlink(victim, folder.replays / (nameOf(tape).substr(0, nameOf(tape).size() - 4) + ".tmp"));

    ASSERT_TRUE(keepTape(tape, {}));
    EXPECT_EQ(readWholeFile(victim), "precious");
    // The link itself has given way to a regular file holding the tape. Reading the content alone
    // would not show this, because a read follows links.
    EXPECT_FALSE(fs::is_symlink(folder.replays / nameOf(tape)));
    EXPECT_EQ(readWholeFile(folder.replays / nameOf(tape)), console::encodeTape(tape));
}

// Two processes keep games into one folder at once, their names alike but
// for the digest; none of the newest twenty may go missing.
TEST(KeepTape, TwoCopiesAtOnceLoseNoTape) {
    Folder folder;
    constexpr int perCopy = 15;
    std::vector<pid_t> copies;
    for (int copy = 0; copy < 2; ++copy) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child cannot report failures to the parent's test run, so it collects them in a
            // flag and passes them on as its exit status.
            bool all = true;
            for (int t = 1; t <= perCopy; ++t) {
                console::Tape tape = game(boxingDay + t);
                tape.outcome.rows = copy;  // the same second, seed and score
                // keepTape stands on the left so that it still runs after an earlier failure; the
                // other way round, && would skip the remaining games.
                all = keepTape(tape, {}) && all;
            }
            // _exit skips destructors and exit handlers. A normal return would run Folder's
            // clean-up in the child and go on with the tests there, while the other processes
            // still use the folder.
            _exit(all ? 0 : 1);
        }
        copies.push_back(child);
    }
    // Both children must have ended before the folder is read, and waiting for each also leaves no
    // zombie behind.
    for (const pid_t child : copies) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Two copies of 15 games make 30 tapes, two for each second. The newest twenty are therefore
    // the last ten seconds, 6 to 15, each of them twice.
    std::vector<std::int64_t> expected;
    for (std::int64_t t : timesFrom(6, perCopy)) expected.insert(expected.end(), {t, t});
    EXPECT_EQ(folder.keptTimes(), expected);
}

TEST(NewEntries, WhatTheMergeTook) {
    const HallOfFame before = table({entry("Ann", "Classic", 500), entry("Bob", "Hard", 300)});
    struct Case {
        const char* what;
        HallOfFame after;
        std::vector<HallOfFameEntry> taken;
    };
    // Entries are compared with their number, not just by presence: Ann with 500 stands once
    // before and twice after, so one of her is new. A plain "was it there before" would find
    // nothing and her twin's tape would not be brought.
    const Case cases[] = {
        {"nothing", before, {}},
        {"one in front",
         table({entry("Cy", "Hard", 900), entry("Ann", "Classic", 500), entry("Bob", "Hard", 300)}),
         {entry("Cy", "Hard", 900)}},
        {"a twin of an own entry",
         table({entry("Ann", "Classic", 500), entry("Ann", "Classic", 500), entry("Bob", "Hard", 300)}),
         {entry("Ann", "Classic", 500)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(newEntries(before, c.after), c.taken) << c.what;
    }
}

TEST(BringTapes, TheOtherCopysTapesOfTheEntriesTaken) {
    Folder folder;
    const fs::path other = folder.root.path / "other";
    fs::create_directories(other / "REPLAYS");  // found in any case
    const console::Tape cy = game(boxingDay + 1, "Cy", 1, 900);
    const console::Tape dee = game(boxingDay + 2, "Dee", 2, 600);
    writeWholeFile(other / "REPLAYS/cy.bxr", console::encodeTape(cy));
    writeWholeFile(other / "REPLAYS/dee.bxr", console::encodeTape(dee));
    writeWholeFile(other / "REPLAYS/junk.bxr", "BXR junk");
    // Cy has an entry and a tape, Eve an entry without a tape, and Dee a tape without an entry
    // taken. Just the first pair can lead to a kept file.
    const std::vector<HallOfFameEntry> taken = {entry("Cy", "Hard", 900), entry("Eve", "Classic", 100)};

    // The path names the other copy's table, and the tapes are looked for in the replays folder
    // beside it. What is found is stored under the game's own name for it, not as cy.bxr.
    EXPECT_EQ(bringTapes(other / "BRIXFALL.HOF", taken), 1);
    EXPECT_EQ(folder.keptTimes(), std::vector<std::int64_t>{boxingDay + 1});
    EXPECT_EQ(readWholeFile(folder.replays / nameOf(cy)), console::encodeTape(cy));
    // Brought again: the same file, not a second one.
    EXPECT_EQ(bringTapes(other / "BRIXFALL.HOF", taken), 1);
    // The second call still returns 1 although no file was added, so the result counts tapes that
    // are in place, including those that were there already.
    EXPECT_EQ(folder.files(), 1u);

    // The brought tape stays as long as its entry, beyond the last twenty.
    keepGames(10, 40, table({entry("Cy", "Hard", 900)}));
    // Of the 31 later games 21 to 40 are the newest twenty. Cy's tape at +1 is older than those
    // and stays because of the entry in the table passed in; being the oldest, it comes first.
    EXPECT_EQ(folder.keptTimes().front(), boxingDay + 1);
}

// Kept tapes are named by the game: the same game under another name typed,
// date or encoding is kept once, the first one staying as it was.
TEST(BringTapes, AGameKeptAlreadyIsNotKeptAgainUnderAnotherNameOrDate) {
    Folder folder;
    const console::Tape ann = game(boxingDay + 1, "Ann", 1, 900);
    ASSERT_TRUE(keepTape(ann, table({entry("Ann", "Hard", 900)})));
    const std::string kept = readWholeFile(folder.replays / nameOf(ann));

    const fs::path other = folder.root.path / "other";
    fs::create_directories(other / "replays");
    // Starts as a copy of ann, so the well digest and the rest of the outcome stay the same; the
    // changes touch just the typed name, the date and one setting.
    console::Tape thief = ann;
    thief.outcome.name = "Thief";
    thief.header.recordedAt = boxingDay + 99;
    thief.header.settings.display = 0;
    writeWholeFile(other / "replays/thief.bxr", console::encodeTape(thief));
    // From the first dash on, the names agree: seed, score and digest ignore all three changes.
    // Just the start time in front differs, so comparing whole file names would not be enough to
    // recognise the game.
    EXPECT_EQ(nameOf(thief).substr(nameOf(thief).find('-')), nameOf(ann).substr(nameOf(ann).find('-')));

    bringTapes(other / "BRIXFALL.HOF", std::vector{entry("Thief", "Hard", 900)});
    EXPECT_EQ(folder.keptTimes(), std::vector<std::int64_t>{boxingDay + 1});
    // Here the date is unchanged, so even the whole file name is the same. keepTape reports
    // success because the game is kept, yet the bytes with Ann's name must stay as they were.
    console::Tape renamed = ann;
    renamed.outcome.name = "Bob";
    ASSERT_TRUE(keepTape(renamed, table({entry("Ann", "Hard", 900)})));
    EXPECT_EQ(folder.files(), 1u);
    EXPECT_EQ(readWholeFile(folder.replays / nameOf(ann)), kept);

    // A file that only bears the game's name holds no game: the tape replaces it.
    const console::Tape cy = game(boxingDay + 2, "Cy", 1, 800);
    writeWholeFile(folder.replays / nameOf(cy), "BXR junk");
    ASSERT_TRUE(keepTape(cy, table({entry("Ann", "Hard", 900)})));
    EXPECT_EQ(readWholeFile(folder.replays / nameOf(cy)), console::encodeTape(cy));

    // Another game of the same seed, score and second is a file of its own.
    console::Tape anotherGame = ann;
    anotherGame.outcome.rows = 3;
    ASSERT_TRUE(keepTape(anotherGame, table({entry("Ann", "Hard", 900)})));
    // The three are Ann's game, Cy's, and the one with other rows, whose digest sets it apart from
    // Ann's.
    EXPECT_EQ(folder.files(), 3u);
}

TEST(BringTapes, NothingToBring) {
    struct Case {
        const char* what;
        bool otherFolder;
        std::vector<HallOfFameEntry> taken;
    };
    const Case cases[] = {
        {"the other copy keeps no tapes", false, {entry("Cy", "Hard", 900)}},
        {"the merge took nothing", true, {}},
        {"no tape of the entry taken", true, {entry("Zed", "Hard", 900)}},
    };
    for (const Case& c : cases) {
        Folder folder;
        const fs::path other = folder.root.path / "other";
        fs::create_directories(other);
        // Without this the other copy has a folder but no replays/ in it, which must count as
        // nothing to bring and not as an error.
        if (c.otherFolder) {
            fs::create_directory(other / "replays");
            writeWholeFile(other / "replays/cy.bxr", console::encodeTape(game(1, "Cy", 1, 900)));
        }
        EXPECT_EQ(bringTapes(other / "BRIXFALL.HOF", c.taken), 0) << c.what;
        // The folder is to be made when there is a tape to store, and a look that finds none must
        // leave no empty one behind.
        EXPECT_FALSE(fs::exists(folder.replays)) << c.what << ": replays/ made for nothing";
    }
}

// The runner plays the whole program in a copy of the game folder.
TEST(KeptTapesEndToEnd, TheMergeBringsTheTapesOfTheEntriesItTakes) {
    testing::GameFolder folder;
    folder.write("BRIXFALL.HOF", hallOfFameFileBytes(table({entry("Own", "Classic", 50)})));
    const fs::path other = folder.root.path / "other";
    fs::create_directories(other / "replays");
    writeWholeFile(other / "BRIXFALL.HOF",
                   hallOfFameFileBytes(table({entry("Cy", "Hard", 900), entry("Low", "Classic", 10)})));
    const console::Tape cy = game(boxingDay, "Cy", 1, 900);
    writeWholeFile(other / "replays/best.bxr", console::encodeTape(cy));
    writeWholeFile(other / "replays/low.bxr", console::encodeTape(game(boxingDay, "Low", 0, 10)));

    // The table's path is absolute, since the program runs in its own folder. The merge, the
    // search for tapes and their storing all happen in this one run.
    const testing::RunResult run = folder.run({.arguments = {"/addhof", (other / "BRIXFALL.HOF").string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("The job is done"));
    EXPECT_EQ(folder.read("replays/" + nameOf(cy)), console::encodeTape(cy));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.file("replays")), fs::directory_iterator()), 2)
        << "Low was taken too";
}

TEST(KeptTapesEndToEnd, AGameThatEarnsANameKeepsItsTapeWhateverLiesInReplays) {
    struct Case {
        const char* what;
        void (*plant)(const testing::GameFolder&);
        bool kept;
    };
    const Case cases[] = {
        {"no replays/ yet", [](const testing::GameFolder&) {}, true},
        {"replays/ full of junk",
         [](const testing::GameFolder& f) {
             fs::create_directory(f.file("replays"));
             f.write("replays/0-0-0-0000000000000000.bxr", "BXR\x01");
             // 2 << 20 is 2097152 bytes of junk, beside a short damaged file that bears a
             // well-formed tape name.
             f.write("replays/x.bxr", std::string(2 << 20, 'x'));
         },
         true},
        {"replays is a file", [](const testing::GameFolder& f) { f.write("replays", "mine"); }, false},
    };
    for (const Case& c : cases) {
        testing::GameFolder folder;
        c.plant(folder);
        const testing::RunResult run = folder.run(
            {.script = "1 Enter\n2 Enter\n4 Space\n6 Esc\n8 Enter\n12 text Zorvia\n13 Enter\n15 Esc\n"});
        // A tape that cannot be kept must not spoil the game: the run ends with status 0 and the
        // entry is saved even where replays is a file.
        ASSERT_EQ(run.status, 0) << c.what << run.err;
        // The table is read by its relative name, so the test has to stand in the program's folder
        // first.
        testing::WorkingDirectory in(folder.path);
        const std::optional<HallOfFame> saved = readHallOfFameFile("BRIXFALL.HOF");
        ASSERT_TRUE(saved) << c.what;
        EXPECT_EQ((*saved)[0].name, testing::padTo("Zorvia", 20)) << c.what;
        // With a plain file in the way there is no folder to walk through, and the iterator below
        // would throw.
        if (!c.kept) {
            EXPECT_EQ(folder.read("replays"), "mine") << c.what;
            continue;
        }
        int matching = 0;
        for (const fs::directory_entry& file : fs::directory_iterator(folder.file("replays"))) {
            const auto tape = console::decodeTape(readWholeFile(file.path()));
            const auto* sound = std::get_if<console::Tape>(&tape);
            // The null check comes first, so junk that does not decode is never dereferenced and
            // adds 0. The sum must be exactly 1: the tape of the game just played and no other.
            matching += sound != nullptr && tapeMatches(*sound, (*saved)[0]) ? 1 : 0;
        }
        EXPECT_EQ(matching, 1) << c.what;
    }
}

struct UtcTime {
    // Both members are filled before the constructor's body changes TZ. The old value is copied
    // into a string because setenv may invalidate the pointer from getenv, and the flag tells an
    // unset variable from an empty one.
    std::string previous = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
    bool had = std::getenv("TZ") != nullptr;
    UtcTime() { set("UTC"); }
    ~UtcTime() {
        if (had) {
            set(previous.c_str());
        } else {
            // An unset variable is removed again instead of being set to an empty string, which
            // has a meaning of its own. tzset makes the C library take up the change.
            unsetenv("TZ");
            tzset();
        }
    }
    static void set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
};

TEST(ReplayListing, GoodTapesByDateThenDamagedOnes) {
    UtcTime utc;
    Folder folder;
    fs::create_directory(folder.replays);
    // Start 3659 seconds after midnight shows as 01:00, the seconds being cut off. The length is
    // cut the same way: 1192 ticks are 65.5 seconds and show as 1:05, and 18 ticks, just under a
    // second, as 0:00.
    const console::Tape later = game(boxingDay + 3600 + 59, "Zorvia", 2, 1206, 1192);  // 65.5 s
    const console::Tape earlier = game(boxingDay, "", 0, 42, 18);                      // under a second
    console::Tape glyphs = game(boxingDay + 60, "\x1B[2J\x01", 1, 7, 0);
    // The file names run against the dates on purpose of the check: sorted by name b would lead,
    // sorted by date the order is c, d, b. Of the rest, a, e and f are listed as damaged in name
    // order, and notes.txt is left out for its extension.
    writeWholeFile(folder.replays / "b.bxr", console::encodeTape(later));
    writeWholeFile(folder.replays / "c.bxr", console::encodeTape(earlier));
    writeWholeFile(folder.replays / "d.bxr", console::encodeTape(glyphs));
    writeWholeFile(folder.replays / "a.bxr", "BXR\x01 cut");
    writeWholeFile(folder.replays / "e.bxr", "hello");
    writeWholeFile(folder.replays / "notes.txt", "not listed");
    fs::create_directory(folder.replays / "f.bxr");

    // A nameless game shows a dash. The name with control characters comes back byte for byte,
    // since the listing is compared here as strings and not as printed on a terminal.
    const std::vector<std::string> expected = {
        "2026-12-26 00:00  Classic      42  -                       0:00  c.bxr",
        "2026-12-26 00:01  Hard          7  \x1B[2J\x01                   0:00  d.bxr",
        "2026-12-26 01:00  Bastard!   1206  Zorvia                  1:05  b.bxr",
        "damaged: the tape is damaged or cut short (checksum)  a.bxr",
        "damaged: not a Brixfall tape  e.bxr",
        "damaged: not a regular file  f.bxr",
    };
    EXPECT_EQ(replayListing(), expected);
}

TEST(ReplayListingEndToEnd, PrintedOnStandardOutputTouchingNoFile) {
    UtcTime utc;
    testing::GameFolder folder;
    struct Case {
        const char* what;
        bool withTapes;
        std::string out;
    };
    // The order of the cases counts: they share one folder, and the first needs replays/ to be
    // absent, which the second then creates. The tape of 182 ticks shows as 0:10.
    const Case cases[] = {
        {"nothing kept", false, "No replays are kept in replays/ yet.\n"},
        {"a good and a damaged tape", true,
         "2026-12-26 00:00  Hard        900  Cy                      0:10  good.bxr\n"
         "damaged: not a Brixfall tape  bad.bxr\n"},
    };
    for (const Case& c : cases) {
        if (c.withTapes) {
            fs::create_directory(folder.file("replays"));
            folder.write("replays/good.bxr", console::encodeTape(game(boxingDay, "Cy", 1, 900, 182)));
            folder.write("replays/bad.bxr", "nothing");
        }
        // The option is accepted with a slash or two dashes and in either case. The second run
        // also shows that the first one changed nothing in what is listed.
        for (const char* word : {"/replays", "--REPLAYS"}) {
            const testing::RunResult run = folder.run({.arguments = {word}, .finalShot = false});
            EXPECT_EQ(run.status, 0) << c.what << run.err;
            EXPECT_EQ(run.out, c.out) << c.what << " " << word;
            EXPECT_FALSE(folder.has("BRIXFALL.HOF")) << "start-up did not run";
        }
    }
}

}  // namespace
}  // namespace brixfall
