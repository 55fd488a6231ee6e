// A game recorded on the desktop backend (SDL's dummy drivers, keys as SDL
// events) replays in the runner to the same outcome, tones and last screen,
// and plays back on the desktop itself to the screen the runner shows; the
// desktop game refuses to watch a tape a check would not play.
//
// The game lasts some 3 s; for a tape's size a minute of desktop play, run it longer:
//   BRIXFALL_DESKTOP_TAPE_SECONDS=60 build/tests/desktop/test_desktop --gtest_filter='DesktopTape*'
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <variant>

#include "app/recording.h"
#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/keyboard.h"
#include "console/reset.h"
#include "console/screen.h"
#include "console/sdl/desktop.h"
#include "console/tape.h"
#include "play/game.h"
#include "store/settings.h"
#include "support/forged_tapes.h"
#include "support/game_folder.h"

namespace brixfall {
namespace {

namespace fs = std::filesystem;

void pushKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

void pushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
}

// The player: every quarter of a second the next move of a fixed round, the
// piece dropped in short games only; Esc at the end, and Enter for the box.
double playFor = 3;
double startedAt = -1;
int movesMade = 0;
void player(const GameState&) {
    const double now = console::backend().elapsedSeconds();
    if (startedAt < 0) startedAt = now;
    const int due = static_cast<int>((now - startedAt) / 0.25);
    if (movesMade < 0 || due <= movesMade) return;
    movesMade = due;
    if (now - startedAt > playFor) {
        pushKey(SDLK_ESCAPE);
        pushKey(SDLK_RETURN);
        movesMade = -1;
        return;
    }
    switch (due % 6) {
    case 0: pushKey(SDLK_LEFT); break;
    case 1: pushKey(SDLK_UP); break;
    case 2:
    case 3: pushKey(SDLK_RIGHT); break;
    case 4: pushKey(SDLK_UP); break;
    case 5:
        if (playFor <= 10) pushText(" ");
        break;
    }
}

std::string lineStarting(const std::string& text, std::string_view start) {
    for (const std::string& line : testing::screenLines(text))
        if (line.rfind(start, 0) == 0) return line;
    return {};
}

TEST(DesktopTape, ReplaysInTheRunnerAndOnTheDesktopToTheSameEnd) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::TemporaryDirectory config;
    setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    if (const char* seconds = std::getenv("BRIXFALL_DESKTOP_TAPE_SECONDS")) playFor = std::atof(seconds);
    testing::GameFolder folder;
    const testing::WorkingDirectory inside(folder.path);

    // Recorded as the program records every game.
    console::resetDevices();
    console::resetScreen();
    console::useDesktopBackend();
    GameSettings settings = deliveredSettings;
    int speed = settings.speed;
    setPassObserver(player);
    beginGameTape(settings, speed);
    GameResult result;
    {
        // Should the pile reach the top first, the game-over box gets its Enter too.
        const std::jthread boxAnswer([](std::stop_token stop) {
            const auto start = std::chrono::steady_clock::now();
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const std::chrono::duration<double> played = std::chrono::steady_clock::now() - start;
                if (played.count() > playFor + 2 && static_cast<int>(played.count() * 10) % 20 == 0)
                    pushKey(SDLK_RETURN);
            }
        });
        result = playGame(settings, speed);
    }
    endGameTape(result);
    keepGameTape();
    setPassObserver(nullptr);
    console::resetDevices();
    console::resetScreen();
    ASSERT_TRUE(fs::is_directory(folder.path / "replays"));
    fs::path tapeFile;
    for (const auto& entry : fs::directory_iterator(folder.path / "replays")) tapeFile = entry.path();
    const std::string bytes = testing::readWholeFile(tapeFile);
    auto decoded = console::decodeTape(bytes);
    ASSERT_TRUE(std::holds_alternative<console::Tape>(decoded));
    const console::Tape& tape = std::get<console::Tape>(decoded);
    EXPECT_GT(tape.outcome.score, 0) << "the game scored";
    EXPECT_NE(tape.outcome.toneDigest, console::digestStart) << "the game sounded";
    const double minutes = console::tapeSeconds(tape) / 60;
    std::printf("desktop tape: %zu bytes, %.1f s of play, %.0f bytes a minute, %lld readings\n", bytes.size(),
                minutes * 60, static_cast<double>(bytes.size()) / minutes, tape.outcome.readings);
    RecordProperty("bytes_per_minute", static_cast<int>(static_cast<double>(bytes.size()) / minutes));

    // The runner's check: the same score, mode, rows, end tick, well and tones.
    testing::GameFolder checking;
    const testing::RunResult verified =
        checking.run({.options = {"--replay", tapeFile.string(), "--verify"}, .finalShot = false});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("matches: score " + std::to_string(result.score) + ", Classic"),
              std::string::npos)
        << verified.out;

    // The runner's watch ends on the game-over box; so does one on the desktop, at 8x.
    const testing::RunResult watched = checking.run(
        {.options = {"--replay", tapeFile.string(), "--trace", checking.output("trace.txt").string()},
         .finalShot = false});
    ASSERT_EQ(watched.status, 0) << watched.err;
    const std::string runnerScreen =
        lineStarting(testing::readWholeFile(checking.output("trace.txt")), "final ");

    console::useDesktopBackend();
    console::setWatchEndsAtHold(true);
    console::playTape(tape, {.paced = true, .endAtHold = true});
    for (int i = 0; i < 3; ++i) pushKey(SDLK_RIGHT);
    EXPECT_THROW(replayGame(tape), console::WatchControl);
    const std::string desktopScreen = console::screenDigest();
    console::setWatchEndsAtHold(false);
    console::resetDevices();
    console::resetScreen();
    EXPECT_EQ("final " + desktopScreen, runnerScreen);
}

