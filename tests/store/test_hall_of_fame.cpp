/*
 * Tests the hall of fame from its bytes up to its ranking rules. A file is 481 bytes: twelve names
 * of 20, twelve records of an 8-byte mode and a 12-byte score, and one checksum byte. The expected
 * bytes come from the small helpers at the top, which work out the format apart from the scrambler
 * under test. The save functions take no path and write BRIXFALL.HOF in the working directory, so
 * the file tests run inside a temporary folder. Disk errors are put in through global hooks of the
 * console code, and a test that sets one puts it back before it ends.
 */
#include "store/hall_of_fame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "console/files.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

using testing::entry;
using testing::readWholeFile;
using testing::table;
using testing::tableOfScores;
using testing::writeWholeFile;

// The file format recomputed from its rule, apart from the code under test.
int keyAt(int n) { return (n - 1) % keyPeriod + 1; }
// Positions count from 1, so a caller with a zero-based index adds one. The cast to unsigned char
// comes before the sum because a plain char may be signed: a byte such as 0xFF would otherwise
// count as -1, and the remainder could turn negative.
char scrambledAt(char plain, int n) {
    return static_cast<char>((static_cast<unsigned char>(plain) + scrambleBase + keyAt(n)) % 256);
}
// Scrambles the plain bytes and appends their checksum, so 480 plain bytes give a file of 481. The
// sum is taken over the scrambled bytes as they are stored, not over the plain text; adding up the
// plain bytes would give another checksum.
std::string expectedFile(const std::string& plain) {
    std::string file;
    unsigned sum = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        file += scrambledAt(plain[i], static_cast<int>(i) + 1);
        sum += static_cast<unsigned char>(file.back());
    }
    return file + static_cast<char>(sum % 256);
}

// Each test works in a fresh folder of its own.
class HallOfFameFile : public ::testing::Test {
protected:
    // The order of these members matters. inFolder and hof are built from folder.path, so folder
    // must be declared first; and since members are destroyed in reverse order, inFolder ends its
    // work before the folder itself goes.
    testing::TemporaryDirectory folder;
    testing::WorkingDirectory inFolder{folder.path};
    std::filesystem::path hof = folder.path / "BRIXFALL.HOF";
};

TEST(Scrambler, EveryByteComesBackAtEveryPosition) {
    for (int n = 1; n <= 480; ++n) {
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // not end.
        for (int byte = 0; byte < 256; ++byte) {
            const auto plain = static_cast<std::uint8_t>(byte);
            ASSERT_EQ(unscrambleByte(scrambleByte(plain, n), n), plain) << "byte " << byte << " at " << n;
        }
    }
}

TEST(Scrambler, KeyRunsOnWithoutRestartingAtTheRecords) {
    for (int n = 1; n <= 480; ++n) {
        ASSERT_EQ(positionKey(n), keyAt(n));
        ASSERT_EQ(static_cast<char>(scrambleByte('A', n)), scrambledAt('A', n));
    }
    EXPECT_EQ(positionKey(keyPeriod), keyPeriod);
    EXPECT_EQ(positionKey(keyPeriod + 1), 1);
    // Position 241 is the first byte after the twelve names of 20 bytes, where the records of mode
    // and score begin. The key goes on counting from the names there, so a table can't be
    // scrambled in two halves that each start at position 1.
    EXPECT_EQ(positionKey(241), 240 % keyPeriod + 1);
}

TEST(Checksum, IsTheSumOfTheStoredBytesModuloTheFold) {
    struct Case {
        const char* what;
        std::string stored;
    };
    std::string ramp;
    for (int i = 0; i < 480; ++i) {
        ramp += static_cast<char>(i * 7 % 256);
    }
    // Worked for the middle case: 480 bytes of 255 add up to 122400, which is 478 times 256 plus
    // 32, so the checksum is 32. Bytes taken as signed would be no different modulo 256, but the
    // sum here is kept unsigned so that its remainder can't be negative.
    const Case cases[] = {
        {"zeros", std::string(480, '\0')},
        {"all 255, folded many times", std::string(480, '\xFF')},
        {"a ramp", ramp},
    };
    for (const Case& c : cases) {
        unsigned sum = 0;
        for (char b : c.stored) {
            sum += static_cast<unsigned char>(b);
        }
        EXPECT_EQ(hallOfFameChecksum(c.stored), sum % 256) << c.what;
    }
}

