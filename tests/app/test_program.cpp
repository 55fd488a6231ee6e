/*
 * Checks which screen follows a finished game, and how a run ends when a screen throws, when the
 * save after it throws too, or when the program ends itself. The runs take place in a game folder,
 * driven by scripted keys or by a keyboard that fails, while a pass observer and the save hook
 * look on from inside. The tables, settings, changed flags and hooks are global to the process, so
 * tests set the ones they depend on and the fixture clears the hooks.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "console/files.h"
#include "console/headless/headless.h"
#include "console/keyboard.h"
#include "console/program.h"
#include "console/reset.h"
#include "console/screen.h"
#include "screens/banner.h"
#include "screens/name_entry.h"
#include "store/hall_of_fame.h"
#include "store/safe_file.h"
#include "store/settings.h"
#include "support/game_folder.h"

namespace brixfall {
namespace {

// --- the ranking of a game's result ----------------------------------------------

struct RankingCase {
    const char* name;
    std::vector<int> scores;  // places 1 to 12; the rest 0
    int score;
    int place;  // 0: main menu
};

class Ranking : public ::testing::TestWithParam<RankingCase> {};

TEST_P(Ranking, FindsTheFirstPlaceWithALowerScore) {
    const auto& c = GetParam();
    // The table is global, so scores from an earlier case would otherwise remain in the places
    // this case leaves out.
    hallOfFame = HallOfFame{};
    for (std::size_t i = 0; i < c.scores.size(); ++i)
        hallOfFame[i].score = static_cast<std::int16_t>(c.scores[i]);
    const NextScreen next = screenAfterGame({c.score, GameMode::Bastard});
    if (c.place == 0) {
        EXPECT_TRUE(std::holds_alternative<MainMenu>(next));
    } else {
        // ASSERT rather than EXPECT: std::get below would throw if the variant held another
        // screen.
        ASSERT_TRUE(std::holds_alternative<EnterName>(next));
        const auto entry = std::get<EnterName>(next);
        EXPECT_EQ(entry.place, c.place);
        EXPECT_EQ(entry.score, c.score);
        EXPECT_EQ(entry.gameMode, GameMode::Bastard);
    }
}

// A score must be strictly higher to take a place. With 900 at the top, 901 takes place 1 and 900
// place 2; with 70 in the twelfth place, 71 takes it and 70 earns nothing. For the same reason 0
// does not enter a table of zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ranking,
    ::testing::Values(
        RankingCase{"zeroInAnEmptyTable", {}, 0, 0}, RankingCase{"anyPointsInAnEmptyTable", {}, 6, 1},
        RankingCase{"aboveTheBest", {900, 800, 700, 600, 500, 400, 300, 200, 100, 90, 80, 70}, 901, 1},
        RankingCase{
            "equalToTheBestGoesBelowIt", {900, 800, 700, 600, 500, 400, 300, 200, 100, 90, 80, 70}, 900, 2},
        RankingCase{
            "equalToTheLastEarnsNothing", {900, 800, 700, 600, 500, 400, 300, 200, 100, 90, 80, 70}, 70, 0},
        RankingCase{"justAboveTheLast", {900, 800, 700, 600, 500, 400, 300, 200, 100, 90, 80, 70}, 71, 12}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- whole runs in a game folder ---------------------------------------------------

console::ScriptEvent keyAt(double time, std::string key) {
    return {time, console::ScriptEvent::Kind::Key, std::move(key)};
}

// New Game, Game mode to Hard (the settings change), Start Game.
std::vector<console::ScriptEvent> startAHardGame() {
    return {keyAt(1, "\r"), keyAt(1.5, console::keyDown), keyAt(1.6, "\r"), keyAt(1.7, console::keyUp),
            keyAt(2, "\r")};
}

class WholeRun : public ::testing::Test {
protected:
    // Declared before `in`, which is built from its path; members are destroyed in reverse, so
    // `in` goes first.
    testing::GameFolder folder;
    testing::WorkingDirectory in{folder.path};

    void SetUp() override {
        console::resetScreen();
        console::resetDevices();
    }
    void TearDown() override {
        // Both hooks outlive a test, so one left set would run during the next.
        setPassObserver(nullptr);
        saveStepHook = nullptr;
        console::resetScreen();
        console::resetDevices();
    }
    static void play(std::vector<console::ScriptEvent> events) {
        console::HeadlessConfig config;
        config.events = std::move(events);
        console::useHeadlessBackend(std::move(config));
    }
};

// At namespace scope because the observer below captures nothing.
bool bannerKeptInGame = true;

TEST_F(WholeRun, AGameLosesTheSavedBanner) {
    auto events = startAHardGame();
    events.push_back(keyAt(3, "\x1b"));
    events.push_back(keyAt(4, "\r"));
    events.push_back(keyAt(6, "\x1b"));
    play(std::move(events));
    bannerKeptInGame = true;
    // Once false it stays false, so a single pass without the banner is enough. It starts true, so
    // the test also fails if no pass is ever observed.
    setPassObserver([](const GameState&) { bannerKeptInGame = bannerKeptInGame && bannerDrawn; });
    EXPECT_EQ(runProgram({}), 0);
    EXPECT_FALSE(bannerKeptInGame) << "the game's graphics mode empties the saved page";
}

TEST_F(WholeRun, AScreenThatFailsStillSavesWhatChangedAndEndsWithStatus70) {
    play(startAHardGame());
    // The line break in the message is deliberate: the expected error text has a blank there,
    // which keeps the report on one line.
    setPassObserver([](const GameState&) { throw std::runtime_error("the well\ncaved in"); });
    ::testing::internal::CaptureStderr();
    const int status = runProgram({});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, failureStatus);
    EXPECT_EQ(err, "brixfall: stopped by an internal error (the well caved in); what changed was saved\n");
    // 1 is Hard, chosen in the menu before the observer threw. The temporary file must be gone as
    // well.
    EXPECT_EQ(readSettingsFile(settingsFileName).gameMode, 1);
    EXPECT_FALSE(folder.has("BRIXFALL.CTM"));
}

// A player who types the keys, one every tenth of a second, after which the
// keyboard fails.
class FailingKeyboard final : public console::Backend {
public:
    explicit FailingKeyboard(std::vector<std::string> keys) : keys_(std::move(keys)) {}
    double startTimeOfDay() override { return 12 * 3600.0; }
    double elapsedSeconds() override { return now_; }
    // Time is simulated: each poll adds a millisecond, so a loop that only polls reaches the first
    // key after about a hundred polls, without real waiting.
    void poll(console::Poll) override {
        now_ += 0.001;
        if (now_ >= nextKeyAt_) deliver();
    }
    void waitForInput() override {
        // Jumps to the next key's time; the maximum keeps the clock from running backwards when
        // that key is already due.
        now_ = std::max(now_, nextKeyAt_);
        deliver();
    }
    void scheduleTone(double, double, double) override {}

private:
    void deliver() {
        // The failure comes at the delivery after the last key. With two keys, they arrive at
        // about 0.1 and 0.2 seconds and the throw follows at about 0.3, in the middle of typing.
        if (next_ == keys_.size()) throw std::runtime_error("the keyboard failed");
        console::pushKey(keys_[next_++]);
        nextKeyAt_ = now_ + 0.1;
    }
    std::vector<std::string> keys_;
    std::size_t next_ = 0;
    double now_ = 0;
    double nextKeyAt_ = 0.1;
};

// At each finished save, whether the hall of fame on disk holds the name yet.
std::vector<bool> nameOnDiskAtEachSave;

TEST_F(WholeRun, AFailureDuringNameEntrySavesTheNameSettingsThenHallOfFame) {
    hallOfFame = HallOfFame{};
    hallOfFameChanged = false;
    loadSettings();
    // Changed after the load, so it differs from the snapshot and the save writes it instead of
    // keeping the file's value.
    gameSettings.speed = 9;
    settingsChanged = true;
    console::useBackend(std::make_unique<FailingKeyboard>(std::vector<std::string>{"A", "l"}));
    nameOnDiskAtEachSave.clear();
    // The hook is a plain function pointer, so the lambda cannot capture and records into the
    // global vector. Only at the Renamed step is the new file in place under its own name; earlier
    // steps are skipped.
    saveStepHook = [](SaveStep step) {
        if (step != SaveStep::Renamed) return;
        const auto table = readHallOfFameFile(console::resolveName(hallOfFameFileName));
        // Also false when the table cannot be read. The blank after "Al" rules out a longer name
        // with the same start.
        nameOnDiskAtEachSave.push_back(table && (*table)[0].name.starts_with("Al "));
    };
    ::testing::internal::CaptureStderr();
    // Place 1 is index 0 of the table. No Enter is ever typed, so the name reaches the table only
    // because the failure path commits what was typed so far.
    const int status = runToTheEnd([] { enterName(1, 500, GameMode::Hard); });
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, failureStatus);
    EXPECT_EQ(err, "brixfall: stopped by an internal error (the keyboard failed); what changed was saved\n");
    // Two finished saves: at the first the name is not on disk yet, at the second it is.
    EXPECT_EQ(nameOnDiskAtEachSave, (std::vector<bool>{false, true})) << "the settings first, then the names";
    EXPECT_EQ(readSettingsFile(settingsFileName).speed, 9);
    const auto table = readHallOfFameFile(console::resolveName(hallOfFameFileName));
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)[0], (HallOfFameEntry{"Al                  ", "Hard    ", 500}));
    // The entry was stored once: a later end does not store it again.
    hallOfFameChanged = false;
    // With the flag just cleared, a second store would show by setting it again.
    commitNameInProgress();
    EXPECT_FALSE(hallOfFameChanged);
}

TEST_F(WholeRun, AFailureThatAlsoStopsTheSavesIsSaidSo) {
    play({});
    // Without a pending change there would be no save to reach the throwing hook.
    settingsChanged = true;
    saveStepHook = [](SaveStep) { throw std::runtime_error("the disk failed"); };
    ::testing::internal::CaptureStderr();
    // The report has to name this first error, not the disk's, which only changes the ending of
    // the message.
    const int status = runToTheEnd([] { throw std::logic_error("a screen failed"); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    settingsChanged = false;
    EXPECT_EQ(status, failureStatus);
    EXPECT_EQ(
        err,
        "brixfall: stopped by an internal error (a screen failed); settings and hall of fame may not be "
        "saved\n");
}

TEST_F(WholeRun, TheProgramsOwnEndGivesItsStatusAndSavesNothing) {
    play({});
    // Taken before the change, to compare the whole file afterwards.
    const std::string delivered = folder.read("BRIXFALL.CFG");
    gameSettings.speed = 9;
    settingsChanged = true;
    // ProgramEnd is an ordinary end, not a failure: its status is passed on, and the pending speed
    // of 9 stays in memory only.
    EXPECT_EQ(runToTheEnd([] { throw console::ProgramEnd{124}; }), 124);
    settingsChanged = false;
    EXPECT_EQ(folder.read("BRIXFALL.CFG"), delivered);
    // A body that simply returns gives status 0.
    EXPECT_EQ(runToTheEnd([] {}), 0);
}

}  // namespace
}  // namespace brixfall
