#include "app/quit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/hall_of_fame.h"
#include "store/settings.h"
#include "support/game_folder.h"

namespace brixfall {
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

}  // namespace
}  // namespace brixfall
