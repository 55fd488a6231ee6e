// SDL's game controllers as the console's pads, under the dummy drivers
// with virtual pads plugged in and out while the program runs.
#include "console/sdl/controllers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/backend.h"
#include "console/controls.h"
#include "console/joystick.h"
#include "console/keyboard.h"
#include "console/pad.h"
#include "console/reset.h"
#include "console/screen.h"
#include "console/sdl/desktop.h"
#include "console/sdl/desktop_settings.h"
#include "support/game_folder.h"

namespace brixfall::console {
namespace {

TEST(PadAxis, RunsFromMinusOneToOne) {
    EXPECT_EQ(padAxis(0), 0.0);
    EXPECT_EQ(padAxis(32767), 1.0);
    EXPECT_EQ(padAxis(-32768), -1.0);
    EXPECT_NEAR(padAxis(16384), 0.5, 0.0001);
}

class Controllers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("XDG_CONFIG_HOME", "/nonexistent/brixfall-tests", 1);  // never the player's settings
    }
    void SetUp() override {
        resetDevices();
        resetScreen();
        useDesktopBackend();
        // The dummy driver's window never has the focus, and SDL holds back a
        // controller's input from a window without it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        setMode(Mode::TextMode);
    }
    void TearDown() override {
        for (SDL_Joystick* pad : opened_) SDL_JoystickClose(pad);
        for (int index = SDL_NumJoysticks() - 1; index >= 0; --index)
            if (SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
        resetDevices();
        resetScreen();
    }

    // A virtual pad of the given kind, plugged in now.
    SDL_Joystick* plugIn(SDL_JoystickType type, int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = "test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return nullptr;
        SDL_Joystick* pad = SDL_JoystickOpen(index);
        opened_.push_back(pad);
        return pad;
    }
    SDL_Joystick* plugInController() {
        return plugIn(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX,
                      0);
    }

    static void unplug(SDL_Joystick* pad) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    }

    static bool spinUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            readStickX();
        }
        return done();
    }

    // Polls the keys for `seconds` of real time: the controllers are read a
    // few times meanwhile (the polls that change nothing sleep in between).
    static void pollFor(double seconds) {
        const double end = backend().elapsedSeconds() + seconds;
        while (backend().elapsedSeconds() < end) pollKey();
    }

    // The key the press and release of `button` gives.
    static std::string keyOfButton(SDL_Joystick* pad, int button) {
        SDL_JoystickSetVirtualButton(pad, button, 1);
        std::string key;
        const double giveUp = backend().elapsedSeconds() + 0.2;
        while (key.empty() && backend().elapsedSeconds() < giveUp) key = pollKey();
        SDL_JoystickSetVirtualButton(pad, button, 0);
        pollFor(0.03);  // the release
        return key;
    }

    std::vector<SDL_Joystick*> opened_;
};

struct ButtonCase {
    int button;
    std::string key;
};

// Each button by its place, on a text screen.
TEST_F(Controllers, GivesEachButtonsKey) {
    SDL_Joystick* pad = plugInController();
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    for (const ButtonCase& c :
         {ButtonCase{SDL_CONTROLLER_BUTTON_A, "\r"}, ButtonCase{SDL_CONTROLLER_BUTTON_B, "\x1b"},
          ButtonCase{SDL_CONTROLLER_BUTTON_X, "M"}, ButtonCase{SDL_CONTROLLER_BUTTON_Y, "M"},
          ButtonCase{SDL_CONTROLLER_BUTTON_START, "\r"}, ButtonCase{SDL_CONTROLLER_BUTTON_BACK, "\x1b"},
          ButtonCase{SDL_CONTROLLER_BUTTON_DPAD_UP, keyUp},
          ButtonCase{SDL_CONTROLLER_BUTTON_DPAD_DOWN, keyDown},
          ButtonCase{SDL_CONTROLLER_BUTTON_DPAD_LEFT, keyLeft},
          ButtonCase{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, keyRight}})
        EXPECT_EQ(keyOfButton(pad, c.button), c.key) << "button " << c.button;
    EXPECT_EQ(keyOfButton(pad, SDL_CONTROLLER_BUTTON_GUIDE), "") << "the guide button is the system's";
}

