/*
 * Checks how the seven game settings go to and from their one-line text file: the exact bytes
 * written, the repair of damaged content, and what a save does when the file has changed, gone or
 * become unreadable since the load. Most tests run in a temporary current directory, put a file
 * there, call loadSettings, change the global gameSettings, call saveSettings and compare the
 * bytes on disk. The load comes first where it matters, because a save tells this copy's changes
 * apart by what the last load found. Faults are injected through replaceable console hooks, which
 * each test puts back itself.
 */
#include "store/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <optional>
#include <string>

#include "console/files.h"
#include "support/game_folder.h"

namespace brixfall {
namespace {

using testing::readWholeFile;
using testing::writeWholeFile;

class SettingsFile : public ::testing::Test {
protected:
    // Declared before inFolder so that it is made first and destroyed last: the old current
    // directory is restored before this folder is deleted.
    testing::TemporaryDirectory folder;
    testing::WorkingDirectory inFolder{folder.path};
    std::filesystem::path cfg = folder.path / "BRIXFALL.CFG";

    // gameSettings is global and would carry one test's values into the next. Only it is restored
    // here; a test that changes settingsFileUnreadable or a console hook must undo that itself.
    void TearDown() override { gameSettings = deliveredSettings; }
};

TEST(SettingsLine, DeliveredFileIsTheProgramsOwnLine) {
    const std::string shipped =
        readWholeFile(std::filesystem::path(BRIXFALL_SOURCE_DIR) / "data/BRIXFALL.CFG");
    EXPECT_EQ(settingsLine(deliveredSettings), shipped);
    // Six zones of 14 columns make 84, the last value " 0 " or " 1 " adds 3 to give 87, and the
    // line end \r\n adds 2.
    EXPECT_EQ(shipped.size(), 87u + 2u);
}

TEST(SettingsLine, ValuesStartAtTheFourteenColumnZones) {
    const std::string line = settingsLine({2, 0, 10, 15, 0, 1, 0});
    const std::string gap(11, ' ');  // up to the next zone after a value of one digit
    EXPECT_EQ(line, " 2 " + gap + " 0 " + gap + " 10 " + std::string(10, ' ') + " 15 " +
                        std::string(10, ' ') + " 0 " + gap + " 1 " + gap + " 0 \r\n");
    // The third value starts at column 2 * 14 = 28. Its 14 characters are " 10 " and ten blanks of
    // fill.
    EXPECT_EQ(line.substr(28, 14), " 10           ");  // a speed of 10 is followed by 10 blanks
}

// Files written by this game, committed byte for byte, with their values
// written out here rather than taken from the code.
TEST_F(SettingsFile, GoldenFilesReadBackAndAreWrittenAgainByteForByte) {
    struct Case {
        const char* file;
        GameSettings values;
    };
    const Case cases[] = {
        {"delivered.cfg", {0, 1, 5, 0, 1, 0, 1}},
        {"changed.cfg", {2, 0, 10, 15, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const std::string committed =
            readWholeFile(std::filesystem::path(BRIXFALL_SOURCE_DIR) / "tests/store/golden" / c.file);
        writeWholeFile(cfg, committed);
        loadSettings();
        EXPECT_EQ(gameSettings, c.values) << c.file;
        gameSettings = c.values;
        // The file already holds the committed bytes, so after a failed save the comparison below
        // would pass without anything having been written; hence the test stops here.
        ASSERT_TRUE(saveSettings()) << c.file;
        EXPECT_EQ(readWholeFile(cfg), committed) << c.file;
    }
    EXPECT_EQ(readWholeFile(std::filesystem::path(BRIXFALL_SOURCE_DIR) / "data/BRIXFALL.CFG"),
              readWholeFile(std::filesystem::path(BRIXFALL_SOURCE_DIR) / "tests/store/golden/delivered.cfg"));
    EXPECT_EQ(deliveredSettings, (GameSettings{0, 1, 5, 0, 1, 0, 1}));
}

TEST_F(SettingsFile, SavedSettingsReadBack) {
    for (const GameSettings& settings :
         {GameSettings{2, 0, 10, 15, 0, 1, 0}, GameSettings{0, 1, 1, 0, 1, 0, 1},
          GameSettings{1, 1, 7, 3, 0, 0, 0}}) {
        gameSettings = settings;
        ASSERT_TRUE(saveSettings());
        EXPECT_EQ(readWholeFile(cfg), settingsLine(settings));
        // Wiped so that the comparison after the load can only succeed with values that came from
        // the file.
        gameSettings = {};
        loadSettings();
        EXPECT_EQ(gameSettings, settings);
    }
    // The temporary file must not outlive a successful save.
    EXPECT_FALSE(std::filesystem::exists(folder.path / settingsTemporaryName));
}

// Whatever the file holds, every value stays inside its label table.
TEST_F(SettingsFile, DamagedFilesGiveValuesInRange) {
    struct Case {
        const char* what;
        // A std::string, not a C string, because the binary row begins with a NUL byte and needs
        // its explicit length of 6.
        std::string content;
        GameSettings expected;
    };
    // A number outside its range moves to the nearest end: "9 -4 99 -1 7 2 5" gives 2 0 10 0 1 1
    // 1, and a third value of 0 becomes 1. Fractions round to the nearest whole number, 2.5 to 3.
    // An item that is no number, or is missing, takes the delivered value of its own position and
    // the later items keep theirs: "2 0 fast 4" gives 5 for the third value and still 4 for the
    // fourth. The 5000 digits count as no number, so they give the delivered 0, not the upper end
    // 2.
    const Case cases[] = {
        {"one line", "2 0 10 15 0 1 0\r\n", {2, 0, 10, 15, 0, 1, 0}},
        {"seven lines", "2\r\n0\r\n10\r\n15\r\n0\r\n1\r\n0\r\n", {2, 0, 10, 15, 0, 1, 0}},
        {"commas", "2,0,10,15,0,1,0", {2, 0, 10, 15, 0, 1, 0}},
        {"more than seven", "1 0 3 4 0 1 0 99 abc", {1, 0, 3, 4, 0, 1, 0}},
        {"empty", "", deliveredSettings},
        {"only blanks", "   \r\n  ", deliveredSettings},
        {"fewer than seven", "2 0 9", {2, 0, 9, 0, 1, 0, 1}},
        {"not a number first", "x 0 3 4 0 1 0", {0, 0, 3, 4, 0, 1, 0}},
        {"not a number inside", "2 0 fast 4 0 1 0", {2, 0, 5, 4, 0, 1, 0}},
        {"out of range", "9 -4 99 -1 7 2 5", {2, 0, 10, 0, 1, 1, 1}},
        {"far out of range", "1e300 -1e300 0 1e9 -9 9 9", {2, 0, 1, 15, 0, 1, 1}},
        {"not whole", "1.6 0.4 2.5 14.7 0 1 0", {2, 0, 3, 15, 0, 1, 0}},
        {"binary", std::string("\x00\xFF\x1A\x80 \x01", 6), deliveredSettings},
        {"a very long item", std::string(5000, '7') + " 0 3 4 0 1 0", {0, 0, 3, 4, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        writeWholeFile(cfg, c.content);
        gameSettings = {};
        loadSettings();
        EXPECT_EQ(gameSettings, c.expected) << c.what;
    }
}

TEST_F(SettingsFile, MissingFileGivesTheDeliveredValues) {
    // Values that differ from the delivered ones, so a load that left gameSettings alone would
    // fail the test.
    gameSettings = {2, 0, 10, 15, 0, 1, 0};
    loadSettings();
    EXPECT_EQ(gameSettings, deliveredSettings);
}

TEST_F(SettingsFile, FileOfAnotherCaseIsReadAndReplaced) {
    writeWholeFile(folder.path / "brixfall.cfg", "1 1 1 1 1 1 1\r\n");
    loadSettings();
    EXPECT_EQ(gameSettings, (GameSettings{1, 1, 1, 1, 1, 1, 1}));
    gameSettings.level = 9;
    ASSERT_TRUE(saveSettings());
    EXPECT_EQ(readWholeFile(folder.path / "brixfall.cfg"), settingsLine({1, 1, 1, 9, 1, 1, 1}));
    // The save must go to the name that was found; a second file differing only in case would
    // leave two candidates for the next load. This check needs a file system that tells case
    // apart.
    EXPECT_FALSE(std::filesystem::exists(cfg));
}

TEST_F(SettingsFile, FailedSaveLeavesTheOldFile) {
    writeWholeFile(cfg, settingsLine(deliveredSettings));
    console::syncToDisk = [](int) {  // the new file never reaches the disk
        errno = EIO;
        return -1;
    };
    loadSettings();
    gameSettings.gameMode = 2;
    // EXPECT rather than ASSERT, so that the real fsync is put back below even when this check
    // fails.
    EXPECT_FALSE(saveSettings());
    console::syncToDisk = ::fsync;
    EXPECT_EQ(readWholeFile(cfg), settingsLine(deliveredSettings));
}

TEST_F(SettingsFile, SaveOverwritesALeftOverTemporaryFile) {
    // Longer than the 89 bytes of a settings line: if the save wrote over it without truncating,
    // 211 z's would trail the new line.
    writeWholeFile(folder.path / settingsTemporaryName, std::string(300, 'z'));
    gameSettings.speed = 8;
    ASSERT_TRUE(saveSettings());
    EXPECT_EQ(readWholeFile(cfg), settingsLine(gameSettings));
}

// A save reads the file again: each value this copy changed is its own,
// every other one is what the file holds now, so a change another copy made
// to another value stays.
TEST_F(SettingsFile, SaveKeepsTheLastChangeOfEachValue) {
    const GameSettings atStart{0, 1, 5, 0, 1, 0, 1};
    struct Case {
        const char* what;
        GameSettings ours;
        std::optional<GameSettings> fileNow;  // nullopt: the file is gone
        GameSettings expected;
    };
    // In the third row the first value went from 0 to 2 here and to 1 in the file, so ours, 2,
    // wins. The second is still 1 here but 0 in the file, so the file's 0 is taken.
    const Case cases[] = {
        {"nobody else changed anything", {2, 1, 5, 0, 1, 0, 1}, atStart, {2, 1, 5, 0, 1, 0, 1}},
        {"another copy changed another value",
         {2, 1, 5, 0, 1, 0, 1},
         GameSettings{0, 1, 9, 0, 1, 0, 1},
         {2, 1, 9, 0, 1, 0, 1}},
        {"another copy changed the same value",
         {2, 1, 5, 0, 1, 0, 1},
         GameSettings{1, 0, 5, 0, 1, 0, 1},
         {2, 0, 5, 0, 1, 0, 1}},
        {"this copy changed a value back",
         {0, 1, 5, 0, 1, 0, 0},
         GameSettings{0, 1, 5, 7, 1, 0, 0},
         {0, 1, 5, 7, 1, 0, 0}},
        {"the file is gone", {2, 1, 5, 0, 1, 0, 1}, std::nullopt, {2, 1, 5, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        writeWholeFile(cfg, settingsLine(atStart));
        loadSettings();
        gameSettings = c.ours;
        // Done for every row, so that nullopt leaves no file at all.
        std::filesystem::remove(cfg);
        if (c.fileNow) writeWholeFile(cfg, settingsLine(*c.fileNow));
        ASSERT_TRUE(saveSettings()) << c.what;
        EXPECT_EQ(readWholeFile(cfg), settingsLine(c.expected)) << c.what;
        // The save also brings the merged values into the running game, not just into the file.
        EXPECT_EQ(gameSettings, c.expected) << c.what;
        // Guards the table itself: a row expecting the start values could pass with nothing
        // changed.
        EXPECT_NE(c.expected, atStart) << c.what;
    }
}

// A settings file that is not there is missing (the delivered values, the
// file may be written); one there that cannot be read is kept.
TEST_F(SettingsFile, MissingIsNotUnreadable) {
    struct Case {
        const char* what;
        void (*make)(const std::filesystem::path& at);
        bool unreadable;
    };
    const Case cases[] = {
        {"nothing there", [](const std::filesystem::path&) {}, false},
        {"a link to nowhere",
         [](const std::filesystem::path& at) { std::filesystem::create_symlink("NOWHERE", at); }, false},
        {"a plain file",
         [](const std::filesystem::path& at) { writeWholeFile(at, settingsLine(deliveredSettings)); }, false},
        {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }, true},
    };
    for (const Case& c : cases) {
        // Removes a link itself, not its target, and does nothing when the path is free.
        std::filesystem::remove_all(cfg);
        c.make(cfg);
        loadSettings();
        EXPECT_EQ(settingsFileUnreadable, c.unreadable) << c.what;
        EXPECT_EQ(gameSettings, deliveredSettings) << c.what;
    }
    // The folder row leaves the flag set, and TearDown does not clear it.
    settingsFileUnreadable = false;
}

// A file read at start-up that cannot be read at the save (a folder, a FIFO
// put in its place, an I/O error, a permission taken away) is kept as it is.
TEST_F(SettingsFile, SaveRefusesAFileThatCannotBeReadNow) {
    // Static, so that the hook's lambda can read them without a capture.
    static console::ReadCall faultyCall = console::ReadCall::Read;
    static int fault = 0;
    struct Case {
        const char* what;
        void (*replace)(const std::filesystem::path& at);  // null: the file stays, its reading fails
        console::ReadCall call;
        // 0 injects nothing: in those rows the replaced file itself makes the reading fail.
        int error;
    };
    const Case cases[] = {
        {"a folder in its place",
         [](const std::filesystem::path& at) {
             std::filesystem::remove(at);
             std::filesystem::create_directory(at);
         },
         console::ReadCall::Open, 0},
        {"a FIFO in its place",
         [](const std::filesystem::path& at) {
             std::filesystem::remove(at);
             ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
         },
         console::ReadCall::Open, 0},
        {"an I/O error while reading", nullptr, console::ReadCall::Read, EIO},
        {"the permission to read it taken away", nullptr, console::ReadCall::Open, EACCES},
    };
    for (const Case& c : cases) {
        // Needed before the write: a folder left by the row before cannot be opened as a file, and
        // opening a FIFO would wait for a reader.
        std::filesystem::remove_all(cfg);
        writeWholeFile(cfg, settingsLine(deliveredSettings));
        loadSettings();
        ASSERT_FALSE(settingsFileUnreadable) << c.what << ": readable at start-up";
        gameSettings.speed = 9;
        if (c.replace != nullptr) c.replace(cfg);
        faultyCall = c.call, fault = c.error;
        // Installed only after the load, so the start-up reading succeeds and just the save meets
        // the fault. Other file names get 0, no fault.
        console::readFault = [](const std::filesystem::path& path, console::ReadCall call) {
            return path.filename() == "BRIXFALL.CFG" && call == faultyCall ? fault : 0;
        };
        EXPECT_FALSE(saveSettings()) << c.what;
        // Left in place, it would make the next row's loadSettings fail too.
        console::readFault = nullptr;
        if (c.replace == nullptr) {
            EXPECT_EQ(readWholeFile(cfg), settingsLine(deliveredSettings)) << c.what << ": the file is left";
        } else {
            // Only the file type is checked, since reading a FIFO would wait for a writer. A save
            // that had put a new file in its place would show up as a regular file.
            EXPECT_FALSE(std::filesystem::is_regular_file(cfg)) << c.what << ": left as it is";
        }
    }
}

}  // namespace
}  // namespace brixfall
