// The desktop backend under SDL's dummy video and audio drivers: no display
// or sound card needed.
#include "console/reset.h"
#include "console/sdl/desktop.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/joystick.h"
#include "console/keyboard.h"
#include "console/keyrepeat.h"
#include "console/program.h"
#include "console/screen.h"
#include "console/sdl/desktop_settings.h"
#include "console/sdl/desktop_view.h"
#include "support/game_folder.h"

// Last: Xlib's macros (Bool, Status, None) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// LeakSanitizer (the sanitizer build): what the system's D-Bus library keeps
// after SDL_Quit on a real X display is its own cache, not the game's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace brixfall::console {
namespace {

class Desktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No display or sound card needed; a driver chosen outside is kept.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    void SetUp() override {
        // The desktop settings of each test, never the player's.
        setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
        unsetenv("BRIXFALL_WINDOW");
        unsetenv("BRIXFALL_SCALE");
        resetDevices();
        resetScreen();
        useDesktopBackend();
    }

    std::filesystem::path settingsFile() const { return config.path / "brixfall" / "desktop.ini"; }
    void writeSettings(std::string_view text) const {
        std::filesystem::create_directories(settingsFile().parent_path());
        testing::writeWholeFile(settingsFile(), text);
    }
    std::string savedSettings() const { return testing::readWholeFile(settingsFile()); }

    testing::TemporaryDirectory config;
    void TearDown() override {
        resetDevices();  // the backend goes, and the window with it
        resetScreen();
    }

    // Spins the way the program does until `done` holds; false if it never does.
    static bool spinUntil(
        const std::function<bool()>& done, const std::function<void()>& spin = [] { pollKey(); }) {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            spin();
        }
        return done();
    }

    // Spins on the clock, as a busy wait does, for about `seconds` of real time.
    static void spinFor(double seconds) {
        const double end = backend().elapsedSeconds() + seconds;
        while (backend().elapsedSeconds() < end) clockSeconds();
    }

    static std::string nextKey() {
        std::string key;
        spinUntil([&] { return !key.empty(); }, [&] { key = pollKey(); });
        return key;
    }

    static void pushKeyDown(SDL_Keycode key, Uint16 modifiers, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        event.key.repeat = repeat;
        SDL_PushEvent(&event);
    }
};