TEST_F(HallOfFameFile, BlankFileIsTheScrambledBlanksAndPassesAsTwelveEmptyEntries) {
    ASSERT_TRUE(writeBlankHallOfFameFile());
    const std::string bytes = readWholeFile(hof);
    EXPECT_EQ(bytes, expectedFile(std::string(480, ' ')));
    EXPECT_TRUE(verifyHallOfFameFile(hof));
    // The twelve score fields of this file are all blanks, not a written 0. They read as zero,
    // which is why the result equals a default table.
    EXPECT_EQ(readHallOfFameFile(hof), HallOfFame{});
}

TEST_F(HallOfFameFile, KnownTableHasItsExactBytes) {
    const HallOfFame known = table({
        entry("Zorvia", "Classic", 32767),
        entry("Max", "Bastard!", 1182),
        entry("Low", "Hard", -32768),
    });
    // All the names come first, padded to 20 bytes, and only then the records in the same order.
    // In a record the mode is padded on the right to 8 bytes and the score on the left to 12, so
    // "Classic" and 32767 stand 8 blanks apart.
    std::string plain = testing::padTo("Zorvia", 20) + testing::padTo("Max", 20) + testing::padTo("Low", 20) +
                        std::string(9 * 20, ' ');
    plain += "Classic        32767";
    plain += "Bastard!        1182";
    plain += "Hard          -32768";
    // An empty entry saved as part of a table gets a blank mode and a right-aligned 0. The blank
    // file holds a blank there instead, so the two files differ in their bytes although both read
    // back as empty entries.
    for (int i = 0; i < 9; ++i) {
        plain += std::string(8, ' ') + std::string(11, ' ') + "0";
    }
    ASSERT_EQ(plain.size(), 480u);
    EXPECT_EQ(plainHallOfFameBytes(known), plain);

    ASSERT_TRUE(saveHallOfFameTable(known));
    EXPECT_EQ(readWholeFile(hof), expectedFile(plain));
}

// Files written by this game, committed byte for byte: a change to the
// scrambler, the checksum or the layout shows here before players' files
// stop passing and are replaced by a blank one.
std::filesystem::path golden(std::string_view name) {
    return std::filesystem::path(BRIXFALL_SOURCE_DIR) / "tests/store/golden" / name;
}

// The table of golden/full.hof: names of every kind a player can type, all
// modes, and scores at both ends of the range.
HallOfFame goldenTable() {
    // The scores run from high to low, with the empty entry among the zeros. The second name fills
    // all 20 bytes, which shows that a full name needs no blank or terminator after it.
    return table({
        entry("Zorvia", "Classic", 32767),
        entry("ABCDEFGHIJKLMNOPQRST", "Bastard!", 32766),
        entry(std::string("\x01\x09\x1A\x7F\x80\xDF\xFE\xFF", 8) + " codes", "Hard", 10000),
        entry("   leading blanks", "Classic", 9999),
        entry(std::string("\x8E") + "rger \xDF\xDF\xDF", "Bastard!", 1182),
        entry("x", "Hard", 100),
        entry("One point", "Classic", 1),
        entry("Nothing at all", "Hard", 0),
        HallOfFameEntry{},
        entry("Minus one", "Bastard!", -1),
        entry("Deep below", "Classic", -9999),
        entry("Lowest possible", "Hard", -32768),
    });
}

TEST_F(HallOfFameFile, GoldenFilesReadBackAndAreWrittenAgainByteForByte) {
    struct Case {
        const char* file;
        HallOfFame table;
        bool (*write)(const HallOfFame&);
    };
    // The blank case must stay first. writeBlankHallOfFameFile leaves a sound file as it is, so
    // after full.hof had been written it would keep that table and the comparison with blank.hof
    // would fail. Its lambda only drops the table argument, to fit the same function pointer as
    // saveHallOfFameTable.
    const Case cases[] = {
        {"blank.hof", HallOfFame{}, [](const HallOfFame&) { return writeBlankHallOfFameFile(); }},
        {"full.hof", goldenTable(), saveHallOfFameTable},
    };
    for (const Case& c : cases) {
        const std::string committed = readWholeFile(golden(c.file));
        ASSERT_EQ(committed.size(), 481u) << c.file;
        EXPECT_TRUE(verifyHallOfFameFile(golden(c.file))) << c.file;
        EXPECT_EQ(readHallOfFameFile(golden(c.file)), c.table) << c.file;
        ASSERT_TRUE(c.write(c.table)) << c.file;
        EXPECT_EQ(readWholeFile(hof), committed) << c.file;
    }
}

