#include "app/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/quit.h"
#include "console/backend.h"
#include "console/files.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "console/screen.h"
#include "store/hall_of_fame.h"
#include "store/safe_file.h"
#include "store/settings.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

// The command line reaches this test with its leading blanks removed.
TEST(MergeCommand, IsTheWordAndItsBlankInAnyCase) {
    struct Case {
        std::string_view commandLine;
        bool merge;
    };
    const Case cases[] = {
        {"/ADDHOF A:\\BRIXFALL.HOF", true},
        {"/addhof x", true},
        {"/AdDhOf x", true},
        {"/ADDHOF ", true},  // the merge itself then asks for a name
        {"/ADDHOF   ", true},
        {"/ADDHOF", false},
        {"/ADDHOFX.HOF", false},
        {"/ADDHO F", false},
        {"ADDHOF X", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isMergeCommand(c.commandLine), c.merge) << "'" << c.commandLine << "'";
    }
}

// Each start of the program in one process: nothing of the run before it
// may show, the banner least of all (the mode switches emptied its page copy).
TEST(StartUp, EveryRunInOneProcessDrawsItsOwnBanner) {
    testing::GameFolder folder;
    testing::WorkingDirectory in(folder.path);
    for (int run = 1; run <= 2; ++run) {
        console::resetScreen();
        console::resetDevices();
        console::HeadlessConfig config;
        config.until = 1;  // ends in the main menu
        console::useHeadlessBackend(std::move(config));
        EXPECT_EQ(runProgram({}), console::timeoutStatus) << "run " << run;
        const auto& page = console::screenMemory().pages[0];
        EXPECT_EQ(page[14].character, 'B') << "title line, run " << run;
        EXPECT_EQ(page[console::textColumns].character, 177) << "shaded field, run " << run;
    }
}

// One start of the program in this process, in the current folder, played
// by `script`; what it printed on the terminal and left on the screen.
std::string runHere(std::string_view script, std::vector<std::string> arguments = {}) {
    console::resetScreen();
    console::resetDevices();
    console::HeadlessConfig config;
    std::string error;
    config.events = console::parseScript(script, error).value();
    config.until = 60;
    console::useHeadlessBackend(std::move(config));
    ::testing::internal::CaptureStdout();
    runProgram(std::move(arguments));
    return ::testing::internal::GetCapturedStdout();
}

// A file that exists but cannot be read: by its mode (which does not stop
// the superuser), or by an error the file layer is made to report.
enum class Unreadable { ByMode, OpenFails, ReadFails };

struct UnreadableFile {
    const char* name;
    std::string_view file;
    Unreadable how;
};

std::string_view faultyFile;
console::ReadCall faultyCall = console::ReadCall::Open;

int failFaultyFile(const std::filesystem::path& path, console::ReadCall call) {
    return path.filename() == faultyFile && call == faultyCall ? EIO : 0;
}

class UnreadableAtStartUp : public ::testing::TestWithParam<UnreadableFile> {
protected:
    testing::GameFolder folder;
    testing::WorkingDirectory in{folder.path};
    std::string kept;  // the file as it was before the run

    void SetUp() override {
        folder.write("BRIXFALL.HOF", hallOfFameFileBytes(testing::tableOfScores({9000, 8000})));
        folder.write("BRIXFALL.CFG", settingsLine({2, 0, 10, 15, 0, 1, 1}));
        kept = folder.read(GetParam().file);
        switch (GetParam().how) {
        case Unreadable::ByMode:
            if (geteuid() == 0) GTEST_SKIP() << "modes do not stop the superuser; the other forms run";
            std::filesystem::permissions(folder.file(GetParam().file), std::filesystem::perms::none);
            break;
        case Unreadable::OpenFails:
        case Unreadable::ReadFails:
            faultyFile = GetParam().file;
            faultyCall =
                GetParam().how == Unreadable::OpenFails ? console::ReadCall::Open : console::ReadCall::Read;
            console::readFault = failFaultyFile;
            break;
        }
    }
    void TearDown() override {
        console::readFault = nullptr;
        hallOfFameFileUnreadable = false;
        settingsFileUnreadable = false;
        std::error_code ignored;
        std::filesystem::permissions(folder.file(GetParam().file), std::filesystem::perms::owner_all,
                                     ignored);
    }
    // The file's bytes, read past any fault.
    std::string bytesOf(std::string_view name) {
        std::error_code ignored;
        std::filesystem::permissions(folder.file(name), std::filesystem::perms::owner_all, ignored);
        return folder.has(name) ? folder.read(name) : "(deleted)";
    }
};