TEST_F(Desktop, OpensNoWindowBeforeTheFirstMode) {
    printLine("Loading...");
    pollKey();
    clockSeconds();
    EXPECT_FALSE(desktopView().windowOpen);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(Desktop, OpensAFullScreenWindowAtTheFirstMode) {
    setMode(Mode::MonoGraphics);
    const DesktopView view = desktopView();
    EXPECT_TRUE(view.windowOpen);
    EXPECT_TRUE(view.fullScreen);
    EXPECT_EQ(view.title, "Brixfall v1.54");
    EXPECT_TRUE(view.audioOpen);
    EXPECT_GT(view.outputWidth, 0);
}

// Alt+Enter goes to a window and back, and the program never sees it.
TEST_F(Desktop, SwitchesFullScreenWithAltEnter) {
    setMode(Mode::TextMode);
    const int fullWidth = desktopView().outputWidth;
    pushKeyDown(SDLK_RETURN, KMOD_LALT);
    pushKeyDown(SDLK_RETURN, KMOD_LALT, 1);  // held down: the repeat does nothing
    pushKeyDown(SDLK_ESCAPE, KMOD_NONE);
    EXPECT_EQ(nextKey(), "\x1b");
    EXPECT_FALSE(desktopView().fullScreen);
    // The window got smaller; the next frame fills the new size.
    const int before = desktopView().presented;
    captureNextFrame();
    ASSERT_TRUE(spinUntil([&] { return desktopView().presented > before; }));
    EXPECT_EQ(capturedFrame().width, desktopView().outputWidth);
    EXPECT_LT(capturedFrame().width, fullWidth);
    pushKeyDown(SDLK_KP_ENTER, KMOD_RALT);
    pushKeyDown(SDLK_TAB, KMOD_NONE);
    EXPECT_EQ(nextKey(), "\t");
    EXPECT_TRUE(desktopView().fullScreen);
}

// The window and its pointer as the settings file says; a run that changes
// nothing leaves the file as it was, comments and all.
TEST_F(Desktop, StartsInAWindowWhereTheSettingsSay) {
    const std::string settings =
        "# mine\nfull_screen = no\nwindow_width = 800\nwindow_height = 600\nwindow_x = 10\nwindow_y = 20\n";
    writeSettings(settings);
    setMode(Mode::TextMode);
    const DesktopView view = desktopView();
    EXPECT_FALSE(view.fullScreen);
    EXPECT_EQ(view.outputWidth, 800);
    EXPECT_EQ(view.outputHeight, 600);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "the pointer shows in a window";
    backend().finish(0);
    EXPECT_EQ(savedSettings(), settings);
}

// F11 goes to full screen and the pointer goes; the window's new size and
// place and the switch are there at the next start.
TEST_F(Desktop, RemembersTheSwitchAndTheWindow) {
    writeSettings("full_screen = no\n");
    setMode(Mode::TextMode);
    SDL_Window* window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 900, 700);  // as the player would
    SDL_SetWindowPosition(window, 30, 40);
    pushKeyDown(SDLK_F11, KMOD_NONE);
    pushKeyDown(SDLK_TAB, KMOD_NONE);
    EXPECT_EQ(nextKey(), "\t");
    EXPECT_TRUE(desktopView().fullScreen);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    backend().finish(0);
    const std::string saved = "\n" + savedSettings();  // the player's own line rewritten, first as it was
    for (const char* line : {"\nfull_screen = yes\n", "\nwindow_width = 900\n", "\nwindow_height = 700\n",
                             "\nwindow_x = 30\n", "\nwindow_y = 40\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;

    // Out of full screen again, the window comes back where it was.
    resetDevices();
    resetScreen();
    useDesktopBackend();
    setMode(Mode::TextMode);
    EXPECT_TRUE(desktopView().fullScreen);
    pushKeyDown(SDLK_F11, KMOD_NONE);
    pushKeyDown(SDLK_TAB, KMOD_NONE);
    EXPECT_EQ(nextKey(), "\t");
    EXPECT_FALSE(desktopView().fullScreen);
    EXPECT_EQ(desktopView().outputWidth, 900);
    EXPECT_EQ(desktopView().outputHeight, 700);
}

// The environment chooses for one run; the file is not written for it.
TEST_F(Desktop, TakesTheEnvironmentForOneRunOnly) {
    setenv("BRIXFALL_WINDOW", "1", 1);
    setenv("BRIXFALL_SCALE", "fill", 1);
    setMode(Mode::ColourGraphics);
    EXPECT_FALSE(desktopView().fullScreen);
    backend().finish(0);
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
    unsetenv("BRIXFALL_WINDOW");
    unsetenv("BRIXFALL_SCALE");
}

// A settings folder that cannot be made costs the settings, not the game.
TEST_F(Desktop, PlaysOnWithoutAConfigFolder) {
    testing::writeWholeFile(config.path / "brixfall", "a file where the folder should be");
    setMode(Mode::TextMode);
    pushKeyDown(SDLK_F11, KMOD_NONE);
    pushKeyDown(SDLK_TAB, KMOD_NONE);
    EXPECT_EQ(nextKey(), "\t");
    ::testing::internal::CaptureStderr();
    backend().finish(0);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

TEST_F(Desktop, TurnsKeyAndTextEventsIntoKeys) {
    setMode(Mode::TextMode);
    pushKeyDown(SDLK_DOWN, KMOD_NONE);
    pushKeyDown(SDLK_a, KMOD_NONE);  // its text comes as a text event
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "a\xC3\xA9");
    SDL_PushEvent(&text);
    pushKeyDown(SDLK_LEFT, KMOD_NONE, 1);  // an auto-repeat counts as a key
    pushKeyDown(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(nextKey(), keyDown);
    EXPECT_EQ(nextKey(), "a");
    EXPECT_EQ(nextKey(), "\x82");
    EXPECT_EQ(nextKey(), keyLeft);
    EXPECT_EQ(nextKey(), "\x03");
    EXPECT_EQ(pollKey(), "");
}

// A key press as SDL gives it: the key, and for a key that types, its text.
void pushTypedKey(SDL_Keycode key, const char* text = nullptr, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.repeat = repeat;
    SDL_PushEvent(&event);
    if (text == nullptr) return;
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    std::snprintf(typed.text.text, sizeof typed.text.text, "%s", text);
    SDL_PushEvent(&typed);
}

void pushKeyUp(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

struct PressCase {
    SDL_Keycode key;
    const char* text;
    bool typing;  // in a name
    std::string gives;
};

// The player's keys become the PC's before the queue; letters in a name stay letters.
TEST_F(Desktop, MapsThePlayersKeysBeforeTheQueue) {
    writeSettings("key_left = A\nkey_turn = Down\nkey_down = Up\nkey_pause = Q\nkey_drop = LeftCtrl\n");
    setMode(Mode::TextMode);
    const PressCase cases[] = {
        {SDLK_a, "a", false, keyLeft},        {SDLK_DOWN, nullptr, false, keyUp},
        {SDLK_UP, nullptr, false, keyDown},   {SDLK_q, "Q", false, "P"},
        {SDLK_LEFT, nullptr, false, keyLeft}, {SDLK_p, "p", false, "p"},
        {SDLK_LCTRL, nullptr, false, " "},    {SDLK_a, "a", true, "a"},
        {SDLK_DOWN, nullptr, true, keyUp},    {SDLK_q, "q", true, "q"},
    };
    for (const PressCase& c : cases) {
        std::optional<LineEntry> name;
        if (c.typing) name.emplace(20);
        pushTypedKey(c.key, c.text);
        pushKeyUp(c.key);
        EXPECT_EQ(nextKey(), c.gives) << SDL_GetKeyName(c.key) << (c.typing ? " in a name" : "");
        spinFor(0.01);
        EXPECT_EQ(pollKey(), "") << "one key for one press of " << SDL_GetKeyName(c.key);
    }
}

// With the game's own repeat, a held key comes at the press, the delay and
// every interval after, on the program's clock; the window system's repeats
// are passed over.
TEST_F(Desktop, RepeatsAHeldKeyByTheGamesOwnRule) {
    writeSettings("key_repeat_delay_ms = 150\nkey_repeat_interval_ms = 100\nkey_left = J\n");
    setMode(Mode::TextMode);
    constexpr std::size_t taken = 6;  // the press and five repeats
    for (const auto& [key, text, gives] :
         {std::tuple{SDLK_RIGHT, static_cast<const char*>(nullptr), keyRight},
          std::tuple{SDLK_j, "j", keyLeft}, std::tuple{SDLK_x, "x", std::string("x")}}) {
        const double before = backend().elapsedSeconds();  // the press comes after
        pushTypedKey(key, text);
        std::vector<double> at;
        bool systemRepeated = false;
        while (at.size() < taken && backend().elapsedSeconds() < before + 3) {
            if (at.size() == 2 && !std::exchange(systemRepeated, true)) {
                for (int i = 0; i < 3; ++i) pushTypedKey(key, text, 1);  // the window system's repeats
            }
            const std::string next = pollKey();
            if (next.empty()) continue;
            EXPECT_EQ(next, gives);
            at.push_back(backend().elapsedSeconds() - before);
        }
        pushKeyUp(key);
        spinFor(0.3);
        EXPECT_EQ(pollKey(), "") << "nothing once let go";
        // Each repeat at its moment: none sooner (the system's would be), none
        // missed (it would come after the next moment).
        ASSERT_EQ(at.size(), taken) << gives;
        for (std::size_t k = 1; k < at.size(); ++k) {
            const double moment = 0.15 + static_cast<double>(k - 1) * 0.1;
            EXPECT_GE(at[k], moment) << "repeat " << k;
            EXPECT_LT(at[k], moment + 0.1) << "repeat " << k;
        }
    }
}

// F1 opens the Controls screen over whatever shows; the program waits
// meanwhile and never sees its keys.
TEST_F(Desktop, ControlsScreenByKeyboardSavesTheFile) {
    const std::string before = "\xEF\xBB\xBF# my own keys\nkey_left = Left, A\n\nfull_screen = no\n";
    writeSettings(before);
    setMode(Mode::TextMode);
    pushTypedKey(SDLK_F1);
    pushTypedKey(SDLK_j, "j");                              // Left
    pushTypedKey(SDLK_RETURN);                              // Right kept
    pushTypedKey(SDLK_DOWN);                                // Turn: Down moves over from Down
    pushTypedKey(SDLK_UP);                                  // Down
    pushTypedKey(SDLK_j, "j");                              // Drop: refused, J is Left's now
    pushTypedKey(SDLK_LCTRL);                               // Drop
    for (int i = 0; i < 4; ++i) pushTypedKey(SDLK_RETURN);  // Pause, Sound, Enter, Esc kept
    for (int i = 0; i < 6; ++i) pushTypedKey(SDLK_RETURN);  // the pad's Left to Cancel kept
    pushTypedKey(SDLK_DELETE);                              // the pad's Sound: none
    pushTypedKey(SDLK_RETURN);
    pushTypedKey(SDLK_RETURN);
    for (int i = 0; i < 3; ++i) pushTypedKey(SDLK_RIGHT);  // 100, 150, 200 ms
    pushTypedKey(SDLK_UP);                                 // every 60 ms
    pushTypedKey(SDLK_RETURN);                             // saved
    pushTypedKey(SDLK_j, "j");
    EXPECT_EQ(nextKey(), keyLeft) << "the first key after the screen, with the new controls";
    EXPECT_EQ(savedSettings(), before.substr(0, before.find("key_left")) +
                                   "key_left = J\n\nfull_screen = no\nkey_turn = Down\nkey_down = Up\n"
                                   "key_drop = LeftCtrl\npad_sound = none\nkey_repeat = game\n"
                                   "key_repeat_delay_ms = 200\nkey_repeat_interval_ms = 60\n");
    EXPECT_EQ(pollKey(), "") << "none of the screen's keys reached the program";

    // Esc leaves the file and the controls as they were.
    const std::string saved = savedSettings();
    pushTypedKey(SDLK_F1);
    pushTypedKey(SDLK_k, "k");
    pushTypedKey(SDLK_ESCAPE);
    pushTypedKey(SDLK_j, "j");
    EXPECT_EQ(nextKey(), keyLeft);
    EXPECT_EQ(savedSettings(), saved);
}

struct ModeCase {
    const char* name;
    Mode mode;
    std::function<void()> paint;
    std::uint32_t colour;
};

class Presenting : public Desktop, public ::testing::WithParamInterface<ModeCase> {};

// Every mode fills a centred 4:3 area of the window in its colours, black
// around it.
TEST_P(Presenting, ShowsTheModeAt4By3Centred) {
    const ModeCase& c = GetParam();
    setMode(c.mode);
    c.paint();
    const int before = desktopView().presented;
    captureNextFrame();
    ASSERT_TRUE(spinUntil([&] { return desktopView().presented > before; }));
    const RgbImage& frame = capturedFrame();
    ASSERT_GT(frame.width, 0) << "the renderer cannot read back";
    int left = frame.width, right = -1, top = frame.height, bottom = -1;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            std::uint32_t const pixel = frame.pixels[static_cast<std::size_t>(y * frame.width + x)];
            if (pixel == 0) continue;
            ASSERT_EQ(pixel, c.colour) << x << "," << y;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    const int width = right - left + 1, height = bottom - top + 1;
    EXPECT_NEAR(width * 3, height * 4, 4) << width << "x" << height;
    EXPECT_NEAR(left, frame.width - 1 - right, 1);
    EXPECT_NEAR(top, frame.height - 1 - bottom, 1);
    EXPECT_GE(std::min(width, height), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Presenting,
    ::testing::Values(
        ModeCase{"Text", Mode::TextMode,
                 [] {
                     setTextColour(7, 1);
                     clearScreen();
                 },
                 0x0000AAu},
        ModeCase{"Colour", Mode::ColourGraphics, [] { fillBox(0, 0, 639, 479, 14); }, 0xFFFF55u},
        ModeCase{"Mono", Mode::MonoGraphics, [] { fillBox(0, 0, 639, 479, 1); }, 0xFFFFFFu},
        ModeCase{"Picture", Mode::PictureGraphics, [] { setPaletteRegister(0, 63, 0, 0); }, 0xFF0000u}),
    [](const ::testing::TestParamInfo<ModeCase>& p) { return std::string(p.param.name); });

struct SpinCase {
    const char* name;
    std::function<void()> spin;
};

class PresentingInside : public Desktop, public ::testing::WithParamInterface<SpinCase> {};

// Animations drawn inside waits are seen: whichever call the program spins
// in shows a changed screen.
TEST_P(PresentingInside, ShowsAChangeFromInsideTheCall) {
    setMode(Mode::ColourGraphics);
    ASSERT_TRUE(spinUntil([] { return desktopView().presented > 0; }, GetParam().spin));
    const int before = desktopView().presented;
    setPixel(10, 10, 15);
    EXPECT_TRUE(spinUntil([&] { return desktopView().presented > before; }, GetParam().spin));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PresentingInside,
    ::testing::Values(SpinCase{"PollKey", [] { pollKey(); }}, SpinCase{"Clock", [] { clockSeconds(); }},
                      SpinCase{"Stick", [] { readStickX(); }}, SpinCase{"Button", [] { buttonPressed(); }},
                      SpinCase{"WaitForInput", [] { backend().waitForInput(); }}),
    [](const ::testing::TestParamInfo<SpinCase>& p) { return std::string(p.param.name); });

TEST_F(Desktop, PresentsOnlyWhenTheScreenChanged) {
    setMode(Mode::TextMode);
    spinFor(0.2);  // the window's first events settle
    const int settled = desktopView().presented;
    spinFor(0.1);
    EXPECT_EQ(desktopView().presented, settled);
    printText("x");
    ASSERT_TRUE(spinUntil([&] { return desktopView().presented > settled; }, [] { clockSeconds(); }));
    spinFor(0.1);
    EXPECT_EQ(desktopView().presented, settled + 1);
}

// A frame draws anew only what changed: one cell costs a cell's pixels, and
// the window shows it where a whole frame would.
TEST_F(Desktop, PresentsOnlyTheChangedPart) {
    setMode(Mode::TextMode);
    spinFor(0.1);
    while (desktopView().framePending) backend().waitForInput();
    const DesktopView before = desktopView();
    EXPECT_EQ(before.sentPixels, static_cast<long>(before.outputWidth) * before.outputHeight)
        << "the first frame is whole";
    locate(12, 40);
    setTextColour(14, 1);
    printText("\xDB");   // a full block
    captureNextFrame();  // draws the whole window once more, to read it back
    spinUntil([&] { return desktopView().presented > before.presented; }, [] { clockSeconds(); });
    const RgbImage whole = capturedFrame();
    ASSERT_FALSE(whole.pixels.empty());
    locate(12, 40);
    setTextColour(9, 1);
    printText("\xDB");
    const int presented = desktopView().presented;
    spinUntil([&] { return desktopView().presented > presented; }, [] { clockSeconds(); });
    const DesktopView after = desktopView();
    const long cell = (after.outputWidth / 80 + 2) * (after.outputHeight / 25 + 2);
    EXPECT_GT(after.sentPixels, 0);
    EXPECT_LE(after.sentPixels, cell) << "one cell, scaled";
}

// A waiting screen sleeps in the event wait until input comes, and wakes
// for it at once (nothing else wakes it: no timer).
TEST_F(Desktop, AWaitingScreenSleepsUntilAKeyAndWakesForIt) {
    setMode(Mode::TextMode);
    spinFor(0.1);
    while (desktopView().framePending) backend().waitForInput();
    const int wakeUpsBefore = desktopView().wakeUps;
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        pushKeyDown(SDLK_ESCAPE, KMOD_NONE);
    });
    const auto waited = std::chrono::steady_clock::now();
    waitForKey();
    const auto woke = std::chrono::steady_clock::now();
    typist.join();
    EXPECT_EQ(pollKey(), "\x1b");
    EXPECT_EQ(desktopView().wakeUps - wakeUpsBefore, 1) << "woken once, by the key";
    EXPECT_GE(woke - waited, std::chrono::milliseconds(140)) << "not before the key came";
}

// Passes that change nothing sleep from one clock tick to the next instead
// of spinning: about one wake-up a tick (a frame due may add one).
TEST_F(Desktop, AQuietGameLoopSleepsFromTickToTick) {
    setMode(Mode::ColourGraphics);
    spinFor(0.1);
    while (desktopView().framePending) backend().waitForInput();
    const int wakeUpsBefore = desktopView().wakeUps;
    const double reading = clockSeconds();
    int ticks = 0;
    for (double last = reading; ticks < 5;) {
        pollKey();
        const double now = clockSeconds();
        if (now != last) ++ticks, last = now;
    }
    EXPECT_LE(desktopView().wakeUps - wakeUpsBefore, 2 * 5 + 2)
        << "about a wake-up a tick, not one a millisecond";
}

// A signal reaches a screen that waits for a key, though no event comes.
TEST_F(Desktop, ASignalEndsAWaitForAKey) {
    setMode(Mode::TextMode);
    bool handled = false;
    onEndRequest([&] { handled = true; });
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(getpid(), SIGTERM);
    });
    EXPECT_THROW(waitForKey(), ProgramEnd);
    sender.join();
    EXPECT_TRUE(handled);
}

struct CloseCase {
    const char* name;
    std::function<void()> close;
};

class Closing : public Desktop, public ::testing::WithParamInterface<CloseCase> {};

// A close request reaches the program's end handler inside the call it is in.
TEST_P(Closing, RunsTheEndHandler) {
    setMode(Mode::TextMode);
    bool handled = false;
    onEndRequest([&] { handled = true; });
    GetParam().close();
    EXPECT_THROW(spinUntil([] { return false; }), ProgramEnd);
    EXPECT_TRUE(handled);
}

INSTANTIATE_TEST_SUITE_P(Requests, Closing,
                         ::testing::Values(CloseCase{"Quit",
                                                     [] {
                                                         SDL_Event event{};
                                                         event.type = SDL_QUIT;
                                                         SDL_PushEvent(&event);
                                                     }},
                                           CloseCase{"WindowClose",
                                                     [] {
                                                         SDL_Event event{};
                                                         event.type = SDL_WINDOWEVENT;
                                                         event.window.event = SDL_WINDOWEVENT_CLOSE;
                                                         SDL_PushEvent(&event);
                                                     }},
                                           CloseCase{"Interrupt", [] { std::raise(SIGINT); }},
                                           CloseCase{"Terminate", [] { std::raise(SIGTERM); }},
                                           CloseCase{"HangUp", [] { std::raise(SIGHUP); }}),
                         [](const ::testing::TestParamInfo<CloseCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(Desktop, ClosesEverythingWhenTheRunEnds) {
    setMode(Mode::TextMode);
    backend().finish(0);
    EXPECT_FALSE(desktopView().windowOpen);
    EXPECT_FALSE(desktopView().audioOpen);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    backend().finish(0);  // a second time is harmless
}

TEST_F(Desktop, EndsWithOneClearLineWithoutADisplay) {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    std::string const saved = before != nullptr ? before : "";
    setenv("SDL_VIDEODRIVER", "no_such_display", 1);
    ::testing::internal::CaptureStderr();
    int status = -1;
    try {
        setMode(Mode::MonoGraphics);
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    std::string const printed = ::testing::internal::GetCapturedStderr();
    if (before != nullptr)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed.rfind("Brixfall needs a graphical display (X11 or Wayland): ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_FALSE(desktopView().windowOpen);
}

// Without a sound device the game says so once, in one line of its own, at
// the first tone (none with the sound off), and ALSA's own lines stay off the
// terminal. ALSA given an empty configuration finds no device on any machine.
struct MissingSoundCase {
    const char* name;
    const char* driver;
    int tones;
    const char* printed;  // the start of the one line, or nothing at all
};

void PrintTo(const MissingSoundCase& c, std::ostream* out) { *out << c.name; }

class MissingSound : public Desktop, public ::testing::WithParamInterface<MissingSoundCase> {};

TEST_P(MissingSound, IsSaidOnceInTheGamesOwnWords) {
    const MissingSoundCase& c = GetParam();
    const std::string before =
        std::getenv("SDL_AUDIODRIVER") != nullptr ? std::getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    setenv("ALSA_CONFIG_PATH", "/dev/null", 1);
    ::testing::internal::CaptureStderr();
    setMode(Mode::TextMode);
    for (int i = 0; i < c.tones; ++i) backend().scheduleTone(backend().elapsedSeconds(), 440, 0.05);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    unsetenv("ALSA_CONFIG_PATH");
    setenv("SDL_AUDIODRIVER", before.c_str(), 1);
    EXPECT_FALSE(desktopView().audioOpen);
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    if (*c.printed == '\0') {
        EXPECT_EQ(printed, "");
    } else {
        EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, MissingSound,
    ::testing::Values(MissingSoundCase{"NoDriverTwoTones", "no_such_driver", 2,
                                       "brixfall: no sound device ("},
                      MissingSoundCase{"AlsaWithoutACardTwoTones", "alsa", 2, "brixfall: no sound device ("},
                      MissingSoundCase{"AlsaWithoutACardSoundOff", "alsa", 0, ""}),
    [](const ::testing::TestParamInfo<MissingSoundCase>& p) { return std::string(p.param.name); });

// A broken icon file costs the window its picture, nothing more.
TEST_F(Desktop, OpensTheWindowBesideADamagedIcon) {
    const auto folder = std::filesystem::temp_directory_path() / "brixfall-desktop-icon";
    std::filesystem::create_directories(folder);
    static constexpr char damaged[] = "\0\0\1\0\xFF\xFF garbage";  // claims 65535 images
    std::ofstream(folder / "BRIXFALL.ICO", std::ios::binary) << std::string(damaged, sizeof damaged - 1);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    setMode(Mode::TextMode);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(desktopView().windowOpen);
}

TEST_F(Desktop, KeepsTimeOnTheMonotonicClock) {
    const double start = backend().startTimeOfDay();
    EXPECT_GE(start, 0);
    EXPECT_LT(start, 86400);
    const double first = backend().elapsedSeconds();
    SDL_Delay(20);
    const double second = backend().elapsedSeconds();
    EXPECT_GE(second - first, 0.019);
}

// Whatever the speaker queue hands over, the audio keeps running.
TEST_F(Desktop, TakesAnyToneTheQueueSchedules) {
    setMode(Mode::TextMode);
    const double now = backend().elapsedSeconds();
    backend().scheduleTone(now, 1760, 0.1);
    backend().scheduleTone(now + 0.1, 30000, 0.1);  // beyond hearing
    backend().scheduleTone(now - 5, 440, 0.1);      // late: played at once
    backend().scheduleTone(now, 440, -1);
    backend().scheduleTone(1e300, 440, 1e300);
    spinFor(0.1);
    EXPECT_TRUE(desktopView().audioOpen);
}

// ---- under a real X server -------------------------------------------------

// A program started for a test, ended with it.
struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }
    void stop(int signal = SIGTERM) {
        if (pid <= 0) return;
        kill(pid, signal);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

constexpr int screenWidth = 1280, screenHeight = 800;

// A private Xvfb of its own display number, and a window manager on it when
// asked for: the window's frame, placement and full screen as players meet
// them.
class OnX : public Desktop {
protected:
    void SetUp() override {
        for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY"})
            if (const char* value = std::getenv(name)) previous.emplace_back(name, value);
        std::string why;
        const Started started = startServer(why);
        if (started == Started::NotInstalled) GTEST_SKIP() << why << ": these tests need Xvfb";
        ASSERT_EQ(started, Started::Yes) << why;
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("DISPLAY", display.c_str(), 1);
        Desktop::SetUp();
    }
    void TearDown() override {
        Desktop::TearDown();
        windowManager.stop();
        if (x != nullptr) XCloseDisplay(x);
        server.stop();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("DISPLAY");
        for (const auto& [name, value] : previous) setenv(name.c_str(), value.c_str(), 1);
    }

    // A tool that is not installed skips the test; one that does not come up
    // in a minute, however busy the machine, fails it.
    enum class Started { Yes, NotInstalled, No };
    static constexpr int startMilliseconds = 60000;

    static Started spawn(Child& child, std::vector<std::string> arguments, std::string& why) {
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed == 0) return Started::Yes;
        why = arguments[0] + ": " + std::strerror(failed);
        child.pid = -1;
        return failed == ENOENT ? Started::NotInstalled : Started::No;
    }

    // Xvfb picks a free display and tells its number down a pipe.
    Started startServer(std::string& why) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return why = "no pipe", Started::No;
        const Started started = spawn(
            server,
            {"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
             std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24", "-nolisten", "tcp"},
            why);
        close(pipeEnds[1]);
        std::string number;
        pollfd ready{pipeEnds[0], POLLIN, 0};
        char c = 0;
        while (started == Started::Yes && poll(&ready, 1, startMilliseconds) > 0 &&
               read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeEnds[0]);
        if (started != Started::Yes) return started;
        if (number.empty()) return why = "Xvfb told no display within a minute", Started::No;
        display = ":" + number;
        x = XOpenDisplay(display.c_str());
        if (x == nullptr) return why = "cannot connect to Xvfb on " + display, Started::No;
        return Started::Yes;
    }

    // openbox, once it manages windows: a window of the test's own gets its
    // frame (openbox names itself on the root window before it is ready). A
    // window mapped while openbox is still starting may be passed over for
    // good, so a probe that stays unframed is mapped again.
    Started startWindowManager(std::string& why) {
        setenv("DISPLAY", display.c_str(), 1);
        const Started started = spawn(windowManager, {"openbox", "--sm-disable"}, why);
        if (started != Started::Yes) return started;
        const ::Window root = DefaultRootWindow(x);
        const ::Window probe = XCreateSimpleWindow(x, root, 0, 0, 16, 16, 0, 0, 0);
        constexpr int pollMilliseconds = 25, pollsAMapping = 10;
        for (int i = 0; i < startMilliseconds / pollMilliseconds && !framing; ++i) {
            if (i % pollsAMapping == 0) {
                XUnmapWindow(x, probe);
                XMapWindow(x, probe);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
            ::Window top = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(x, probe, &top, &parent, &children, &count) != 0) framing = parent != root;
            if (children != nullptr) XFree(children);
        }
        XDestroyWindow(x, probe);
        XSync(x, False);
        if (!framing) why = "openbox did not frame a window within a minute";
        return framing ? Started::Yes : Started::No;
    }

    // The test's window manager when the case asks for one: skipped when
    // openbox is not installed, failed when it does not manage windows.
    void startWindowManagerIfAsked(bool asked) {
        if (!asked) return;
        std::string why;
        const Started started = startWindowManager(why);
        if (started == Started::NotInstalled) GTEST_SKIP() << why;
        ASSERT_EQ(started, Started::Yes) << why;
    }

    // The whole screen as it shows, 0xRRGGBB a pixel.
    RgbImage screenshot() const {
        XSync(x, False);
        XImage* image =
            XGetImage(x, DefaultRootWindow(x), 0, 0, screenWidth, screenHeight, AllPlanes, ZPixmap);
        RgbImage shot{screenWidth, screenHeight, {}};
        if (image == nullptr) return shot;
        for (int y = 0; y < screenHeight; ++y)
            for (int x0 = 0; x0 < screenWidth; ++x0)
                shot.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x0, y) & 0xFFFFFF));
        XDestroyImage(image);
        return shot;
    }

    // Lets the window's events come and settle (a move is saved after half
    // a second): the window still for that long, its frame drawn where there
    // is one; ten seconds at most.
    void settle() const {
        const double start = backend().elapsedSeconds();
        double stillSince = start;
        SDL_Point last = insidePlace();
        while (backend().elapsedSeconds() < start + 10) {
            clockSeconds();
            const double now = backend().elapsedSeconds();
            const SDL_Point place = insidePlace();
            if (place.x != last.x || place.y != last.y) stillSince = now, last = place;
            int top = 0;
            SDL_GetWindowBordersSize(window(), &top, nullptr, nullptr, nullptr);
            const bool framed = !framing || desktopView().fullScreen || top > 0;
            if (now > start + 0.8 && now > stillSince + 0.6 && framed) return;
        }
    }

    static SDL_Window* window() { return SDL_GetWindowFromID(1); }

    static SDL_Point insidePlace() {
        SDL_Point place{};
        SDL_GetWindowPosition(window(), &place.x, &place.y);
        return place;
    }

    void startAgain() {
        resetDevices();
        resetScreen();
        useDesktopBackend();
        setMode(Mode::TextMode);
        settle();
    }

    Child server, windowManager;
    std::string display;
    std::vector<std::pair<std::string, std::string>> previous;  // the environment before
    Display* x = nullptr;
    bool framing = false;  // a window manager draws frames
};

struct PlaceCase {
    const char* name;
    bool windowManager;
};

class EachDesktop : public OnX, public ::testing::WithParamInterface<PlaceCase> {};

// Ten starts in a row open the window where the last left it, its size and
// place to the pixel, after a move by the player too; with a window manager
// drawing a title bar the place saved is the frame's, as it is restored.
TEST_P(EachDesktop, TheWindowReopensWhereItWasLeft) {
    startWindowManagerIfAsked(GetParam().windowManager);
    if (IsSkipped() || HasFatalFailure()) return;
    writeSettings(
        "full_screen = no\nwindow_width = 640\nwindow_height = 480\nwindow_x = 280\nwindow_y = 200\n");
    setMode(Mode::TextMode);
    settle();
    SDL_Point place = insidePlace();
    EXPECT_GE(place.x, 280);
    EXPECT_LT(place.x, 280 + 40) << "the frame, not the inside, goes at the place saved";
    EXPECT_GE(place.y, 200);
    EXPECT_LT(place.y, 200 + 60);
    for (int start = 2; start <= 10; ++start) {
        if (start == 4) {  // the player moves it
            SDL_SetWindowPosition(window(), 350, 260);
            settle();
            EXPECT_EQ(insidePlace().x, 350);
            EXPECT_EQ(insidePlace().y, 260);
            place = insidePlace();
        }
        backend().finish(0);
        const std::string saved = savedSettings();
        startAgain();
        EXPECT_EQ(insidePlace().x, place.x) << "start " << start << ", the file:\n" << saved;
        EXPECT_EQ(insidePlace().y, place.y) << "start " << start << ", the file:\n" << saved;
        int width = 0, height = 0;
        SDL_GetWindowSize(window(), &width, &height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, EachDesktop,
                         ::testing::Values(PlaceCase{"NoWindowManager", false}, PlaceCase{"Openbox", true}),
                         [](const ::testing::TestParamInfo<PlaceCase>& p) {
                             return std::string(p.param.name);
                         });

// The box holding every pixel of the colour, and whether every pixel in it has it.
struct Seen {
    int left = 0, top = 0, width = 0, height = 0;
    bool solid = false;
};

Seen seenIn(const RgbImage& shot, std::uint32_t colour) {
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    long count = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.pixels[static_cast<std::size_t>(y * shot.width + x)] == colour) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                ++count;
            }
    if (right < 0) return {};
    const int width = right - left + 1, height = bottom - top + 1;
    return {left, top, width, height, count == static_cast<long>(width) * height};
}

// F11 from a window and back: the screen shows the whole 4:3 picture,
// centred, as tall as the screen; then the whole picture in the window again.
// So too from a start in full screen to the window.
TEST_P(EachDesktop, FullScreenAndBackShowsTheWholePicture) {
    startWindowManagerIfAsked(GetParam().windowManager);
    if (IsSkipped() || HasFatalFailure()) return;
    writeSettings(
        "full_screen = no\nwindow_width = 640\nwindow_height = 480\nwindow_x = 100\nwindow_y = 100\n");
    constexpr std::uint32_t yellow = 0xFFFF55;
    const auto showYellow = [this] {
        setMode(Mode::ColourGraphics);
        fillBox(0, 0, 639, 479, 14);
        settle();
    };
    const auto expectWholeScreen = [&](const char* when) {
        ASSERT_TRUE(desktopView().fullScreen) << when;
        const Seen full = seenIn(screenshot(), yellow);
        EXPECT_EQ(full.height, screenHeight) << when << ": as tall as the screen";
        EXPECT_NEAR(full.width * 3, full.height * 4, 4) << when << ": " << full.width << "x" << full.height;
        EXPECT_NEAR(full.left, screenWidth - full.left - full.width, 1) << when << ": centred";
        EXPECT_EQ(full.top, 0) << when;
        EXPECT_TRUE(full.solid) << when << ": nothing of the picture cut off or covered";
    };
    showYellow();
    const Seen windowed = seenIn(screenshot(), yellow);
    EXPECT_EQ(windowed.width, 640);
    EXPECT_EQ(windowed.height, 480);
    EXPECT_TRUE(windowed.solid);
    const auto expectTheWindow = [&](const char* when) {
        ASSERT_FALSE(desktopView().fullScreen) << when;
        const Seen back = seenIn(screenshot(), yellow);
        EXPECT_EQ(back.width, 640) << when;
        EXPECT_EQ(back.height, 480) << when;
        EXPECT_EQ(back.left, windowed.left) << when;
        EXPECT_EQ(back.top, windowed.top) << when;
        EXPECT_TRUE(back.solid) << when;
    };

    pushKeyDown(SDLK_F11, KMOD_NONE);
    settle();
    expectWholeScreen("after F11");
    pushKeyDown(SDLK_F11, KMOD_NONE);
    settle();
    expectTheWindow("after F11 twice");

    pushKeyDown(SDLK_F11, KMOD_NONE);
    settle();
    backend().finish(0);
    resetDevices();
    resetScreen();
    useDesktopBackend();
    showYellow();
    expectWholeScreen("at a start in full screen");
    pushKeyDown(SDLK_F11, KMOD_NONE);
    settle();
    expectTheWindow("from a start in full screen");
}

// SDL may take a window to be larger than the display made it (a request
// for full screen that nobody carried out): the picture fits the window as
// it really is, whole and centred in it.
TEST_F(OnX, ThePictureFitsTheWindowTheDisplayGave) {
    writeSettings(
        "full_screen = no\nwindow_width = 640\nwindow_height = 480\nwindow_x = 100\nwindow_y = 100\n");
    setMode(Mode::ColourGraphics);
    fillBox(0, 0, 639, 479, 14);
    settle();
    SDL_SetWindowFullscreen(window(), SDL_WINDOW_FULLSCREEN_DESKTOP);  // no window manager to carry it out
    settle();
    int width = 0, height = 0;
    SDL_GetWindowSize(window(), &width, &height);
    ASSERT_GT(width, 640) << "SDL takes the window to be the screen's size";
    const Seen seen = seenIn(screenshot(), 0xFFFF55);
    EXPECT_EQ(seen.left, 100);
    EXPECT_EQ(seen.top, 100);
    EXPECT_EQ(seen.width, 640);
    EXPECT_EQ(seen.height, 480);
    EXPECT_TRUE(seen.solid);
}

enum class Change { FullScreen, Move, Resize };

struct KillCase {
    const char* name;
    Change change;
    const char* line;  // in the file after the kill
};

class KilledAfterAChange : public OnX, public ::testing::WithParamInterface<KillCase> {};

// The game's window, found by its title among the screen's windows.
std::optional<::Window> gameWindow(Display* x) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::optional<::Window> found;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(x, children[i], &name) != 0 && name != nullptr &&
            std::string_view(name) == "Brixfall v1.54")
            found = children[i];
        if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// A drag moves the window many times a second; the file is written once,
// when it ends, with the place it ended at.
TEST_F(OnX, ADragIsSavedOnceItEnds) {
    writeSettings(
        "full_screen = no\nwindow_width = 640\nwindow_height = 480\nwindow_x = 100\nwindow_y = 100\n");
    setMode(Mode::TextMode);
    settle();
    const std::optional<::Window> game = gameWindow(x);
    ASSERT_TRUE(game);
    struct stat before {};
    ASSERT_EQ(stat(settingsFile().c_str(), &before), 0);
    int writes = 0;
    ino_t last = before.st_ino;
    const auto countWrites = [&] {
        struct stat now {};
        if (stat(settingsFile().c_str(), &now) == 0 && now.st_ino != last) ++writes, last = now.st_ino;
    };
    for (int step = 1; step <= 20; ++step) {
        XMoveWindow(x, *game, 100 + 10 * step, 100);
        XFlush(x);
        const double until = backend().elapsedSeconds() + 0.03;
        while (backend().elapsedSeconds() < until) clockSeconds(), countWrites();
    }
    settle();
    countWrites();
    // Once; twice where the test itself stalled half a second mid-drag.
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 2) << "written at every step of the drag, not when it ended";
    EXPECT_NE(savedSettings().find("window_x = 300\n"), std::string::npos) << savedSettings();
}