TEST_F(HallOfFameFile, SavedTableReadsBackByteForByte) {
    // Names holding every byte value, 0 and 26 included, over two tables; every mode.
    const std::array<std::string, 4> modes{"Classic ", "Hard    ", "Bastard!", "        "};
    // One table holds 12 times 20, or 240, name bytes. The first covers 0 to 239; the second goes
    // on from 240, passes 255 and wraps to 0, so together they hold all 256 values.
    for (int first : {0, 240}) {
        HallOfFame all{};
        int value = first;
        for (std::size_t i = 0; i < all.size(); ++i) {
            for (char& c : all[i].name) {
                c = static_cast<char>(value++ % 256);
            }
            all[i].mode = modes[i % modes.size()];
            // The scores stay within 16 bits: value is 20 after the first name, which gives
            // -19260, and 480 after the last, which gives -2240. They rise down the table, so
            // reading back an equal table also shows that this save writes the entries in the
            // order given, without ranking them.
            all[i].score = static_cast<std::int16_t>(value * 37 - 20000);
        }
        ASSERT_TRUE(saveHallOfFameTable(all));
        EXPECT_TRUE(verifyHallOfFameFile(hof));
        EXPECT_EQ(readHallOfFameFile(hof), all);
        EXPECT_FALSE(std::filesystem::exists(folder.path / "BRIXFALL.TMP"));
    }
}

TEST_F(HallOfFameFile, ChangingAnyStoredByteFailsVerification) {
    ASSERT_TRUE(saveHallOfFameTable(tableOfScores({900, 800, 700})));
    const std::string good = readWholeFile(hof);
    // The offsets are the first and last name byte, the first mode byte, the last score byte and
    // the checksum itself. A change of 1 to 255 in one byte moves the sum, or the checksum, by an
    // amount that is not a multiple of 256, so none of them can go unnoticed.
    for (std::size_t at : {0u, 239u, 240u, 479u, 480u}) {
        for (int change = 1; change < 256; ++change) {
            std::string bad = good;
            bad[at] = static_cast<char>(static_cast<unsigned char>(bad[at]) + change);
            writeWholeFile(hof, bad);
            ASSERT_FALSE(verifyHallOfFameFile(hof)) << "byte " << at + 1 << " changed by " << change;
        }
    }
}

// 481 zero bytes have a matching checksum; so may any garbage, one time in
// 256. Fields the game cannot have written fail like a wrong checksum.
TEST_F(HallOfFameFile, FilesTheGameCannotHaveWrittenFailVerification) {
    const auto withChecksum = [](std::string stored) {
        return stored + static_cast<char>(hallOfFameChecksum(stored));
    };
    // A sound file with one plain field changed, its checksum made right again.
    const auto changed = [&](std::size_t at, std::string_view field) {
        std::string plain = plainHallOfFameBytes(tableOfScores({900, 800}));
        plain.replace(at, field.size(), field);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            plain[i] =
                static_cast<char>(scrambleByte(static_cast<std::uint8_t>(plain[i]), static_cast<int>(i) + 1));
        }
        return withChecksum(plain);
    };
    // Offsets into the plain bytes: the records start at 12 times 20, which is 240, and each takes
    // 20, with its score 8 bytes in. The twelfth score is therefore at 240 + 11 * 20 + 8 = 468.
    constexpr std::size_t mode1 = 240, score1 = 248, mode2 = 260, score12 = 468;
    struct Case {
        const char* what;
        std::string file;
    };
    // The two files of 255s fail for different reasons. In the first, the checksum byte is 255
    // where the sum calls for 32; the second carries the right 32 and is refused for its fields.
    // Some of the scores below are refused here though readScoreText gives a number for them, such
    // as 123 for "1 2 3".
    const Case cases[] = {
        {"481 zero bytes", std::string(481, '\0')},
        {"481 bytes of 255", std::string(481, '\xFF')},
        {"480 bytes of 255 and their checksum", withChecksum(std::string(480, '\xFF'))},
        {"480 zero bytes, their checksum and more", std::string(481, '\0') + "more"},
        {"a mode of another game", changed(mode1, "Classic!")},
        {"a mode in lower case", changed(mode2, "hard    ")},
        {"a mode of zero bytes", changed(mode2, std::string(8, '\0'))},
        {"letters in a score", changed(score1, "       12abc")},
        {"blanks inside a score", changed(score1, "       1 2 3")},
        {"a minus alone", changed(score1, "           -")},
        {"a minus after the digits", changed(score12, "          5-")},
        {"a score above the range", changed(score1, "       32768")},
        {"a score below the range", changed(score12, "      -32769")},
        {"a score of zero bytes", changed(score12, std::string(12, '\0'))},
    };
    for (const Case& c : cases) {
        writeWholeFile(hof, c.file);
        EXPECT_FALSE(verifyHallOfFameFile(hof)) << c.what;
    }
}

