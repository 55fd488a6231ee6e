// The start of the program as a player meets it: its files, its command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "store/hall_of_fame.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

using testing::GameFolder;
using ::testing::HasSubstr;
using testing::RunResult;
using ::testing::StartsWith;

// Runs the program in a prepared game folder and judges it from outside, by its exit status, its
// printed text, its last screen and the files it leaves. Each test takes a new GameFolder, spoils
// or adds files before run(), and reads the folder again afterwards. The expected output is put
// together from this constant plus a message or the usage text. The bytes of a blank hall of fame
// come from the program's own writer, so the tests hold no copy of that format.
const std::string loading = "\nLoading...\n\n";

std::string blankHallOfFameFile() {
    GameFolder scratch;
    // The writer takes no path, so the scratch folder has to be the working directory while it
    // runs.
    testing::WorkingDirectory in(scratch.path);
    writeBlankHallOfFameFile();
    return scratch.read("BRIXFALL.HOF");
}

// Only the top level is listed, and a subfolder counts by its name. A set makes the comparison
// independent of the order in which the directory is read.
std::set<std::string> filesIn(const GameFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Compared whole with EXPECT_EQ, so each blank and line break counts, down to the 77 dashes and
// the empty line at the end.
const std::string usage =
    "\n"
    "Brixfall v1.54 - (c) 1996 the Brixfall team, freeware\n"
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n"
    "\n"
    "To launch Brixfall you have just to type 'BRIXFALL'\n"
    "\n"
    "\n"
    "If you want to add the 'Hall of Fame' records from another Brixfall's copy,\n"
    "you have to use the following syntax:\n"
    "\n"
    "BRIXFALL /addhof <your_another_HOF_file>\n"
    "\n"
    "For example, if you have another Brixfall's copy on a floppy disk (copied\n"
    "from another computer) and you want to add its 'Hall of Fame' records to\n"
    "the Brixfall copy you're using, then you will have just to type:\n"
    "\n"
    "BRIXFALL /addhof A:\\BRIXFALL.HOF\n"
    "\n"
    "For more informations on the game, take a look in the BRIXFALL.TXT file!\n" +
    std::string(77, '-') + "\n\n";

TEST(StartUp, EachMissingFileIsReportedAndEndsTheProgram) {
    struct Case {
        std::vector<std::string> removed;
        std::string message;
    };
    // The program file is delivered as BRIXFALL, but its message speaks of BRIXFALL.EXE. In the
    // last case three files are gone and only BRIXFALL.DAT is named, so it is tested before the
    // text and the icon, whatever the order of removal here.
    const Case cases[] = {
        {{"BRIXFALL"}, "File BRIXFALL.EXE is missing!"},
        {{"BRIXFALL.DAT"}, "File BRIXFALL.DAT is missing!"},
        {{"BRIXFALL.CFG"}, "File BRIXFALL.CFG is missing!"},
        {{"BRIXFALL.TXT"}, "File BRIXFALL.TXT is missing!"},
        {{"BRIXFALL.ICO"}, "File BRIXFALL.ICO is missing!"},
        {{"BRIXFALL.ICO", "BRIXFALL.TXT", "BRIXFALL.DAT"},
         "File BRIXFALL.DAT is missing!"},  // the first only
    };
    for (const Case& c : cases) {
        GameFolder folder;
        for (const std::string& name : c.removed) {
            folder.remove(name);
        }
        const RunResult run = folder.run({.script = "1 Esc\n"});
        EXPECT_EQ(run.status, 0) << c.message;
        // The whole output is compared, so a second message after the first one would fail too.
        EXPECT_EQ(run.out, loading + c.message + "\n");
        EXPECT_FALSE(folder.has("BRIXFALL.HOF")) << "nothing is written before the files are all there";
    }
}

TEST(StartUp, ProgramFileCountsInAnyCaseWithOrWithoutItsEnding) {
    for (const char* name : {"BRIXFALL", "brixfall", "BRIXFALL.EXE", "Brixfall.exe"}) {
        GameFolder folder;
        // The delivered name goes first, so that only the spelling under test can satisfy the
        // check.
        folder.remove("BRIXFALL");
        folder.write(name, "program");
        const RunResult run = folder.run({.script = "1 Esc\n"});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_THAT(run.out, StartsWith(loading)) << name;
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr("missing"))) << name;
        // Not complaining is not enough: the title in row 2 of the last screen shows that the
        // program got through the menu to its farewell.
        EXPECT_THAT(testing::screenRow(run.finalText, 2), HasSubstr("Brixfall v1.54"))
            << "farewell after " << name;
    }
    GameFolder folder;
    folder.remove("BRIXFALL");
    std::filesystem::create_directory(folder.file("BRIXFALL"));  // a directory is no program file
    EXPECT_EQ(folder.run({}).out, loading + "File BRIXFALL.EXE is missing!\n");
}

