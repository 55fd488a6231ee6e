#include "store/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/files.h"
#include "store/hall_of_fame.h"
#include "store/settings.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

using testing::readWholeFile;

// The save's own new files (the name with its unique suffix) left in `folder`.
int temporariesIn(const std::filesystem::path& folder, std::string_view temporary) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += console::isTemporaryOf(entry.path().filename().string(), temporary) ? 1 : 0;
    return count;
}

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
        std::filesystem::remove(hof);  // a save keeps what the file holds: start again from the old table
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
        testing::writeWholeFile(cfg, settingsLine(oldSettings));
        loadSettings();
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

// The two saves, each with the bytes it writes.
struct SaveKind {
    const char* what;
    std::string_view target;
    std::string_view temporary;
    bool (*save)();
    std::string (*bytes)();
};
const HallOfFame savedTable = testing::tableOfScores({4242});
const GameSettings savedSettings{2, 0, 10, 15, 0, 1, 0};
const SaveKind saveKinds[] = {
    {"hall of fame", hallOfFameFileName, hallOfFameTemporaryName,
     [] {
         hallOfFame = savedTable;
         return saveHallOfFame();
     },
     [] { return hallOfFameFileBytes(savedTable); }},
    {"settings", settingsFileName, settingsTemporaryName,
     [] {
         loadSettings();
         gameSettings = savedSettings;
         return saveSettings();
     },
     [] { return settingsLine(savedSettings); }},
};

namespace fs = std::filesystem;

class PlantedNames : public ::testing::Test {
protected:
    testing::TemporaryDirectory root;
    fs::path folder = root.path / "game";
    fs::path elsewhere = root.path / "elsewhere";
    fs::path victim = root.path / "VICTIM.TXT";
    fs::path before = fs::current_path();
    void SetUp() override {
        fs::create_directory(folder);
        fs::create_directory(elsewhere);
        testing::writeWholeFile(victim, "not the game's");
        fs::current_path(folder);
    }
    void TearDown() override {
        fs::current_path(before);
        hallOfFame = HallOfFame{};
        gameSettings = deliveredSettings;
    }
};

// A temporary name left behind as something else: a save never writes
// through it, never waits on it, and never removes a folder.
TEST_F(PlantedNames, SaveMeetsItsTemporaryNameAsALinkAFolderOrAFifo) {
    struct Plant {
        const char* what;
        void (*make)(const fs::path& temporary, const fs::path& victim);
        bool saved;
    };
    const Plant plants[] = {
        {"a link to another file", [](const fs::path& t, const fs::path& v) { fs::create_symlink(v, t); },
         true},
        {"a link to nowhere", [](const fs::path& t, const fs::path&) { fs::create_symlink("NOWHERE", t); },
         true},
        {"a folder", [](const fs::path& t, const fs::path&) { fs::create_directory(t); }, true},
        {"a FIFO", [](const fs::path& t, const fs::path&) { ASSERT_EQ(mkfifo(t.c_str(), 0644), 0); }, true},
    };
    for (const SaveKind& kind : saveKinds) {
        for (const Plant& plant : plants) {
            const std::string what = std::string(kind.what) + ", " + plant.what;
            const fs::path target = folder / kind.target, temporary = folder / kind.temporary;
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
            testing::writeWholeFile(victim, "not the game's");
            testing::writeWholeFile(target, "old");
            plant.make(temporary, victim);
            // A reader, so that a save that opens the FIFO does not wait for ever.
            const int reader = open(temporary.c_str(), O_RDONLY | O_NONBLOCK);

            EXPECT_EQ(kind.save(), plant.saved) << what;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << what;
            EXPECT_EQ(readWholeFile(target), plant.saved ? kind.bytes() : "old") << what;
            EXPECT_EQ(readWholeFile(victim), "not the game's") << what;
            EXPECT_FALSE(fs::exists(folder / "NOWHERE")) << what;
            // The save's own file has a name of its own: a folder in the way
            // is kept and stops nothing; anything else there is removed.
            if (std::string_view(plant.what) == "a folder") {
                EXPECT_TRUE(fs::is_directory(temporary)) << what;
            } else {
                EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << what;
            }
            EXPECT_EQ(temporariesIn(folder, kind.temporary), 0) << what;
            if (reader >= 0) close(reader);
        }
    }
}

// A player who keeps the files elsewhere and links to them keeps the link;
// the file it leads to is replaced in its own folder, with its own mode.
TEST_F(PlantedNames, SaveGoesThroughLinksAndKeepsTheFileMode) {
    struct Link {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name in the game folder, what it holds
        std::string real;  // where the file is, from the root, when linked
    };
    const std::string absolute = (elsewhere / "REAL").string();
    const Link links[] = {
        {"a plain file", {}, ""},
        {"an absolute link", {{"TARGET", absolute}}, "elsewhere/REAL"},
        {"a relative link", {{"TARGET", "../elsewhere/REAL"}}, "elsewhere/REAL"},
        {"a link to a link", {{"TARGET", "SECOND"}, {"SECOND", "../elsewhere/REAL"}}, "elsewhere/REAL"},
    };
    for (const SaveKind& kind : saveKinds) {
        for (const Link& link : links) {
            const std::string what = std::string(kind.what) + ", " + link.what;
            for (const fs::path& place : {folder, elsewhere}) {
                for (const auto& entry : fs::directory_iterator(place)) fs::remove_all(entry.path());
            }
            auto inGame = [&](std::string name) {
                return name == "TARGET" ? std::string(kind.target) : name;
            };
            for (const auto& [name, to] : link.links) fs::create_symlink(inGame(to), folder / inGame(name));
            const fs::path realFile = link.links.empty() ? folder / kind.target : root.path / link.real;
            testing::writeWholeFile(realFile, "old");
            fs::permissions(realFile, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

            EXPECT_TRUE(kind.save()) << what;
            EXPECT_EQ(readWholeFile(realFile), kind.bytes()) << what;
            EXPECT_EQ(fs::status(realFile).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
                << what;
            for (const auto& [name, to] : link.links) {
                EXPECT_TRUE(fs::is_symlink(folder / inGame(name))) << what << ": " << name;
            }
            for (const fs::path& place : {folder, elsewhere}) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(place / kind.temporary))) << what;
                EXPECT_EQ(temporariesIn(place, kind.temporary), 0) << what;
            }
        }
    }
}

}  // namespace
}  // namespace brixfall