// What the game writes: the blank file, and any table of its modes and scores.
TEST_F(HallOfFameFile, EveryFileTheGameWritesPassesVerification) {
    ASSERT_TRUE(writeBlankHallOfFameFile());
    EXPECT_TRUE(verifyHallOfFameFile(hof)) << "the blank file";
    for (const char* mode : {"Classic", "Hard", "Bastard!", ""}) {
        for (int score : {32767, 10000, 1, 0, -1, -32768}) {
            ASSERT_TRUE(saveHallOfFameTable(table({entry("\x01\xFF name", mode, score)})));
            EXPECT_TRUE(verifyHallOfFameFile(hof)) << mode << " " << score;
        }
    }
}

TEST_F(HallOfFameFile, LengthDecidesWhatIsRead) {
    ASSERT_TRUE(saveHallOfFameTable(tableOfScores({5000})));
    const std::string good = readWholeFile(hof);

    writeWholeFile(hof, good + "trailing bytes are ignored");
    EXPECT_TRUE(verifyHallOfFameFile(hof));
    EXPECT_EQ(readHallOfFameFile(hof), tableOfScores({5000}));

    // 480 bytes are everything but the checksum, and even they are not read: 481 is the least
    // length, and readHallOfFameFile gives no table at all below it.
    for (std::size_t length : {0u, 1u, 480u}) {
        writeWholeFile(hof, good.substr(0, length));
        EXPECT_FALSE(verifyHallOfFameFile(hof)) << length << " bytes";
        EXPECT_FALSE(readHallOfFameFile(hof).has_value()) << length << " bytes";
    }
    EXPECT_FALSE(verifyHallOfFameFile(folder.path / "NONE.HOF"));
    EXPECT_FALSE(verifyHallOfFameFile(folder.path));  // a directory
}

TEST(ScoreText, ReadsNumbersAndTakesEverythingElseAsZero) {
    struct Case {
        std::string_view text;
        int score;
    };
    // Reading is more lenient than verification: blanks are skipped wherever they stand, a
    // misplaced sign or another character makes the whole text zero, and a number out of range
    // stops at the nearer end. The long runs of nines fill the 12-byte field and are too big for
    // 32 bits, so the digits can't simply be added up in an int.
    const Case cases[] = {
        {"           0", 0},
        {"       32767", 32767},
        {"      -32768", -32768},
        {"            ", 0},
        {"     -1", -1},
        {"  1 2 3", 123},
        {"  12abc", 0},
        {"-", 0},
        {"--5", 0},
        {"5-", 0},
        {"999999999999", 32767},
        {"-99999999999", -32768},
        {"\x01\xFF\x80", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readScoreText(c.text), c.score) << "'" << c.text << "'";
    }
}