TEST(StartUp, MissingHallOfFameIsWrittenBlankAndNothingElse) {
    GameFolder folder;
    // Taken before the run, so the expected set is this one plus BRIXFALL.HOF. No game is played
    // here, so a replays folder would be a difference as well.
    const std::set<std::string> before = filesIn(folder);
    const std::string cfg = folder.read("BRIXFALL.CFG");
    const RunResult run = folder.run({.script = "1 Esc\n"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.read("BRIXFALL.HOF"), blankHallOfFameFile());
    std::set<std::string> expected = before;
    expected.insert("BRIXFALL.HOF");
    EXPECT_EQ(filesIn(folder), expected);
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), cfg);
}

TEST(StartUp, DamagedHallOfFameIsSilentlyReplacedByABlankOne) {
    GameFolder good;
    {
        testing::WorkingDirectory in(good.path);
        saveHallOfFameTable(testing::tableOfScores({900, 800}));
    }
    const std::string valid = good.read("BRIXFALL.HOF");
    std::string changed = valid;
    // One flipped bit keeps the length at 481 bytes, so only a look at the content can find the
    // damage.
    changed[100] = static_cast<char>(changed[100] ^ 0x10);
    // 480 bytes of 255 and their checksum, and 481 zero bytes: both checksums
    // match, but no field is one the game writes.
    std::string ones(480, '\xFF');
    // The checksum is the last byte: 480 + 1 = 481, the full length of the file.
    ones += static_cast<char>(hallOfFameChecksum(ones));
    for (const std::string& damaged :
         {changed, valid.substr(0, 480), std::string("junk"), std::string(481, '\0'), ones}) {
        GameFolder folder;
        folder.write("BRIXFALL.HOF", damaged);
        const RunResult run = folder.run({.script = "1 Esc\n"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, StartsWith(loading + "\n"));  // no message: the farewell follows
        EXPECT_EQ(folder.read("BRIXFALL.HOF"), blankHallOfFameFile());
    }
}

// A player who shares one hall of fame between copies through links keeps
// sharing it: the damaged file the link leads to is replaced, the link stays.
TEST(StartUp, DamagedHallOfFameBehindALinkIsReplacedWhereTheLinkLeads) {
    GameFolder folder;
    const std::filesystem::path shared = folder.root.path / "shared";
    std::filesystem::create_directory(shared);
    testing::writeWholeFile(shared / "SHARED.HOF", "junk");
    // A relative target is resolved from the folder that holds the link, so ".." leads from the
    // game folder to the root, where "shared" was made.
    std::filesystem::create_symlink("../shared/SHARED.HOF", folder.file("BRIXFALL.HOF"));
    const RunResult run = folder.run({.script = "1 Esc\n"});
    ASSERT_EQ(run.status, 0) << run.err;
    // is_symlink looks at the link itself. A save that put a new file in place of the name would
    // leave a regular file here and fail.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("BRIXFALL.HOF")));
    EXPECT_EQ(testing::readWholeFile(shared / "SHARED.HOF"), blankHallOfFameFile());
}

TEST(StartUp, DamagedPictureIsDeletedAndReportedMissing) {
    GameFolder folder;
    std::string picture = folder.read("BRIXFALL.DAT");
    // The size stays the same and one byte differs, so the picture's content has to be checked,
    // not just its presence.
    picture[1000] = static_cast<char>(picture[1000] + 1);
    folder.write("BRIXFALL.DAT", picture);
    const RunResult run = folder.run({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, loading + "File BRIXFALL.DAT is missing!\n");
    // The damaged file is really gone, which makes the message about it true.
    EXPECT_FALSE(folder.has("BRIXFALL.DAT"));
}

TEST(StartUp, AnyOtherCommandLinePrintsTheUsage) {
    // The arguments are joined with single blanks before they are looked at, and the merge form
    // needs "/addhof" followed by a blank. "/addho", "f", "X" becomes "/addho f X", which breaks
    // the word and so gets the usage.
    const std::vector<std::vector<std::string>> commandLines = {
        {"/addhof"},                             // the blank is missing
        {"/ADDHOFX.HOF"},                        // so it is here
        {"hello"},        {"/addho", "f", "X"},  // joined with blanks: "/ADDHO F X"
        {"-h"},
    };
    for (const auto& arguments : commandLines) {
        GameFolder folder;
        // A valid table is laid down first, so the comparison after the run shows that printing
        // the usage leaves it alone.
        folder.write("BRIXFALL.HOF", blankHallOfFameFile());
        const std::string hof = folder.read("BRIXFALL.HOF");
        const RunResult run = folder.run({.arguments = arguments});
        EXPECT_EQ(run.status, 0) << arguments[0];
        EXPECT_EQ(run.out, loading + usage) << arguments[0];
        EXPECT_EQ(folder.read("BRIXFALL.HOF"), hof);
    }
}

// Both faults are present at once, and the output holds only the message about the file, without
// the usage.
TEST(StartUp, FilesAreTestedBeforeTheCommandLine) {
    GameFolder folder;
    folder.remove("BRIXFALL.ICO");
    EXPECT_EQ(folder.run({.arguments = {"hello"}}).out, loading + "File BRIXFALL.ICO is missing!\n");
}

// NONE.HOF does not exist, so the message about the specified file proves that the merge form was
// recognised; otherwise the usage would be printed.
TEST(StartUp, MergeFormIsKnownInAnyCaseAndAfterBlanks) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"/addhof", "NONE.HOF"},
                                               {"/ADDHOF", "NONE.HOF"},
                                               {"/AdDhOf", "none.hof"},
                                               {"  /addhof", "NONE.HOF"}}) {
        GameFolder folder;
        const RunResult run = folder.run({.arguments = arguments});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, loading + "Specified file don't exist!\n") << arguments[0];
    }
}

