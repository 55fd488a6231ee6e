#include "app/quit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "console/backend.h"
#include "console/files.h"
#include "console/headless/headless.h"
#include "console/program.h"
#include "console/reset.h"
#include "console/screen.h"
#include "store/hall_of_fame.h"
#include "store/settings.h"
#include "support/game_folder.h"

namespace brixfall {

int systemSyncs = 0;  // calls of sync(2), which this program counts instead of making

namespace {

// In the game folder for the test's length.
struct InGameFolder : ::testing::Test {
    testing::GameFolder folder;
    std::filesystem::path before = std::filesystem::current_path();
    void SetUp() override {
        std::filesystem::current_path(folder.path);
        loadSettings();
        settingsChanged = false;
        hallOfFameChanged = false;
    }
    void TearDown() override {
        settingsChanged = false;
        hallOfFameChanged = false;
        std::filesystem::current_path(before);
    }
};

TEST_F(InGameFolder, EveryChangeReachesItsFileThoughAnEarlierOneWasSavedAlready) {
    // Two ends in one process (a closed window during the quit, or the program
    // run twice): the second change must not be taken as saved.
    for (int mode : {1, 2}) {
        gameSettings.gameMode = mode;
        settingsChanged = true;
        ASSERT_TRUE(saveWhatChanged());
        gameSettings.gameMode = 0;
        loadSettings();
        EXPECT_EQ(gameSettings.gameMode, mode);
    }
}

TEST_F(InGameFolder, NothingChangedTouchesNoFile) {
    const std::string settings = folder.read("BRIXFALL.CFG");
    gameSettings.gameMode = 2;  // changed in memory only, as the S key does with the sound
    EXPECT_TRUE(saveWhatChanged());
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), settings);
    EXPECT_FALSE(std::filesystem::exists(folder.file("BRIXFALL.HOF")));
}

int fileSyncs = 0;

int countSync(int fd) {
    ++fileSyncs;
    return fsync(fd);
}

// A system-wide sync() waits for every other program's unwritten data too;
// each save flushes its own file and folder instead.
TEST_F(InGameFolder, QuitFlushesWhatItSavesAndNothingElse) {
    console::resetScreen();
    console::resetDevices();
    console::useHeadlessBackend({});
    console::setMode(console::Mode::TextMode);
    gameSettings.display = 0;
    settingsChanged = true;
    systemSyncs = 0;
    fileSyncs = 0;
    console::syncToDisk = countSync;
    EXPECT_THROW(quitProgram(), console::ProgramEnd);
    console::syncToDisk = fsync;
    EXPECT_EQ(systemSyncs, 0);
    EXPECT_EQ(fileSyncs, 2) << "the new settings file and its folder";
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), settingsLine({0, 1, 5, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace brixfall

// Stands in for the C library's sync(2) in this test program, so that a call
// of it is seen rather than made.
extern "C" void sync() noexcept { ++brixfall::systemSyncs; }
