// The program killed with SIGKILL at random moments of the quit that saves
// both files, many times over. After every kill the next start must find the
// hall of fame and the settings as they were or as they were being saved:
// never an empty table, never a damaged setting, never a missing file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/quit.h"
#include "app/startup.h"
#include "console/backend.h"
#include "console/files.h"
#include "console/headless/headless.h"
#include "console/program.h"
#include "console/reset.h"
#include "store/hall_of_fame.h"
#include "store/safe_file.h"
#include "store/settings.h"
#include "support/game_folder.h"

namespace brixfall {

namespace {

using namespace std::chrono;
using testing::GameFolder;
using testing::WorkingDirectory;

constexpr int kills = 200;
constexpr int calibrationRuns = 5;
constexpr int stepsPerSave = 5;  // created, written, synced, closed, renamed
constexpr char started = 'G';
constexpr char finished = 'E';

struct Saved {
    HallOfFame table;
    GameSettings settings;
};

HallOfFame tableOf(std::string_view who, int best) {
    HallOfFame table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::string name = std::string(who) + ' ' + std::to_string(i + 1);
        name.resize(entryNameLength, ' ');
        table[i] = {name, modeName(static_cast<GameMode>(i % 3)),
                    static_cast<std::int16_t>(best - 10 * static_cast<int>(i))};
    }
    return table;
}

// Two states that differ in every file and every value, so each file shows
// which of them it holds.
const std::array<Saved, 2> states{{
    {tableOf("Before", 5000), {0, 1, 5, 0, 1, 0, 1}},
    {tableOf("After", 9000), {2, 0, 10, 15, 0, 1, 0}},
}};

// A save keeps what the file holds and adds to it: each quit's table is the
// one on the disk with one result more, above all the others.
HallOfFame withResult(HallOfFame table, int kill) {
    std::string name = "Kill " + std::to_string(kill);
    name.resize(entryNameLength, ' ');
    insertEntry(table, {name, modeName(GameMode::Hard), static_cast<std::int16_t>(10000 + kill)});
    return table;
}

// The save's own new files (the bare names too, as older versions left them).
int temporariesIn(const GameFolder& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
        const std::string name = entry.path().filename().string();
        for (std::string_view temporary : {hallOfFameTemporaryName, settingsTemporaryName})
            count += name == temporary || console::isTemporaryOf(name, temporary) ? 1 : 0;
    }
    return count;
}

std::optional<int> whichSettings(const GameSettings& settings) {
    for (int i = 0; i < 2; ++i)
        if (settings == states[static_cast<std::size_t>(i)].settings) return i;
    return std::nullopt;
}

// Program output (the start-up lines, the farewell) kept off the test's report.
class QuietOutput {
public:
    QuietOutput() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int none = open("/dev/null", O_WRONLY);
        dup2(none, STDOUT_FILENO);
        close(none);
    }
    ~QuietOutput() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int saved_ = -1;
};

// --- the child: a quit with both files to save -------------------------------------

int stepPipe = -1;
char stepsReached = '0';

void reportStep(SaveStep) {
    ++stepsReached;
    (void)!write(stepPipe, &stepsReached, 1);
}

[[noreturn]] void quitSaving(const Saved& target, int pipe) {
    const int none = open("/dev/null", O_WRONLY);
    dup2(none, STDOUT_FILENO);
    console::resetDevices();
    console::useHeadlessBackend({});
    loadSettings();  // what this copy read at its start, so that each value counts as changed
    gameSettings = target.settings;
    settingsChanged = true;
    hallOfFame = target.table;
    hallOfFameChanged = true;
    stepPipe = pipe;
    saveStepHook = reportStep;
    (void)!write(pipe, &started, 1);
    try {
        quitProgram();
    } catch (const console::ProgramEnd&) {}
    (void)!write(pipe, &finished, 1);
    _exit(0);
}

// --- the parent: start it, kill it, look -------------------------------------------

struct Quit {
    std::string progress;        // the bytes the child sent: G, steps 1 to 10, E
    microseconds toLastStep{0};  // from the first step to the last one seen
};

// Runs the quit in a child; kills it `delay` after its first save step when
// a delay is given. (Before that it only scrolls the title away.)
Quit runQuit(const Saved& target, std::optional<microseconds> delay) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        close(fds[0]);
        quitSaving(target, fds[1]);
    }
    close(fds[1]);
    Quit quit;
    char byte = 0;
    while (read(fds[0], &byte, 1) == 1) {
        quit.progress += byte;
        if (byte != started) break;
    }
    const auto begin = steady_clock::now();
    if (delay) {
        while (steady_clock::now() - begin < *delay) {}
        kill(child, SIGKILL);
    }
    while (read(fds[0], &byte, 1) == 1) {
        quit.progress += byte;
        if (byte != finished) quit.toLastStep = duration_cast<microseconds>(steady_clock::now() - begin);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return quit;
}

