#include "store/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <string>

#include "console/files.h"
#include "store/hall_of_fame.h"
#include "store/settings.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

using testing::readWholeFile;

SaveStep stopAt = SaveStep::Created;

void killAtStep(SaveStep step) {
    if (step == stopAt) {
        raise(SIGKILL);  // as a crash or a power cut would stop it: no unwinding, no flushing
    }
}

// Runs `save` in a child process that is killed at `step`.
void saveKilledAt(SaveStep step, const std::function<void()>& save) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        stopAt = step;
        saveStepHook = killAtStep;
        save();
        _exit(0);  // the save got past the step
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

struct StepCase {
    SaveStep step;
    bool newFileInPlace;
};
constexpr StepCase stepCases[] = {
    {SaveStep::Created, false}, {SaveStep::Written, false}, {SaveStep::Synced, false},
    {SaveStep::Closed, false},  {SaveStep::Renamed, true},
};

class InterruptedSave : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder;
    testing::WorkingDirectory inFolder{folder.path};
};

TEST_F(InterruptedSave, HallOfFameIsAlwaysTheOldOrTheNewTable) {
    const HallOfFame oldTable = testing::tableOfScores({300, 200, 100});
    const HallOfFame newTable = testing::tableOfScores({900, 300, 200, 100});
    const std::filesystem::path hof = folder.path / "BRIXFALL.HOF";
    for (const StepCase& c : stepCases) {
        ASSERT_TRUE(saveHallOfFameTable(oldTable));
        saveKilledAt(c.step, [&] { saveHallOfFameTable(newTable); });
        ASSERT_TRUE(verifyHallOfFameFile(hof)) << static_cast<int>(c.step);
        EXPECT_EQ(readHallOfFameFile(hof), c.newFileInPlace ? newTable : oldTable)
            << static_cast<int>(c.step);
        // The next save goes through whatever the killed one left behind.
        ASSERT_TRUE(saveHallOfFameTable(newTable));
        EXPECT_EQ(readHallOfFameFile(hof), newTable);
    }
}

TEST_F(InterruptedSave, SettingsAreAlwaysTheOldOrTheNewLine) {
    const GameSettings oldSettings = deliveredSettings;
    const GameSettings newSettings{2, 0, 10, 15, 0, 1, 0};
    const std::filesystem::path cfg = folder.path / "BRIXFALL.CFG";
    for (const StepCase& c : stepCases) {
        gameSettings = oldSettings;
        ASSERT_TRUE(saveSettings());
        gameSettings = newSettings;
        saveKilledAt(c.step, [] { saveSettings(); });
        EXPECT_EQ(readWholeFile(cfg), settingsLine(c.newFileInPlace ? newSettings : oldSettings))
            << static_cast<int>(c.step);
    }
    gameSettings = deliveredSettings;
}

// The steps as digits, and each flush to the disk as F (a file) or D (a folder).
std::string seen;

int seeSync(int fd) {
    struct stat info {};
    seen += fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) ? 'D' : 'F';
    return fsync(fd);
}

class WatchedSave : public InterruptedSave {
protected:
    void SetUp() override {
        seen.clear();
        saveStepHook = [](SaveStep step) { seen += static_cast<char>('0' + static_cast<int>(step)); };
        console::syncToDisk = seeSync;
    }
    void TearDown() override {
        saveStepHook = nullptr;
        console::syncToDisk = fsync;
    }
};

// The new bytes are on the disk before the rename, and the rename is on the
// disk before the save reports success: a power cut leaves one whole file.
TEST_F(WatchedSave, FlushesTheFileBeforeTheRenameAndTheFolderAfterIt) {
    EXPECT_TRUE(replaceFile("TARGET", "TARGET.TMP", "bytes"));
    EXPECT_EQ(seen, "01F23D4");
    EXPECT_EQ(readWholeFile(folder.path / "TARGET"), "bytes");
}

TEST_F(WatchedSave, FailedFlushFailsTheSaveAndKeepsTheOldFile) {
    testing::writeWholeFile(folder.path / "TARGET", "old");
    console::syncToDisk = [](int) {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(replaceFile("TARGET", "TARGET.TMP", "new"));
    EXPECT_EQ(readWholeFile(folder.path / "TARGET"), "old");
    EXPECT_FALSE(std::filesystem::exists(folder.path / "TARGET.TMP"));
}

}  // namespace
}  // namespace brixfall
