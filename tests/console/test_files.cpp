/*
 * Exercises file access by upper-case names, the text format of number lines and the replacing of
 * a file as a whole. The tests work in a temporary folder that is also the working directory, so
 * bare names such as "N.TXT" land there. The first group writes through open handles and reads
 * back either through the same layer or straight from the disk, which keeps the two directions
 * from hiding each other's errors. The second group saves through a temporary file that is flushed
 * and then renamed, and steps in between through a replaceable flush function and a callback told
 * of each step. Those callbacks share file-level variables, which a test must set before it starts
 * a save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "console/files.h"
#include "console/text.h"
#include "support/game_folder.h"

namespace brixfall::console {
namespace {

namespace fs = std::filesystem;
using testing::readWholeFile;
using testing::writeWholeFile;

// The order of the members matters: inFolder is built from folder.path, so folder has to come
// first. Destruction runs the other way round, so inFolder goes while the folder object is still
// alive.
struct Files : ::testing::Test {
    brixfall::testing::TemporaryDirectory folder;
    brixfall::testing::WorkingDirectory inFolder{folder.path};

    // A directory is listed in no particular order, so the names are sorted to make them
    // comparable. The sort goes by character code, which puts "BRIXFALL.HOF" before
    // "brixfall.cfg".
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder.path))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

// Every number of a file, nullopt for an item that is not one.
std::vector<std::optional<double>> readAll(std::string_view name) {
    // A file that cannot be opened gives the same empty list as a file without items, so a test
    // expecting an empty list does not tell the two apart.
    std::vector<std::optional<double>> values;
    auto file = openTextRead(name);
    if (!file) return values;
    // The read that reports the end carries no item, so its value is not stored. This is why
    // separators at the end of a file add nothing to the list.
    for (NumberRead read = readNumber(*file); !read.atEnd; read = readNumber(*file))
        values.push_back(read.value);
    return values;
}

// A number starts with a space or its minus sign, and each one but the last is padded to fourteen
// characters: " 0" plus 12 spaces, " 10 " plus 10, "-32768 " plus 7. The last one gets a single
// space and then the line end. The smallest 64-bit value is written as a subtraction because its
// digits without the sign do not fit a long long.
TEST(NumbersLine, FillsZonesOfFourteen) {
    struct Case {
        std::vector<long long> numbers;
        std::string line;
    };
    const Case cases[] = {
        {{0, 10}, " 0" + std::string(12, ' ') + " 10 \r\n"},
        {{10, 1}, " 10 " + std::string(10, ' ') + " 1 \r\n"},
        {{-5}, "-5 \r\n"},
        {{0}, " 0 \r\n"},
        {{}, "\r\n"},
        {{-32768, 32767}, "-32768 " + std::string(7, ' ') + " 32767 \r\n"},
        {{-9223372036854775807LL - 1}, "-9223372036854775808 \r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(numbersLine(c.numbers), c.line);
}

// Six padded numbers of 14 characters make 84, and the last one, " 1 ", adds 3, which gives the
// 87. The carriage return and line feed are the other 2.
TEST(NumbersLine, SevenSettingsMakeEightySevenCharactersAndTheLineEnd) {
    const std::array<long long, 7> settings{0, 1, 5, 0, 1, 0, 1};
    std::string expected;
    for (std::size_t i = 0; i < settings.size(); ++i)
        expected +=
            " " + std::to_string(settings[i]) + (i + 1 < settings.size() ? std::string(12, ' ') : " ");
    expected += "\r\n";
    std::string line = numbersLine(settings);
    EXPECT_EQ(line, expected);
    EXPECT_EQ(line.size(), 87u + 2);
}

// The file is closed before it is read, so no byte can still be waiting in a buffer. Comparing the
// raw contents with numbersLine first pins the format; reading the numbers back then covers the
// parser, with -3 for the sign.
TEST_F(Files, NumbersWrittenReadBack) {
    const std::array<long long, 7> settings{2, 1, 10, 15, 0, 1, -3};
    auto out = createWrite("BRIXFALL.CFG");
    ASSERT_TRUE(out);
    ASSERT_TRUE(writeNumbersLine(*out, settings));
    ASSERT_TRUE(closeFile(*out));
    EXPECT_EQ(readWholeFile("BRIXFALL.CFG"), numbersLine(settings));
    EXPECT_EQ(readAll("BRIXFALL.CFG"), (std::vector<std::optional<double>>{2, 1, 10, 15, 0, 1, -3}));
}

TEST_F(Files, ReadNumberTakesAnySeparators) {
    const std::vector<std::optional<double>> oneTwoThree{1, 2, 3};
    // Runs of separators count as one, so "1  ,, 2" has no empty item between its numbers, and
    // separators before the first number are skipped. The \x1a after the last 3 neither spoils
    // that number nor counts as an item.
    for (const char* text :
         {"1 2 3", "1,2,3", "1\r\n2\r\n3\r\n", "  1  ,, 2\n\n3 ", "1\t2\t3\x1a", "\r\n1\n2\n3"}) {
        writeWholeFile("N.TXT", text);
        EXPECT_EQ(readAll("N.TXT"), oneTwoThree) << text;
    }
}

TEST_F(Files, ReadNumberGivesNothingForAnItemThatIsNoNumberAndGoesOn) {
    struct Case {
        std::string text;
        std::vector<std::optional<double>> values;
    };
    // An item that is no number is consumed whole and leaves one nullopt, so the items after it
    // keep their places. The third text has eight items and gives eight nullopts; inf, nan and
    // 0x10 are among them although the C library's strtod would take them. In the last text the
    // explicit length 4 keeps the NUL, which becomes part of the item "4\0" and spoils it, while
    // the 5 is still read.
    const Case cases[] = {
        {"1 x 3", {1, std::nullopt, 3}},
        {"-2.5 +4 1e2 .5", {-2.5, 4, 100, 0.5}},
        {"1.2.3 . - e5 1e inf nan 0x10",
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt}},
        {std::string(100, '7') + " 8", {std::nullopt, 8}},
        {"", {}},
        {"   \r\n,,", {}},
        {std::string("4\0 5", 4), {std::nullopt, 5}},
    };
    for (const auto& c : cases) {
        writeWholeFile("N.TXT", c.text);
        EXPECT_EQ(readAll("N.TXT"), c.values) << c.text;
    }
}

// All 256 values are written, including NUL, carriage return, line feed and 26, so a translation
// of line ends or an early stop at a control code would show up in the length or the contents.
TEST_F(Files, RawBytesGoOutAndComeBackUnchanged) {
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    auto out = createWrite("RAW.BIN");
    ASSERT_TRUE(out);
    ASSERT_TRUE(writeText(*out, bytes));
    ASSERT_TRUE(syncFile(*out));
    ASSERT_TRUE(closeFile(*out));
    // A closed handle stays a valid object that refuses to write.
    EXPECT_FALSE(writeText(*out, "after close"));

    auto in = openRead("RAW.BIN");
    ASSERT_TRUE(in);
    EXPECT_EQ(fileLength(*in), 256u);
    // Asking for more than is there is no error: 300 wanted gives the 256 that exist, and 10
    // wanted from position 250 gives the six bytes 250 to 255.
    auto all = readBytes(*in, 300);
    EXPECT_EQ(std::string(all.begin(), all.end()), bytes);
    ASSERT_TRUE(seekTo(*in, 250));
    auto tail = readBytes(*in, 10);
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{250, 251, 252, 253, 254, 255}));
    // Seeking backwards works after a read that met the end, and byte 26 comes back as plain data.
    ASSERT_TRUE(seekTo(*in, 26));
    EXPECT_EQ(readBytes(*in, 1), std::vector<std::uint8_t>{26});
}

// Opening for writing is enough to empty the file; nothing has to be written to it.
TEST_F(Files, CreateWriteEmptiesAnExistingFile) {
    writeWholeFile("BRIXFALL.TMP", "old contents");
    auto out = createWrite("BRIXFALL.TMP");
    ASSERT_TRUE(out);
    ASSERT_TRUE(closeFile(*out));
    EXPECT_EQ(readWholeFile("BRIXFALL.TMP"), "");
}

TEST_F(Files, NamesMatchWithoutRegardToCase) {
    writeWholeFile("brixfall.cfg", " 1 \r\n");
    EXPECT_TRUE(fileExists("BRIXFALL.CFG"));
    EXPECT_TRUE(fileExists("Brixfall.Cfg"));
    // The whole name has to match, so a name that is merely the beginning of an existing one is
    // not found.
    EXPECT_FALSE(fileExists("BRIXFALL.CF"));
    EXPECT_EQ(readAll("BRIXFALL.CFG"), std::vector<std::optional<double>>{1});

    auto out = createWrite("BRIXFALL.CFG");  // the existing spelling is used
    ASSERT_TRUE(out);
    ASSERT_TRUE(writeText(*out, "new"));
    ASSERT_TRUE(closeFile(*out));
    EXPECT_EQ(names(), std::vector<std::string>{"brixfall.cfg"});
    EXPECT_EQ(readWholeFile("brixfall.cfg"), "new");

    auto created = createWrite("brixfall.hof");  // a new file gets the upper-case name
    ASSERT_TRUE(created);
    ASSERT_TRUE(closeFile(*created));
    EXPECT_EQ(names(), (std::vector<std::string>{"BRIXFALL.HOF", "brixfall.cfg"}));

    // The first call removes the file spelt "brixfall.cfg"; the second finds nothing under any
    // spelling and reports failure.
    EXPECT_TRUE(deleteFile("BRIXFALL.CFG"));
    EXPECT_FALSE(deleteFile("BRIXFALL.CFG"));
    EXPECT_EQ(names(), std::vector<std::string>{"BRIXFALL.HOF"});
}

// A folder of the right name counts as no file for the query, for opening and for deleting, and it
// gives the same refusal as a name that does not exist.
TEST_F(Files, ADirectoryIsNoFile) {
    fs::create_directory("BRIXFALL.DAT");
    EXPECT_FALSE(fileExists("BRIXFALL.DAT"));
    EXPECT_FALSE(openRead("BRIXFALL.DAT"));
    EXPECT_FALSE(deleteFile("BRIXFALL.DAT"));
    EXPECT_FALSE(openRead("MISSING.DAT"));
}

// The target is looked up without regard to case, so the new contents take over the spelling
// "brixfall.hof" and no second file in capitals appears beside it.
TEST_F(Files, RenameReplacesTheTargetInOneStep) {
    writeWholeFile("BRIXFALL.TMP", "new");
    writeWholeFile("brixfall.hof", "old");
    EXPECT_TRUE(renameFile("BRIXFALL.TMP", "BRIXFALL.HOF"));
    EXPECT_EQ(names(), std::vector<std::string>{"brixfall.hof"});
    EXPECT_EQ(readWholeFile("brixfall.hof"), "new");

    EXPECT_FALSE(renameFile("BRIXFALL.TMP", "BRIXFALL.HOF"));  // nothing to rename: the target stays
    EXPECT_EQ(readWholeFile("brixfall.hof"), "new");
}

TEST_F(Files, ReadOnlyFolderFailsCleanlyAndLosesNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    writeWholeFile("BRIXFALL.HOF", "kept");
    writeWholeFile("BRIXFALL.TMP", "pending");
    // Without write permission on the folder its entries can be neither added, renamed nor
    // removed, while files in it can still be reached. The checks up to the restore use EXPECT: a
    // failing ASSERT would leave the function with the folder still locked.
    fs::permissions(folder.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(createWrite("NEW.TXT"));
    EXPECT_FALSE(renameFile("BRIXFALL.TMP", "BRIXFALL.HOF"));
    EXPECT_FALSE(deleteFile("BRIXFALL.HOF"));
    fs::permissions(folder.path, fs::perms::owner_all);
    EXPECT_EQ(readWholeFile("BRIXFALL.HOF"), "kept");
    EXPECT_EQ(readWholeFile("BRIXFALL.TMP"), "pending");
}

// A folder stands where the file should go, so both creating and renaming onto it have to fail,
// and the source of the rename must survive with its contents.
TEST_F(Files, WritingOverADirectoryFailsCleanlyAndLosesNothing) {
    fs::create_directory("BRIXFALL.TMP");
    writeWholeFile("BRIXFALL.HOF", "kept");
    EXPECT_FALSE(createWrite("BRIXFALL.TMP"));
    EXPECT_FALSE(renameFile("BRIXFALL.HOF", "BRIXFALL.TMP"));
    EXPECT_EQ(readWholeFile("BRIXFALL.HOF"), "kept");
    EXPECT_TRUE(fs::is_directory("BRIXFALL.TMP"));
}

TEST_F(Files, ResolvePathMatchesEveryComponentWithoutRegardToCase) {
    fs::create_directories("Copy/Sub");
    writeWholeFile("Copy/Sub/brixfall.hof", "x");
    // The result is compared by file identity, not by text, so resolvePath is free to return any
    // spelling of the path. The given forms cover both kinds of slash, a doubled one and a leading
    // "./".
    const fs::path target = fs::path("Copy") / "Sub" / "brixfall.hof";
    for (const char* given : {"COPY\\SUB\\BRIXFALL.HOF", "COPY/SUB/BRIXFALL.HOF", "copy//sub\\Brixfall.Hof",
                              "./COPY/SUB/BRIXFALL.HOF"}) {
        auto found = resolvePath(given);
        ASSERT_TRUE(found) << given;
        EXPECT_TRUE(fs::equivalent(*found, target)) << given;
    }
    // The whole absolute path is put in capitals, so the folders above the temporary one have to
    // be matched without regard to case as well.
    auto absolute = resolvePath(upperCase((folder.path / "copy" / "sub" / "brixfall.hof").string()));
    ASSERT_TRUE(absolute);
    EXPECT_TRUE(fs::equivalent(*absolute, target));

    fs::create_directory("Other");
    brixfall::testing::WorkingDirectory inOther{folder.path / "Other"};
    auto up = resolvePath("..\\COPY\\SUB\\BRIXFALL.HOF");
    ASSERT_TRUE(up);
    EXPECT_TRUE(fs::equivalent(*up, folder.path / target));
    // These fail for different reasons: a missing folder in the middle, a drive letter, a missing
    // last name and an empty path.
    for (const char* missing : {"..\\COPY\\NONE\\BRIXFALL.HOF", "A:\\BRIXFALL.HOF", "..\\COPY\\SUB\\X", ""})
        EXPECT_FALSE(resolvePath(missing)) << missing;
}

}  // namespace
}  // namespace brixfall::console

namespace brixfall::console {
namespace {

namespace fs = std::filesystem;

// What each flush to the disk found in the file: its size then.
std::vector<long long> sizesAtSync;

// Takes the place of fsync: it notes the file's size and then does the real flush, so the save
// goes on normally. Other descriptors, such as that of a folder, are flushed but not noted, which
// lets a test expect one entry per save.
int recordSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) sizesAtSync.push_back(info.st_size);
    return ::fsync(fd);
}

struct Replacing : ::testing::Test {
    brixfall::testing::TemporaryDirectory folder;
    brixfall::testing::WorkingDirectory inFolder{folder.path};
    // syncToDisk outlives the test, so a replacement left in it would reach later tests. TearDown
    // also runs after a failed ASSERT.
    void TearDown() override { syncToDisk = ::fsync; }

    int temporaries(std::string_view temporary) const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder.path))
            count += isTemporaryOf(entry.path().filename().string(), temporary) ? 1 : 0;
        return count;
    }
};

// The bytes are out of the program's buffer before the flush: a flush of an
// empty file would leave nothing whole after a power cut.
TEST_F(Replacing, TheFlushFindsEveryByteInTheFile) {
    // The sizes run from one byte to 70000, so that both contents small enough to sit in a buffer
    // and contents written in several pieces are covered.
    for (const std::string& bytes : {std::string("x"), std::string(481, 'h'), std::string(70000, 'd')}) {
        sizesAtSync.clear();
        syncToDisk = recordSize;
        ASSERT_TRUE(replaceFileContents(folder.path / "TARGET", "TARGET.TMP", bytes));
        ASSERT_EQ(sizesAtSync.size(), 1u);
        EXPECT_EQ(sizesAtSync[0], static_cast<long long>(bytes.size()));
    }
}

// A second writer starting while the first one is between its steps (as
// another copy of the game would) gets a new file of its own: both saves
// succeed, the last rename wins, nothing is left behind.
const fs::path* nestedTarget = nullptr;
// Set by the test before each save and read by saveAgainAt, which is told nothing but the step.
SaveStep nestAt = SaveStep::Created;
bool nestedSaved = false;

void saveAgainAt(SaveStep step) {
    if (step != nestAt || nestedTarget == nullptr) return;
    // Clearing the pointer before the second save limits it to one per outer save, even if the
    // step is reported again.
    const fs::path* target = std::exchange(nestedTarget, nullptr);
    nestedSaved = replaceFileContents(*target, "TARGET.TMP", "second");
}

TEST_F(Replacing, TwoWritersNeverShareATemporaryFile) {
    // The four steps lie before the outer rename, so "first" wins in each round. With Created, the
    // outer save has its new file, the inner one writes "second" to another and renames it over
    // "old", and then the outer rename puts "first" on top.
    for (SaveStep step : {SaveStep::Created, SaveStep::Written, SaveStep::Synced, SaveStep::Closed}) {
        const fs::path target = folder.path / "TARGET";
        brixfall::testing::writeWholeFile(target, "old");
        nestedTarget = &target;
        nestAt = step;
        nestedSaved = false;
        EXPECT_TRUE(replaceFileContents(target, "TARGET.TMP", "first", saveAgainAt))
            << static_cast<int>(step);
        EXPECT_TRUE(nestedSaved) << static_cast<int>(step);
        EXPECT_EQ(brixfall::testing::readWholeFile(target), "first") << static_cast<int>(step);
        EXPECT_EQ(temporaries("TARGET.TMP"), 0) << static_cast<int>(step);
    }
}

// The count in the name of the new file the save just made.
unsigned long countSeen = 0;
// Has to point at the folder before noteCount is used as a callback, since it is dereferenced
// without a test.
const fs::path* countFolder = nullptr;

// Looks at the folder while the new file still has its temporary name; after the rename there
// would be nothing to see. What follows the prefix is the count, so process 4711 with
// "TARGET.TMP.4711.5" gives 5.
void noteCount(SaveStep step) {
    if (step != SaveStep::Created) return;
    const std::string prefix = "TARGET.TMP." + std::to_string(::getpid()) + ".";
    for (const auto& entry : fs::directory_iterator(*countFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) countSeen = std::max(countSeen, std::stoul(name.substr(prefix.size())));
    }
}

// A name the next save would take (this process's id and count) that is
// already there, as a writer of this id before a reboot may have left it:
// the save takes the next free one and leaves the file that was there.
TEST_F(Replacing, ANewFileNameAlreadyTakenIsPassedOver) {
    const fs::path target = folder.path / "TARGET";
    countFolder = &folder.path;
    // The first save reveals the current count, and the names after it are then occupied. With a
    // count of 5 and three taken, the files 6, 7 and 8 exist and the next save has to get past
    // them.
    for (const int taken : {1, 3}) {
        ASSERT_TRUE(replaceFileContents(target, "TARGET.TMP", "before", noteCount));
        std::vector<fs::path> planted;
        for (int i = 1; i <= taken; ++i) {
            planted.push_back(folder.path / ("TARGET.TMP." + std::to_string(::getpid()) + "." +
                                             std::to_string(countSeen + i)));
            brixfall::testing::writeWholeFile(planted.back(), "planted");
        }
        EXPECT_TRUE(replaceFileContents(target, "TARGET.TMP", "after")) << taken << " taken";
        EXPECT_EQ(brixfall::testing::readWholeFile(target), "after") << taken << " taken";
        for (const fs::path& file : planted) {
            EXPECT_EQ(brixfall::testing::readWholeFile(file), "planted") << file.filename();
            // Removed so that noteCount meets no planted file in the next round.
            fs::remove(file);
        }
    }
}

TEST_F(Replacing, LeftoversOfGoneWritersAreRemovedOthersKept) {
    struct Case {
        const char* what;
        std::string name;
        bool removed;
    };
    const std::string mine = "TARGET.TMP." + std::to_string(::getpid()) + ".999";
    // One save has to sort all of these. A name goes if it is the bare temporary name or ends in
    // the id of a process that no longer runs; 2147483646 serves as such an id. This process's own
    // id marks a file in use, and a foreign prefix or a suffix without id and count is left alone.
    const Case cases[] = {
        {"the bare name of older versions", "TARGET.TMP", true},
        {"a writer that is gone", "TARGET.TMP.2147483646.0", true},
        {"a writer still running", mine, false},
        {"another file's", "OTHER.TMP.2147483646.0", false},
        {"not a suffix of ours", "TARGET.TMP.old", false},
    };
    for (const Case& c : cases) brixfall::testing::writeWholeFile(folder.path / c.name, "left");
    ASSERT_TRUE(replaceFileContents(folder.path / "TARGET", "TARGET.TMP", "new"));
    for (const Case& c : cases) EXPECT_EQ(fs::exists(folder.path / c.name), !c.removed) << c.what;
}

TEST_F(Replacing, AFailedStepRemovesItsNewFile) {
    // The flush fails after the bytes were written, so the save has to give up before the rename:
    // the old contents stay and the new file is cleared away.
    syncToDisk = [](int) {
        errno = EIO;
        return -1;
    };
    brixfall::testing::writeWholeFile(folder.path / "TARGET", "old");
    EXPECT_FALSE(replaceFileContents(folder.path / "TARGET", "TARGET.TMP", "new"));
    EXPECT_EQ(brixfall::testing::readWholeFile(folder.path / "TARGET"), "old");
    EXPECT_EQ(temporaries("TARGET.TMP"), 0);
}

// The lock of a folder is taken in turns; a holder that does not let go
// costs a bounded wait, never a hang; a folder that is not there does not
// lock and does not wait.
TEST_F(Replacing, FolderLockIsTakenInTurnsAndNeverWaitsForEver) {
    using std::chrono::milliseconds;
    // The test never writes TARGET itself, so the lock has to depend on the folder alone. Both
    // contenders live in one process, so it must also tell two objects of the same process apart.
    // The end of the inner block releases it, and the next attempt succeeds with no waiting time
    // at all.
    const fs::path file = folder.path / "TARGET";
    {
        const FolderLock first(file, milliseconds(0));
        ASSERT_EQ(first.state(), LockState::Held);
        const FolderLock second(file, milliseconds(30));
        EXPECT_EQ(second.state(), LockState::Busy);
    }
    const FolderLock again(file, milliseconds(0));
    EXPECT_EQ(again.state(), LockState::Held);
    // A folder that does not exist gives Unsupported and not Busy, so a caller can tell "cannot
    // lock" from "somebody else has it".
    const FolderLock nowhere(folder.path / "gone" / "TARGET", milliseconds(1000));
    EXPECT_EQ(nowhere.state(), LockState::Unsupported);
}

// A file that is not there is missing, whatever stands in its way; one that
// is there but cannot be read is unreadable, and kept.
TEST_F(Replacing, MissingIsNotUnreadable) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& at);
        ReadOutcome outcome;
    };
    // Each case gets a path of its own, named after its description. A link without a target
    // counts as missing although the link itself exists. The folder plays the unreadable file
    // because, unlike missing permissions, it also stops the superuser.
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, ReadOutcome::Missing},
        {"a link to nowhere", [](const fs::path& at) { fs::create_symlink("NOWHERE", at); },
         ReadOutcome::Missing},
        {"a plain file", [](const fs::path& at) { brixfall::testing::writeWholeFile(at, "abc"); },
         ReadOutcome::Read},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }, ReadOutcome::Unreadable},
    };
    for (const Case& c : cases) {
        const fs::path at = folder.path / c.what;
        c.make(at);
        EXPECT_EQ(readFile(at, 100).outcome, c.outcome) << c.what;
    }
}

}  // namespace
}  // namespace brixfall::console