// What the next start finds: both files tested and loaded as start-up does.
struct NextStart {
    bool ended = false;  // start-up ended the program instead of reaching the menu
    HallOfFame table;
    GameSettings settings;
};

NextStart startAgain() {
    const QuietOutput quiet;
    console::resetDevices();
    console::useHeadlessBackend({});
    console::setArguments({});
    NextStart next;
    hallOfFame = HallOfFame{};
    gameSettings = GameSettings{-1, -1, -1, -1, -1, -1, -1};
    try {
        startUp();
    } catch (const console::ProgramEnd&) {
        next.ended = true;
    }
    next.table = hallOfFame;
    next.settings = gameSettings;
    console::resetDevices();
    return next;
}

std::string momentOf(const std::string& progress) {
    const int steps = static_cast<int>(std::count_if(progress.begin(), progress.end(),
                                                     [](char c) { return c != started && c != finished; }));
    if (progress.find(finished) != std::string::npos) return "after both saves";
    if (steps == 0) return "before the first save";
    if (steps < stepsPerSave) return "inside the settings save (step " + std::to_string(steps) + ")";
    if (steps == stepsPerSave) return "between the two saves";
    if (steps < 2 * stepsPerSave)
        return "inside the hall-of-fame save (step " + std::to_string(steps - stepsPerSave) + ")";
    return "after both renames, before the end";
}

// The files as a fresh copy holds them, whatever the runs before saved.
void writeState(const GameFolder& folder, const Saved& state) {
    std::filesystem::remove(folder.file(hallOfFameFileName));
    ASSERT_TRUE(saveHallOfFameTable(state.table));
    folder.write(settingsFileName, settingsLine(state.settings));
}

class KilledQuit : public ::testing::Test {
protected:
    GameFolder folder;
    WorkingDirectory inside{folder.path};
};

TEST_F(KilledQuit, NextStartFindsTheOldOrTheNewFilesAfterEveryKill) {
    writeState(folder, states[0]);
    HallOfFame tableNow = states[0].table;
    int settingsNow = 0;

    // How long the saves take on this machine, so the kills land across them.
    microseconds window{0};
    for (int run = 0; run < calibrationRuns; ++run) {
        const Quit quit = runQuit(states[1 - run % 2], std::nullopt);
        ASSERT_NE(quit.progress.find(finished), std::string::npos) << "an unkilled quit finishes";
        window = std::max(window, quit.toLastStep);
    }
    writeState(folder, states[0]);
    window = window * 6 / 5 + microseconds(50);

    std::mt19937 rng(20240601);
    std::uniform_int_distribution<long long> anyDelay(0, window.count());
    std::map<std::string, int> moments;
    int leftovers = 0;
    int midSave = 0;
    for (int kill = 0; kill < kills; ++kill) {
        const Saved target{withResult(tableNow, kill),
                           states[static_cast<std::size_t>(1 - settingsNow)].settings};
        const Quit quit = runQuit(target, microseconds(anyDelay(rng)));
        const std::string moment = momentOf(quit.progress);
        ++moments[moment];
        if (moment.starts_with("inside") || moment.starts_with("between")) ++midSave;
        if (temporariesIn(folder) > 0) ++leftovers;
        const auto whichTable = [&](const HallOfFame& table) -> std::optional<int> {
            if (table == tableNow) return 0;
            if (table == target.table) return 1;
            return std::nullopt;
        };

        SCOPED_TRACE("kill " + std::to_string(kill + 1) + " " + moment);
        ASSERT_TRUE(folder.has(hallOfFameFileName)) << "BRIXFALL.HOF is there";
        ASSERT_TRUE(folder.has(settingsFileName)) << "BRIXFALL.CFG is there";
        ASSERT_TRUE(verifyHallOfFameFile(folder.file(hallOfFameFileName)))
            << "BRIXFALL.HOF passes verification";
        const std::optional<int> table =
            whichTable(readHallOfFameFile(folder.file(hallOfFameFileName)).value());
        const std::optional<int> settings = whichSettings(readSettingsFile(settingsFileName));
        ASSERT_TRUE(table.has_value()) << "BRIXFALL.HOF holds the old or the new table";
        ASSERT_TRUE(settings.has_value()) << "BRIXFALL.CFG holds the old or the new settings";

        const NextStart next = startAgain();
        ASSERT_FALSE(next.ended) << "the next start reaches the main menu";
        EXPECT_EQ(whichTable(next.table), table) << "the next start loads that table, not an empty one";
        EXPECT_EQ(whichSettings(next.settings), settings) << "the next start loads those settings";
        // A quit killed mid-way loses only the new values, file by file;
        // the next one starts from whatever the kill left.
        if (*table == 1) tableNow = target.table;
        settingsNow = *settings;
    }

    std::ostringstream figures;
    figures << kills << " kills within " << window.count() << " us of the first save step; " << midSave
            << " inside or between the saves; " << leftovers << " left a temporary file behind;";
    for (const auto& [moment, count] : moments) figures << ' ' << moment << ": " << count << ';';
    RecordProperty("figures", figures.str());
    std::printf("%s\n", figures.str().c_str());
    EXPECT_GT(midSave, 0) << "some kills landed while the files were being written: " << figures.str();

    // Whatever the kills left behind, the next quit saves both files whole.
    folder.write(hallOfFameTemporaryName, "left over from a killed save");
    folder.write(settingsTemporaryName, "left over too");
    const Saved last{withResult(tableNow, kills), states[static_cast<std::size_t>(1 - settingsNow)].settings};
    ASSERT_NE(runQuit(last, std::nullopt).progress.find(finished), std::string::npos);
    const NextStart next = startAgain();
    EXPECT_EQ(next.table, last.table);
    EXPECT_EQ(next.settings, last.settings);
    EXPECT_EQ(temporariesIn(folder), 0);
}