#ifdef BRIXFALL_DESKTOP_GAME
// "brixfall /replay FILE" has the bounds of a check: the tape of 10^12 keys
// is refused with one line at once, not walked key by key for an hour.
TEST(DesktopTape, WatchingATapeOfMoreReadingsThanACheckPlaysIsRefusedAtOnce) {
    testing::GameFolder folder;
    const fs::path tape = folder.output("hanging.bxr");
    testing::writeWholeFile(tape, testing::hangingTape(testing::readWholeFile(
                                      fs::path(BRIXFALL_SOURCE_DIR) / "tests/e2e/tapes/classic.bxr")));
    testing::TemporaryDirectory config;
    // The timeout only ends a hang: a hang is a failure (status 124).
    const std::string command =
        "cd '" + folder.path.string() + "' && XDG_CONFIG_HOME='" + config.path.string() +
        "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 '" BRIXFALL_DESKTOP_GAME "' /replay '" +
        tape.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = WEXITSTATUS(::pclose(pipe));
    EXPECT_EQ(status, 2) << out;
    EXPECT_EQ(out, "brixfall: " + tape.string() +
                       ": the tape claims 1095216660226 readings, more than a replay allows (67108864)\n");
}
#endif
// The player's own keys and key repeat: the tape holds the keys the program
// read, and checks in the runner, which knows nothing of either.
void pushKeyUp(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

double remappedStart = -1;
std::atomic<int> remappedStep = 0;
void remappedPlayer(const GameState&) {
    const double now = console::backend().elapsedSeconds();
    if (remappedStart < 0) remappedStart = now;
    const double played = now - remappedStart;
    // Each step once, at its moment: A held (Left, repeating), W (turn), D held (Right), Esc.
    struct Step {
        double at;
        std::function<void()> act;
    };
    static const Step steps[] = {
        {0.2, [] { pushKey(SDLK_a), pushText("a"); }},
        {0.6, [] { pushKeyUp(SDLK_a); }},
        {0.8, [] { pushKey(SDLK_w), pushText("w"); }},
        {0.85, [] { pushKeyUp(SDLK_w); }},
        {1.0, [] { pushKey(SDLK_d), pushText("d"); }},
        {1.5, [] { pushKeyUp(SDLK_d); }},
        {1.7, [] { pushKey(SDLK_LCTRL); }},
        {1.75, [] { pushKeyUp(SDLK_LCTRL); }},
        {2.2, [] { pushKey(SDLK_ESCAPE); }},
    };
    while (remappedStep < static_cast<int>(std::size(steps)) && played >= steps[remappedStep].at)
        steps[remappedStep++].act();
}

TEST(DesktopTape, OfAGameWithOtherKeysAndRepeatChecksInTheRunner) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::TemporaryDirectory config;
    setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    fs::create_directories(config.path / "brixfall");
    testing::writeWholeFile(config.path / "brixfall" / "desktop.ini",
                            "key_left = A\nkey_right = D\nkey_turn = W\nkey_drop = LeftCtrl\n"
                            "key_repeat_delay_ms = 150\nkey_repeat_interval_ms = 60\n");
    testing::GameFolder folder;
    const testing::WorkingDirectory inside(folder.path);

    console::resetDevices();
    console::resetScreen();
    console::useDesktopBackend();
    console::setMode(console::Mode::TextMode);  // the window, and the settings with it
    GameSettings settings = deliveredSettings;
    int speed = settings.speed;
    setPassObserver(remappedPlayer);
    beginGameTape(settings, speed);
    GameResult result;
    {
        // The game-over box takes its Enter after its tones; the loop has no passes then.
        const std::jthread boxAnswer([](std::stop_token stop) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                if (remappedStep > 8) pushKey(SDLK_RETURN);
            }
        });
        result = playGame(settings, speed);
    }
    endGameTape(result);
    keepGameTape();
    setPassObserver(nullptr);
    console::resetDevices();
    console::resetScreen();

    fs::path tapeFile;
    for (const auto& entry : fs::directory_iterator(folder.path / "replays")) tapeFile = entry.path();
    const auto decoded = console::decodeTape(testing::readWholeFile(tapeFile));
    ASSERT_TRUE(std::holds_alternative<console::Tape>(decoded));
    const console::Tape& tape = std::get<console::Tape>(decoded);
    // The keys as the program read them: A's Left, its repeats, D's Right and its repeats.
    int lefts = 0, rights = 0, ups = 0, drops = 0;
    console::TapeEventReader reader(tape.events, tape.header.startTick);
    while (const auto event = reader.next()) {
        if (event->kind != console::TapeEventKind::Key) continue;
        const std::string key = console::keyOfNumber(static_cast<int>(event->value));
        lefts += key == console::keyLeft;
        rights += key == console::keyRight;
        ups += key == console::keyUp;
        drops += key == " ";
    }
    // (A key is let go at the next pass of the loop, which may wait for a new piece meanwhile.)
    EXPECT_GE(lefts, 1 + 4) << "held 0.4 s: the press and repeats at 0.15, 0.21, 0.27, 0.33 s";
    EXPECT_GE(rights, 1 + 5);
    EXPECT_GE(ups, 1);
    EXPECT_GE(drops, 1);

    testing::GameFolder checking;
    const testing::RunResult verified =
        checking.run({.options = {"--replay", tapeFile.string(), "--verify"}, .finalShot = false});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("matches: score " + std::to_string(result.score)), std::string::npos)
        << verified.out;
}

}  // namespace
}  // namespace brixfall