void PrintTo(const UnreadableFile& c, std::ostream* out) { *out << c.name; }

// Kept as it was, never written in that run; a change that cannot be saved
// is reported as the quit reports a read-only drive.
TEST_P(UnreadableAtStartUp, FileIsKeptAndNeverWrittenOver) {
    const std::string file(GetParam().file);
    std::string script = "1 Esc\n";
    if (file == "BRIXFALL.HOF") {
        script = "1 Enter\n2 Enter\n4 Space\n6 Esc\n8 Enter\n12 text Zorvia\n13 Enter\n15 Esc\n";
    } else if (file == "BRIXFALL.CFG") {
        script = "1 Enter\n2 Up\n3 Enter\n4 Esc\n5 Esc\n";
    }
    const std::string out = runHere(script);
    console::readFault = nullptr;
    EXPECT_EQ(bytesOf(file), kept);
    EXPECT_FALSE(folder.has("BRIXFALL.TMP"));
    EXPECT_FALSE(folder.has(settingsTemporaryName));
    if (file == "BRIXFALL.DAT") {
        EXPECT_THAT(out, ::testing::EndsWith("File BRIXFALL.DAT is missing!\n"));
    } else {
        EXPECT_THAT(out, ::testing::HasSubstr(std::string(readOnlyMessage))) << out;
    }
    if (file == "BRIXFALL.HOF") {
        EXPECT_EQ(hallOfFame[0].name, testing::padTo("Zorvia", 20)) << "played with an empty table";
        EXPECT_EQ(hallOfFame[1], HallOfFameEntry{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, UnreadableAtStartUp,
    ::testing::Values(UnreadableFile{"hallOfFameByMode", "BRIXFALL.HOF", Unreadable::ByMode},
                      UnreadableFile{"hallOfFameOpenFails", "BRIXFALL.HOF", Unreadable::OpenFails},
                      UnreadableFile{"hallOfFameReadFails", "BRIXFALL.HOF", Unreadable::ReadFails},
                      UnreadableFile{"settingsByMode", "BRIXFALL.CFG", Unreadable::ByMode},
                      UnreadableFile{"settingsOpenFails", "BRIXFALL.CFG", Unreadable::OpenFails},
                      UnreadableFile{"settingsReadFails", "BRIXFALL.CFG", Unreadable::ReadFails},
                      UnreadableFile{"pictureByMode", "BRIXFALL.DAT", Unreadable::ByMode},
                      UnreadableFile{"pictureOpenFails", "BRIXFALL.DAT", Unreadable::OpenFails},
                      UnreadableFile{"pictureReadFails", "BRIXFALL.DAT", Unreadable::ReadFails}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The merge is part of the run too: its save does not write over the file.
TEST(MergeAtStartUp, NeverWritesOverAnOwnFileThatCouldNotBeRead) {
    testing::GameFolder folder;
    testing::WorkingDirectory in(folder.path);
    const std::string own = hallOfFameFileBytes(testing::tableOfScores({9000, 8000}));
    folder.write("BRIXFALL.HOF", own);
    folder.write("OTHER.HOF", hallOfFameFileBytes(testing::tableOfScores({500})));
    faultyFile = "BRIXFALL.HOF";
    faultyCall = console::ReadCall::Read;
    console::readFault = failFaultyFile;
    const std::string out = runHere("", {"/addhof", "OTHER.HOF"});
    console::readFault = nullptr;
    hallOfFameFileUnreadable = false;
    EXPECT_EQ(folder.read("BRIXFALL.HOF"), own);
    EXPECT_THAT(out, ::testing::EndsWith(std::string(readOnlyMessage) + "\n")) << out;
}

}  // namespace
}  // namespace brixfall