// A copy killed while it holds the lock of the folder never blocks the next
// save: the kernel lets go of the lock with the process.
TEST_F(KilledQuit, ACopyKilledHoldingTheLockBlocksNoSave) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(fds[0]);
        const console::FolderLock lock(folder.file(hallOfFameFileName), milliseconds(0));
        const char held = lock.state() == console::LockState::Held ? 'H' : 'N';
        (void)!write(fds[1], &held, 1);
        pause();  // killed here, the lock held
        _exit(0);
    }
    close(fds[1]);
    char held = 0;
    ASSERT_EQ(read(fds[0], &held, 1), 1);
    close(fds[0]);
    ASSERT_EQ(held, 'H');
    {
        const console::FolderLock meanwhile(folder.file(hallOfFameFileName), milliseconds(0));
        EXPECT_EQ(meanwhile.state(), console::LockState::Busy) << "the living holder keeps it";
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    const console::FolderLock after(folder.file(hallOfFameFileName), milliseconds(0));
    EXPECT_EQ(after.state(), console::LockState::Held);
}

// A quit killed while it waits for another copy's save has written nothing:
// the files are as they were, and the next start loads them.
TEST_F(KilledQuit, AQuitKilledWhileItWaitsForTheLockChangesNothing) {
    writeState(folder, states[0]);
    const std::string hof = folder.read(hallOfFameFileName);
    const std::string cfg = folder.read(settingsFileName);
    {
        const console::FolderLock busy(folder.file(hallOfFameFileName), milliseconds(0));
        ASSERT_EQ(busy.state(), console::LockState::Held);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            quitSaving({withResult(states[0].table, 1), states[1].settings}, fds[1]);
        }
        close(fds[1]);
        char byte = 0;
        ASSERT_EQ(read(fds[0], &byte, 1), 1);
        ASSERT_EQ(byte, started);
        // Well inside the wait for the lock (lockPatience), well after the scroll.
        std::this_thread::sleep_for(lockPatience / 4);
        kill(child, SIGKILL);
        std::string progress;
        while (read(fds[0], &byte, 1) == 1) progress += byte;
        close(fds[0]);
        waitpid(child, nullptr, 0);
        EXPECT_EQ(progress, "") << "no save step was reached";
        EXPECT_EQ(folder.read(hallOfFameFileName), hof);
        EXPECT_EQ(folder.read(settingsFileName), cfg);
    }
    const NextStart next = startAgain();
    ASSERT_FALSE(next.ended);
    EXPECT_EQ(next.table, states[0].table);
    EXPECT_EQ(next.settings, states[0].settings);
    EXPECT_EQ(temporariesIn(folder), 0);
}

// A copy that holds the lock and never lets go (stopped, not dead) costs a
// quit a bounded wait per save, never its end: the saves go on without it.
TEST_F(KilledQuit, AQuitBehindALockNeverLetGoStillEndsAndSaves) {
    writeState(folder, states[0]);
    const Saved target{withResult(states[0].table, 1), states[1].settings};
    const console::FolderLock stuck(folder.file(hallOfFameFileName), milliseconds(0));
    ASSERT_EQ(stuck.state(), console::LockState::Held);
    const Quit quit = runQuit(target, std::nullopt);
    EXPECT_NE(quit.progress.find(finished), std::string::npos) << quit.progress;
    EXPECT_EQ(readHallOfFameFile(folder.file(hallOfFameFileName)), target.table);
    EXPECT_EQ(readSettingsFile(settingsFileName), target.settings);
}

}  // namespace

}  // namespace brixfall