// An argument of three blanks must open the menu as no argument does, where Esc then quits to the
// farewell.
TEST(StartUp, BlankCommandLineIsAnEmptyOne) {
    GameFolder folder;
    const RunResult run = folder.run({.script = "1 Esc\n", .arguments = {"   "}});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(testing::screenRow(run.finalText, 2), HasSubstr("Brixfall v1.54"));
}

// The settings file is the player's to edit: nothing in it stops the game,
// and it is not rewritten unless an option was changed.
TEST(StartUp, DamagedSettingsFileStillStartsAndStaysAsItWas) {
    // In turn: nothing at all, numbers out of range, text without numbers, too few numbers, and a
    // number of 100000 digits that no integer type can hold.
    for (const std::string& content :
         {std::string(""), std::string("9 9 99 -5 7 7 7\r\n"), std::string("a,b,c"), std::string("1 0\r\n"),
          std::string(100000, '9')}) {
        GameFolder folder;
        folder.write("BRIXFALL.CFG", content);
        // Into the options box, start a game, end it at once, back to the menu and out.
        const RunResult run = folder.run({.script = "1 Enter\n2 Enter\n4 Esc\n6 Enter\n9 Esc\n10 Esc\n"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(folder.read("BRIXFALL.CFG"), content);
    }
}

}  // namespace
}  // namespace brixfall