TEST_F(HallOfFameFile, GarbageThatMatchesTheChecksumFailsAndReadsWithoutHarm) {
    std::string stored;
    std::uint32_t seed = 7;
    for (int i = 0; i < 480; ++i) {
        // The unsigned arithmetic wraps by definition, and the seed is fixed, so every run gets
        // the same garbage. The top byte is taken because the low bits of such a generator repeat
        // after a short period.
        seed = seed * 1664525u + 1013904223u;
        stored += static_cast<char>(seed >> 24);
    }
    stored += static_cast<char>(hallOfFameChecksum(stored));
    writeWholeFile(hof, stored);
    EXPECT_FALSE(verifyHallOfFameFile(hof));
    const std::optional<HallOfFame> read = readHallOfFameFile(hof);
    // readHallOfFameFile goes by the length alone, so it returns a table even for a file that
    // verification refuses. Callers that need a sound table must verify as well.
    ASSERT_TRUE(read.has_value());
    for (const HallOfFameEntry& e : *read) {
        EXPECT_EQ(e.name.size(), 20u);
        EXPECT_EQ(e.mode.size(), 8u);
    }
}

TEST_F(HallOfFameFile, SaveOverwritesALeftOverTemporaryFile) {
    writeWholeFile(folder.path / "BRIXFALL.TMP", std::string(2000, 'x'));
    ASSERT_TRUE(saveHallOfFameTable(tableOfScores({42})));
    EXPECT_EQ(readHallOfFameFile(hof), tableOfScores({42}));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "BRIXFALL.TMP"));
}

TEST_F(HallOfFameFile, FailedSaveLeavesTheOldFile) {
    ASSERT_TRUE(saveHallOfFameTable(tableOfScores({1000})));
    const std::string old = readWholeFile(hof);
    // Stands in for fsync and fails in its way, with -1 and errno set. The hook is global, so the
    // save is checked with EXPECT and not ASSERT: an ASSERT that failed would leave the test
    // before fsync is put back, and later saves in this process would fail too.
    console::syncToDisk = [](int) {  // the new file never reaches the disk
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(saveHallOfFameTable(tableOfScores({2000})));
    console::syncToDisk = ::fsync;
    EXPECT_EQ(readWholeFile(hof), old);
}

TEST_F(HallOfFameFile, SaveWritesTheTableInMemory) {
    hallOfFame = tableOfScores({77, 66});
    ASSERT_TRUE(saveHallOfFame());
    EXPECT_EQ(readHallOfFameFile(hof), tableOfScores({77, 66}));
}

// A save reads the file again and keeps what another copy stored since this
// copy read it; the entries this copy read at its start meet their twins
// and are not doubled.
TEST_F(HallOfFameFile, SaveKeepsWhatAnotherCopyStoredSince) {
    const HallOfFame atStart = table({entry("Ann", "Classic", 500), entry("Bob", "Hard", 300)});
    const HallOfFame ours =
        table({entry("Ann", "Classic", 500), entry("Cy", "Hard", 400), entry("Bob", "Hard", 300)});
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> fileNow;
        bool saved;
        HallOfFame expected;
    };
    // In the second case the file has Dee at 450 beside Ann and Bob, and memory has Cy at 400. The
    // merged table is Ann, Dee, Cy, Bob: the two entries both sides know appear once. A missing or
    // damaged file adds nothing and is written anew, while a folder in its place makes the store
    // fail.
    const Case cases[] = {
        {"as this copy read it", [&](const auto& at) { writeWholeFile(at, hallOfFameFileBytes(atStart)); },
         true, ours},
        {"with another copy's result",
         [&](const auto& at) {
             writeWholeFile(
                 at, hallOfFameFileBytes(table({entry("Dee", "Bastard!", 450), entry("Ann", "Classic", 500),
                                                entry("Bob", "Hard", 300)})));
         },
         true,
         table({entry("Ann", "Classic", 500), entry("Dee", "Bastard!", 450), entry("Cy", "Hard", 400),
                entry("Bob", "Hard", 300)})},
        {"with the same result saved by another copy",
         [&](const auto& at) { writeWholeFile(at, hallOfFameFileBytes(ours)); }, true, ours},
        {"gone", [](const auto&) {}, true, ours},
        {"damaged since", [](const auto& at) { writeWholeFile(at, std::string(481, 'x')); }, true, ours},
        {"a folder now", [](const auto& at) { std::filesystem::create_directory(at); }, false, ours},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(hof);
        c.fileNow(hof);
        // storeHallOfFame changes its argument into the merged table, so each case works on a copy
        // and ours stays as the starting point for the next.
        HallOfFame saving = ours;
        EXPECT_EQ(storeHallOfFame(saving), c.saved) << c.what;
        EXPECT_EQ(saving, c.expected) << c.what << ": the table in memory is the one saved";
        if (c.saved) {
            EXPECT_EQ(readHallOfFameFile(hof), c.expected) << c.what;
            EXPECT_NE(c.expected, HallOfFame{}) << c.what;
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(hof)) << c.what;
        }
    }
}

