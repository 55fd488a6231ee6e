// Several copies of the program on one game folder, as players run them: two
// windows open at once, a merge while a game is open. None loses what
// another one saved.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "store/hall_of_fame.h"
#include "support/game_folder.h"
#include "support/hall_of_fame_tables.h"

namespace brixfall {
namespace {

using testing::GameFolder;
using testing::padTo;

// Play one piece for a place in the hall of fame, type `name`, quit.
std::string earnAPlace(const std::string& name) {
    return "1 Enter\n2 Enter\n4 Space\n6 Esc\n8 Enter\n12 text " + name + "\n13 Enter\n15 Esc\n";
}

// One runner of several on the same folder, with files of its own for its
// keys and its output.
struct Copy {
    pid_t pid = -1;
    std::string tag;
};

Copy startCopy(const GameFolder& folder, const std::string& tag, const std::string& script,
               std::vector<std::string> more = {}) {
    std::vector<std::string> command{BRIXFALL_HEADLESS};
    if (!script.empty()) {
        const auto keys = folder.output("keys-" + tag + ".txt");
        testing::writeWholeFile(keys, script);
        command.insert(command.end(), {"--keys", keys.string()});
    }
    command.insert(command.end(), more.begin(), more.end());
    return {folder.spawn(command, folder.output(tag + ".out"), folder.output(tag + ".err")), tag};
}

int finishCopy(const Copy& copy) { return GameFolder::waitForChild(copy.pid); }

HallOfFame tableIn(const GameFolder& folder) {
    testing::WorkingDirectory in(folder.path);
    return readHallOfFameFile(folder.file(hallOfFameFileName)).value_or(HallOfFame{});
}

bool holdsName(const HallOfFame& table, const std::string& name) {
    return std::any_of(table.begin(), table.end(),
                       [&](const HallOfFameEntry& e) { return e.name == padTo(name, entryNameLength); });
}

int countName(const HallOfFame& table, const std::string& name) {
    return static_cast<int>(std::count_if(table.begin(), table.end(), [&](const HallOfFameEntry& e) {
        return e.name == padTo(name, entryNameLength);
    }));
}

// Two windows on one folder, each earning a place and quitting: started at
// the same moment, and the second started while the first is still open
// (both read the same table at their start), every result is kept once.
TEST(Copies, TwoWindowsKeepEachOthersResults) {
    struct Case {
        const char* what;
        std::chrono::milliseconds secondAfter;
    };
    const Case cases[] = {
        {"started together", std::chrono::milliseconds(0)},
        {"the second a moment later", std::chrono::milliseconds(10)},
    };
    constexpr int rounds = 4;
    for (const Case& c : cases) {
        GameFolder folder;
        std::vector<std::string> names;
        for (int round = 0; round < rounds; ++round) {
            const std::string first = "Ann" + std::to_string(round), second = "Bob" + std::to_string(round);
            const Copy a = startCopy(folder, "a", earnAPlace(first));
            std::this_thread::sleep_for(c.secondAfter);
            const Copy b = startCopy(folder, "b", earnAPlace(second));
            ASSERT_EQ(finishCopy(a), 0) << c.what << testing::readWholeFile(folder.output("a.err"));
            ASSERT_EQ(finishCopy(b), 0) << c.what << testing::readWholeFile(folder.output("b.err"));
            names.insert(names.end(), {first, second});
        }
        const HallOfFame table = tableIn(folder);
        for (const std::string& name : names) {
            EXPECT_EQ(countName(table, name), 1) << c.what << ": " << name;
        }
        EXPECT_TRUE(verifyHallOfFameFile(folder.file(hallOfFameFileName))) << c.what;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("BRIXFALL.TMP")) << c.what;
        }
    }
}

// A merge while a game is open: the window's name entry is saved at once,
// the merge adds to that file, and the window's end (asked for by a signal
// during a later game) keeps the merged results.
TEST(Copies, MergeWhileAGameIsOpenIsKept) {
    GameFolder folder;
    folder.write("OTHER.HOF", hallOfFameFileBytes(testing::table({testing::entry("Merged", "Hard", 20000)})));
    // A place, a name, then a game left to itself: it tops out and its box
    // waits for ENTER through simulated weeks, seconds of real time.
    const std::string script =
        "1 Enter\n2 Enter\n4 Space\n6 Esc\n8 Enter\n12 text Zorvia\n13 Enter\n15 Enter\n16 Enter\n";
    const Copy window = startCopy(folder, "window", script, {"--until", "5000000"});

    using namespace std::chrono;
    const auto giveUp = steady_clock::now() + seconds(10);
    while (!holdsName(tableIn(folder), "Zorvia") && steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_TRUE(holdsName(tableIn(folder), "Zorvia")) << "the name is saved when it is stored";

    const Copy merge = startCopy(folder, "merge", "", {"--", "/addhof", "OTHER.HOF"});
    ASSERT_EQ(finishCopy(merge), 0);
    EXPECT_TRUE(holdsName(tableIn(folder), "Merged"));

    kill(window.pid, SIGTERM);
    ASSERT_EQ(finishCopy(window), 0) << testing::readWholeFile(folder.output("window.err"));
    const HallOfFame table = tableIn(folder);
    EXPECT_EQ(countName(table, "Merged"), 1);
    EXPECT_EQ(countName(table, "Zorvia"), 1);
}

}  // namespace
}  // namespace brixfall