// The Controls screen answered by a pad alone: the D-pad keeps the keys, a
// shoulder becomes Left, the D-pad steps the repeat, the south button saves;
// the file has it and the pad plays it at once.
TEST_F(Controllers, RunTheControlsScreenAndSaveWhatTheyChose) {
    testing::TemporaryDirectory config;
    setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    resetDevices();
    resetScreen();
    useDesktopBackend();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");  // as the fixture's, lost with the window
    setMode(Mode::TextMode);
    SDL_Joystick* pad = plugInController();
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    pollFor(0.05);

    std::vector<int> buttons(actionCount, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    buttons.push_back(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    buttons.insert(buttons.end(), padActionCount - 1, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    buttons.insert(buttons.end(), {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                   SDL_CONTROLLER_BUTTON_A});
    SDL_Event f1{};
    f1.type = SDL_KEYDOWN;
    f1.key.keysym.sym = SDLK_F1;
    SDL_PushEvent(&f1);
    {
        // The player's thumb, while the program waits in its poll.
        const std::jthread thumb([pad, &buttons] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (const int button : buttons) {
                SDL_JoystickSetVirtualButton(pad, button, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                SDL_JoystickSetVirtualButton(pad, button, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        });
        EXPECT_EQ(pollKey(), "") << "the screen's buttons are not the program's";
    }
    const ParsedDesktopSettings saved =
        parseDesktopSettings(testing::readWholeFile(config.path / "brixfall" / "desktop.ini"));
    Controls expected;
    expected.buttons[static_cast<std::size_t>(PadAction::Left)] = {PadButton::LeftShoulder};
    expected.repeat = {false, 150, 50};
    EXPECT_EQ(saved.settings.controls, expected);
    EXPECT_TRUE(saved.messages.empty());
    EXPECT_EQ(keyOfButton(pad, SDL_CONTROLLER_BUTTON_LEFTSHOULDER), keyLeft);
    setenv("XDG_CONFIG_HOME", "/nonexistent/brixfall-tests", 1);
}

// A screen that waits for a key wakes for a pad too, and for a held
// direction's repeat, though no event comes from the window.
TEST_F(Controllers, AWaitingScreenWakesForAPadAndItsRepeat) {
    SDL_Joystick* pad = plugInController();
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // The repeat is due a delay after the press, however late the first key was taken.
    const double pressed = backend().elapsedSeconds();
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    waitForKey();
    EXPECT_EQ(pollKey(), keyDown);
    waitForKey();
    EXPECT_GE(backend().elapsedSeconds() - pressed, padRepeatDelay - 0.02) << "the repeat, not before";
    EXPECT_EQ(pollKey(), keyDown);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0);
}

TEST_F(Controllers, TakesTheLeftStickAsDirectionsAndReadings) {
    SDL_Joystick* pad = plugInController();
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    EXPECT_TRUE(spinUntil([] { return readStickY() == 200; }));
    EXPECT_EQ(pollKey(), keyDown);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // the right stick is not read
    EXPECT_TRUE(spinUntil([] { return readStickY() == 100; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(pollKey(), "");
}

// Plugged in and out while the program runs, a second pad as well as the first.
TEST_F(Controllers, FollowsPadsPluggedInAndOut) {
    SDL_Joystick* first = plugInController();
    ASSERT_NE(first, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    EXPECT_TRUE(spinUntil([] { return readStickX() == 0; }));

    SDL_Joystick* second = plugInController();
    ASSERT_NE(second, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    EXPECT_TRUE(spinUntil([] { return readStickX() == 100; })) << "both ways at once";

    unplug(first);
    EXPECT_TRUE(spinUntil([] { return readStickX() == 200; })) << "an unplugged pad lets go";
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0);
    EXPECT_TRUE(spinUntil([] { return readStickX() == 100; }));
    while (!pollKey().empty()) {}
    EXPECT_EQ(keyOfButton(second, SDL_CONTROLLER_BUTTON_B), "\x1b") << "any pad's buttons count";
    unplug(second);
    EXPECT_TRUE(spinUntil([] { return readStickX() == 100 && readStickY() == 100; }));
}

// A joystick SDL has no mapping for: its hat, axes and first two buttons.
TEST_F(Controllers, ReadsAPlainJoystick) {
    SDL_Joystick* stick = plugIn(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 1);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
    EXPECT_TRUE(spinUntil([] { return readStickX() == 200; }));
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);
    SDL_JoystickSetVirtualAxis(stick, 1, -32768);
    EXPECT_TRUE(spinUntil([] { return readStickY() == 0; }));
    SDL_JoystickSetVirtualAxis(stick, 1, 0);
    pollFor(0.03);
    EXPECT_EQ(keyOfButton(stick, 0), "\r");
    EXPECT_EQ(keyOfButton(stick, 1), "\x1b");
    EXPECT_EQ(keyOfButton(stick, 2), "");
}

// In a game that reads the joystick, the south button is its button.
TEST_F(Controllers, PressesTheJoystickButtonInAJoystickGame) {
    SDL_Joystick* pad = plugInController();
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    setMode(Mode::ColourGraphics);
    readStickX();  // as the game does on every pass
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_TRUE(spinUntil([] { return buttonPressed(); }));
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(buttonPressed()) << "one press, one report";
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
    EXPECT_EQ(pollKey(), "");
}

}  // namespace
}  // namespace brixfall::console