// A file read at start-up that cannot be read at the save (an I/O error, a
// permission taken away, a FIFO put in its place) is left as it is: the save
// fails, and the table in memory stays as it was.
TEST_F(HallOfFameFile, SaveRefusesAFileThatCannotBeReadNow) {
    const HallOfFame onDisk = tableOfScores({900, 800});
    const HallOfFame ours = tableOfScores({950, 900, 800});
    static std::filesystem::path faulty;
    static console::ReadCall faultyCall = console::ReadCall::Read;
    static int fault = 0;
    struct Case {
        const char* what;
        console::ReadCall call;
        int error;  // 0: the file itself is made unreadable
    };
    const Case cases[] = {
        {"an I/O error while reading", console::ReadCall::Read, EIO},
        {"the permission to read it taken away", console::ReadCall::Open, EACCES},
        {"a FIFO in its place", console::ReadCall::Open, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(hof);
        writeWholeFile(hof, hallOfFameFileBytes(onDisk));
        ASSERT_EQ(readVerifiedHallOfFame(hof).state, HallOfFameFileState::Sound) << "readable at start-up";
        hallOfFameFileUnreadable = false;
        if (c.error == 0) {
            std::filesystem::remove(hof);
            ASSERT_EQ(::mkfifo(hof.c_str(), 0600), 0);
        }
        faulty = hof, faultyCall = c.call, fault = c.error;
        // The lambda captures nothing and reads the static variables above, set anew for each
        // case. It returns the error number for the one file and call under test and 0 for others.
        // In the FIFO case it returns 0 throughout, so the store has to notice the FIFO by itself;
        // a plain blocking open for reading would wait for a writer and hang the test.
        console::readFault = [](const std::filesystem::path& path, console::ReadCall call) {
            return path.filename() == faulty.filename() && call == faultyCall ? fault : 0;
        };
        HallOfFame saving = ours;
        EXPECT_FALSE(storeHallOfFame(saving)) << c.what;
        console::readFault = nullptr;
        EXPECT_EQ(saving, ours) << c.what;
        if (c.error == 0) {
            EXPECT_TRUE(std::filesystem::is_fifo(hof)) << c.what << ": the FIFO is left";
        } else {
            EXPECT_TRUE(readWholeFile(hof) == hallOfFameFileBytes(onDisk)) << c.what << ": the file is left";
        }
    }
}

// A file that is not there is missing, even behind a link that leads
// nowhere; one there that cannot be read is unreadable, and kept.
TEST_F(HallOfFameFile, MissingIsNotUnreadable) {
    struct Case {
        const char* what;
        void (*make)(const std::filesystem::path& at);
        HallOfFameFileState state;
    };
    const Case cases[] = {
        {"nothing there", [](const std::filesystem::path&) {}, HallOfFameFileState::Missing},
        {"a link to nowhere",
         [](const std::filesystem::path& at) { std::filesystem::create_symlink("NOWHERE", at); },
         HallOfFameFileState::Missing},
        {"a plain file",
         [](const std::filesystem::path& at) { writeWholeFile(at, blankHallOfFameFileBytes()); },
         HallOfFameFileState::Sound},
        {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); },
         HallOfFameFileState::Unreadable},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(hof);
        c.make(hof);
        EXPECT_EQ(readVerifiedHallOfFame(hof).state, c.state) << c.what;
    }
}