// The settings are written when they change, not at the end: a game killed
// outright (SIGKILL) has left the change in the file, whole. The window is
// moved and resized from outside, as a window manager does for the player.
TEST_P(KilledAfterAChange, LeavesTheChangeSaved) {
    const KillCase& c = GetParam();
    writeSettings("# mine\nfull_screen = no\nwindow_width = 640\nwindow_height = 480\n");
    const std::string before = savedSettings();
    resetDevices();  // the game runs in a child, the test only watches
    fflush(nullptr);
    Child game;
    game.pid = fork();
    ASSERT_GE(game.pid, 0);
    if (game.pid == 0) {
        try {  // until killed; an end request (the test giving up) ends the child alone
            useDesktopBackend();
            setMode(Mode::TextMode);
            if (c.change == Change::FullScreen) pushKeyDown(SDLK_F11, KMOD_NONE);
            while (true) pollKey();
        } catch (...) {}
        _exit(1);
    }
    std::optional<::Window> window;
    for (int i = 0; i < 400 && !window; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        window = gameWindow(x);
    }
    ASSERT_TRUE(window) << "the game's window never showed";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (c.change == Change::Move) XMoveWindow(x, *window, 333, 222);
    if (c.change == Change::Resize) XResizeWindow(x, *window, 700, 500);
    XFlush(x);
    bool changed = false;
    for (int i = 0; i < 400 && !changed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        changed = savedSettings().find(c.line) != std::string::npos;
    }
    game.stop(SIGKILL);
    const std::string after = savedSettings();
    EXPECT_TRUE(changed) << "not written while the game ran:\n" << after;
    EXPECT_NE(after, before);
    EXPECT_EQ(after.rfind("# mine\n", 0), 0u) << after;
    EXPECT_EQ(parseDesktopSettings(after).messages.size(), 0u) << after;
    EXPECT_FALSE(std::filesystem::exists(settingsFile().parent_path() / "desktop.ini.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Changes, KilledAfterAChange,
                         ::testing::Values(KillCase{"FullScreen", Change::FullScreen, "full_screen = yes"},
                                           KillCase{"Move", Change::Move, "window_x = 333"},
                                           KillCase{"Resize", Change::Resize, "window_width = 700"}),
                         [](const ::testing::TestParamInfo<KillCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace brixfall::console
