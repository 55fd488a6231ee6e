#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/program.h"
#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "console/screen.h"
#include "support/game_folder.h"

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

}  // namespace
}  // namespace brixfall