// The blank file is written where none is, or where the file is damaged;
// one another copy saved meanwhile stays; behind a link the file it leads
// to is replaced, and the link stays.
TEST_F(HallOfFameFile, BlankFileReplacesOnlyAMissingOrDamagedFileAndKeepsALink) {
    const std::string sound = hallOfFameFileBytes(tableOfScores({900}));
    struct Case {
        const char* what;
        std::string before;  // "" for no file
        bool linked;
        std::string after;
    };
    const Case cases[] = {
        {"missing", "", false, blankHallOfFameFileBytes()},
        {"damaged", std::string(481, 'x'), false, blankHallOfFameFileBytes()},
        {"sound", sound, false, sound},
        {"damaged behind a link", std::string(481, 'x'), true, blankHallOfFameFileBytes()},
        {"sound behind a link", sound, true, sound},
    };
    const std::filesystem::path elsewhere = folder.path / "elsewhere";
    for (const Case& c : cases) {
        // remove_all takes away a link itself and not the file it leads to, so the folder
        // elsewhere is cleared separately.
        std::filesystem::remove_all(hof);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directory(elsewhere);
        const std::filesystem::path real = c.linked ? elsewhere / "SHARED.HOF" : hof;
        // A relative link target is resolved from the folder the link is in, so this leads to the
        // same file as real. The link hangs until the next line writes that file.
        if (c.linked) std::filesystem::create_symlink("elsewhere/SHARED.HOF", hof);
        if (!c.before.empty()) writeWholeFile(real, c.before);
        // The result is true for a sound file as well, where nothing is replaced: it tells that a
        // usable file is there, not that a blank one was written.
        EXPECT_TRUE(writeBlankHallOfFameFile()) << c.what;
        EXPECT_EQ(readWholeFile(real), c.after) << c.what;
        EXPECT_EQ(std::filesystem::is_symlink(hof), c.linked) << c.what;
    }
}

TEST(Ranking, TakesTheFirstStrictlyLowerScore) {
    const HallOfFame scores = tableOfScores({900, 800, 800, 700, 600, 500, 400, 300, 200, 100, 50, 10});
    struct Case {
        long long score;
        std::optional<int> place;
    };
    // Places count from 1, and a tie ranks below the scores it equals: 800 passes 900 and both
    // 800s and takes place 4. A score of 10 ties with the last entry and gets no place. Empty
    // entries count as 0, so a game of 0 points can't enter even an empty table.
    const Case cases[] = {
        {1000, 1}, {900, 2}, {801, 2}, {800, 4}, {11, 12}, {10, std::nullopt}, {0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rankingPlace(scores, c.score), c.place) << c.score;
    }
    EXPECT_EQ(rankingPlace(HallOfFame{}, 1), 1);
    EXPECT_EQ(rankingPlace(HallOfFame{}, 0), std::nullopt);
}

TEST(Ranking, ScoresAboveTheTableRangeAreStoredAtItsTop) {
    EXPECT_EQ(storedScore(40000), 32767);
    EXPECT_EQ(storedScore(32767), 32767);
    EXPECT_EQ(storedScore(123), 123);
    EXPECT_EQ(storedScore(-40000), -32768);
    // The game's score ranks, not its capped form: 99999 beats a stored 32767,
    // a game of exactly 32767 does not.
    EXPECT_EQ(rankingPlace(tableOfScores({32767, 5}), 99999), 1);
    EXPECT_EQ(rankingPlace(tableOfScores({32767, 5}), 32767), 2);
}

TEST(Ranking, InsertMovesTheRestDownAndDropsTheLast) {
    HallOfFame scores = tableOfScores({120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10});
    // The new 100 goes behind the old one, at index 3. The 90 moves to index 4, the 20 from index
    // 10 to 11, and the 10 drops out. The second insert then only ties with that last 20, so it
    // returns false and leaves the table alone.
    ASSERT_TRUE(insertEntry(scores, entry("New", "Hard", 100)));
    EXPECT_EQ(scores[3], entry("New", "Hard", 100));
    EXPECT_EQ(scores[2].score, 100);
    EXPECT_EQ(scores[4].score, 90);
    EXPECT_EQ(scores[11].score, 20);
    EXPECT_FALSE(insertEntry(scores, entry("Low", "Hard", 20)));
    EXPECT_EQ(scores[11].score, 20);
}

// The padding blanks are part of the name, since the mode field in the file is 8 bytes wide and
// verification refuses a mode that differs even in case.
TEST(ModeNames, AreEightCharacters) {
    EXPECT_EQ(modeName(GameMode::Classic), "Classic ");
    EXPECT_EQ(modeName(GameMode::Hard), "Hard    ");
    EXPECT_EQ(modeName(GameMode::Bastard), "Bastard!");
}

}  // namespace
}  // namespace brixfall
