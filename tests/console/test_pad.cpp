#include "console/pad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/controls.h"
#include "console/joystick.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

using B = PadButton;

const std::string enter = "\r", esc = "\x1b", space = " ";

class Pad : public ::testing::Test {
protected:
    // These tests measure the time between their polls, so they step through it.
    void SetUp() override {
        HeadlessConfig stepping;
        stepping.skipQuietPasses = false;
        testing::freshConsole(stepping);
    }

    void set(B button, bool down, int pad = 1) {
        PadState& state = states_[pad];
        state.held[static_cast<std::size_t>(button)] = down;
        updatePad(pad, state);
    }
    void tap(B button, int pad = 1) {
        set(button, true, pad);
        set(button, false, pad);
    }
    void stick(double x, double y, int pad = 1) {
        states_[pad].stickX = x;
        states_[pad].stickY = y;
        updatePad(pad, states_[pad]);
    }

    // Every key waiting now.
    static std::vector<std::string> keys() {
        std::vector<std::string> taken;
        for (std::string key = pollKey(); !key.empty(); key = pollKey()) taken.push_back(key);
        return taken;
    }

    // The keys that come while the program polls for `seconds`, reading the
    // clock between keys as a game does, or else only the keys.
    static std::vector<std::string> keysFor(double seconds, bool clockToo = true) {
        std::vector<std::string> taken;
        const double until = backend().elapsedSeconds() + seconds;
        while (backend().elapsedSeconds() < until) {
            if (std::string key = pollKey(); !key.empty()) taken.push_back(key);
            if (clockToo) clockSeconds();
        }
        return taken;
    }

    std::map<int, PadState> states_;
};

using Keys = std::vector<std::string>;

struct Mapping {
    B button;
    Keys text, game;
};

// What one tap gives on a text screen and in a game steered by the keyboard.
const Mapping mappings[] = {
    {B::Up, {keyUp}, {keyUp}},       {B::Down, {keyDown}, {keyDown}},
    {B::Left, {keyLeft}, {keyLeft}}, {B::Right, {keyRight}, {keyRight}},
    {B::South, {enter}, {space}},    {B::East, {esc}, {}},
    {B::West, {"M"}, {"S"}},         {B::North, {"M"}, {"S"}},
    {B::Start, {enter}, {"P"}},      {B::Back, {esc}, {}},  // in a game only a hold of a second counts
};

TEST_F(Pad, TapsAreTheKeysOfTheScreenAndOfAKeyboardGame) {
    for (const Mapping& m : mappings) {
        setMode(Mode::TextMode);
        tap(m.button);
        EXPECT_EQ(keys(), m.text) << padButtonName(m.button) << " on a text screen";
        setMode(Mode::ColourGraphics);
        clockSeconds();  // a game's pass
        tap(m.button);
        EXPECT_EQ(keys(), m.game) << padButtonName(m.button) << " in a game";
        EXPECT_FALSE(buttonPressed()) << "the joystick's button is left alone";
    }
}

// Buttons set to other parts play them everywhere; a button set to none
// plays nothing (but answers a wait for any key).
TEST_F(Pad, ButtonsPlayThePartsTheControlsSet) {
    std::string why;
    ControlsReader reader;
    for (const auto& [setting, value] : {std::pair{"pad_turn", "LB"}, std::pair{"pad_drop", "RB"},
                                         std::pair{"pad_sound", "A"}, std::pair{"pad_left", "Y"}})
        ASSERT_EQ(reader.read(setting, value, why), ControlsReader::Outcome::Taken) << why;
    useControls(reader.controls());
    const Mapping remapped[] = {
        {B::LeftShoulder, {keyUp}, {keyUp}},
        {B::RightShoulder, {enter}, {space}},
        {B::South, {"M"}, {"S"}},
        {B::North, {keyLeft}, {keyLeft}},
        {B::West, {}, {}},
        {B::Up, {keyUp}, {keyUp}},
        {B::Start, {enter}, {"P"}},
    };
    for (const Mapping& m : remapped) {
        setMode(Mode::TextMode);
        tap(m.button);
        EXPECT_EQ(keys(), m.text) << padButtonName(m.button) << " on a text screen";
        setMode(Mode::ColourGraphics);
        clockSeconds();
        tap(m.button);
        EXPECT_EQ(keys(), m.game) << padButtonName(m.button) << " in a game";
    }
    // Set to a direction, a button repeats as the D-pad does and moves the joystick readings.
    setMode(Mode::ColourGraphics);
    clockSeconds();
    set(B::North, true);
    EXPECT_EQ(keysFor(padRepeatDelay + padRepeatInterval / 2), (Keys{keyLeft, keyLeft}));
    EXPECT_EQ(readStickX(), 0);
    set(B::North, false);
    EXPECT_EQ(readStickX(), 100);
    // Set again while held: the button does nothing until pressed anew.
    setMode(Mode::TextMode);
    set(B::LeftShoulder, true);
    EXPECT_EQ(keys(), Keys{keyUp});
    ControlsReader down;
    ASSERT_EQ(down.read("pad_down", "LB", why), ControlsReader::Outcome::Taken);
    useControls(down.controls());
    EXPECT_EQ(keysFor(padRepeatDelay * 2), Keys{}) << "no Down, no repeat of Up";
    set(B::LeftShoulder, false);
    set(B::LeftShoulder, true);
    EXPECT_EQ(keys(), Keys{keyDown});
}

// In a game that reads the joystick the D-pad and south button are the
// joystick; Start, Back and the sound button stay keys.
TEST_F(Pad, IsTheJoystickInAGameThatReadsIt) {
    setMode(Mode::MonoGraphics);
    readStickX();
    tap(B::South);
    EXPECT_EQ(keys(), Keys{});
    EXPECT_TRUE(buttonPressed());
    EXPECT_FALSE(buttonPressed());
    set(B::Left, true);
    EXPECT_EQ(readStickX(), 0);
    EXPECT_EQ(keysFor(1.0), Keys{}) << "no arrows, no repeats";
    set(B::Left, false);
    EXPECT_EQ(readStickX(), 100);
    tap(B::Start);
    tap(B::North);
    EXPECT_EQ(keys(), (Keys{"P", "S"}));

    // The next game, after the menus, steers by the keyboard until it reads the stick.
    setMode(Mode::TextMode);
    setMode(Mode::MonoGraphics);
    clockSeconds();
    tap(B::South);
    EXPECT_EQ(keys(), Keys{space});
    EXPECT_FALSE(buttonPressed());
}

// The set-up reads the stick's centre just before the game's mode: the game counts as reading it.
TEST_F(Pad, CountsTheCentreReadBeforeTheGameStarts) {
    setMode(Mode::TextMode);
    readStickX();
    readStickY();
    setMode(Mode::ColourGraphics);
    tap(B::South);
    EXPECT_EQ(keys(), Keys{});
    EXPECT_TRUE(buttonPressed());
}

TEST_F(Pad, FollowsTheDpadAndTheStickInTheJoystickReadings) {
    stick(1.0, 0);
    EXPECT_EQ(readStickX(), 200);
    stick(-0.2, 0.5);
    EXPECT_EQ(readStickX(), 80);
    EXPECT_EQ(readStickY(), 150);
    set(B::Right, true);
    set(B::Up, true);
    EXPECT_EQ(readStickX(), 200) << "the D-pad wins while held";
    EXPECT_EQ(readStickY(), 0);
    set(B::Right, false);
    set(B::Up, false);
    stick(0, 0);
    EXPECT_EQ(readStickX(), 100);
    EXPECT_EQ(readStickY(), 100);
}

TEST(StickScale, RunsFrom0To200AroundTheCentre) {
    EXPECT_EQ(stickReading(0), 100);
    EXPECT_EQ(stickReading(1), 200);
    EXPECT_EQ(stickReading(-1.5), 0);
    EXPECT_EQ(stickReading(0.2), 120);
    EXPECT_EQ(stickReading(-0.2), 80);
    EXPECT_EQ(stickReading(3000 / 32767.0), 109);  // a worn stick at rest stays inside the dead zone
    EXPECT_EQ(stickReading(std::nan("")), 100);
    // Rounded, not cut: 12.6 and -12.6 from the centre.
    EXPECT_EQ(stickReading(0.126), 113);
    EXPECT_EQ(stickReading(-0.126), 87);
    EXPECT_EQ(stickReading(0.994), 199);
    EXPECT_EQ(stickReading(0.996), 200);
    EXPECT_EQ(combinedReading(0, true, false), 0);
    EXPECT_EQ(combinedReading(-0.6, false, true), 200);
    EXPECT_EQ(combinedReading(0.5, true, true), 150);  // both ways at once: the stick decides
}

TEST_F(Pad, TakesTheStickAsDirectionsWithSomeSlack) {
    setMode(Mode::TextMode);
    stick(0, 0.6);
    EXPECT_EQ(keys(), Keys{keyDown});
    stick(0, 0.4);  // not yet let go
    stick(0, 0.6);
    EXPECT_EQ(keys(), Keys{});
    stick(0, 0.3);
    stick(-0.7, -0.7);  // a diagonal is both directions
    EXPECT_EQ(keys(), (Keys{keyUp, keyLeft}));
}

// Every pad counts; one unplugged lets go of what it held.
TEST_F(Pad, MergesThePadsAndLetsGoOfAnUnpluggedOne) {
    setMode(Mode::TextMode);
    set(B::Left, true, 1);
    set(B::Left, true, 2);  // already held by the first
    tap(B::South, 2);
    EXPECT_EQ(keys(), (Keys{keyLeft, enter}));
    removePad(1);
    EXPECT_EQ(readStickX(), 0) << "the second still holds left";
    removePad(2);
    EXPECT_EQ(readStickX(), 100);
    EXPECT_EQ(padDueAt(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(keysFor(1.0), Keys{}) << "nothing repeats once unplugged";
}

// A held direction repeats as a held key does: after the delay, then evenly.
TEST_F(Pad, RepeatsAHeldDirection) {
    setMode(Mode::TextMode);
    set(B::Down, true);
    const Keys held = keysFor(1.0);
    const int repeats = 1 + static_cast<int>((1.0 - padRepeatDelay) / padRepeatInterval);
    EXPECT_EQ(held, Keys(static_cast<std::size_t>(repeats) + 1, keyDown));
    set(B::Down, false);
    EXPECT_EQ(keysFor(0.5), Keys{});
}

// A program that stalled (no poll reached the console for a second) gets one
// repeat when it polls again, then the interval: never every missed repeat
// in a burst.
TEST_F(Pad, AStallGivesOneRepeatThenTheInterval) {
    setMode(Mode::TextMode);
    set(B::Down, true);
    EXPECT_EQ(keys(), Keys{keyDown});
    const double stalledFrom = backend().elapsedSeconds();
    while (backend().elapsedSeconds() < stalledFrom + 1.0) backend().poll(Poll::Keyboard);
    EXPECT_EQ(keys(), Keys{keyDown}) << "one repeat for the whole stall";
    const double resumed = backend().elapsedSeconds();
    std::vector<double> at;
    while (backend().elapsedSeconds() < resumed + 2.5 * padRepeatInterval) {
        if (!pollKey().empty()) at.push_back(backend().elapsedSeconds());
    }
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[0] - resumed, padRepeatInterval, 2 * headlessStep);
    EXPECT_NEAR(at[1] - at[0], padRepeatInterval, 2 * headlessStep);
}

// With the clock skipping the quiet passes of a program that waits on it,
// a held direction's repeats still land at the press + the delay + k
// intervals, not at the next tick of the clock.
TEST(PadWithSkips, RepeatsLandOnTheirOwnTimes) {
    testing::freshConsole();  // quiet passes skipped, as in a run of the runner
    setMode(Mode::TextMode);
    PadState state;
    state.held[static_cast<std::size_t>(B::Down)] = true;
    clockSeconds();
    const double pressed = backend().elapsedSeconds();
    updatePad(1, state);
    std::vector<double> at;
    while (backend().elapsedSeconds() < pressed + 1.0) {
        if (!pollKey().empty()) at.push_back(backend().elapsedSeconds() - pressed);
        clockSeconds();  // a wait on the clock: passes the backend may skip
    }
    const std::size_t repeats = 1 + static_cast<std::size_t>((1.0 - padRepeatDelay) / padRepeatInterval);
    ASSERT_EQ(at.size(), 1 + repeats);
    EXPECT_LE(at[0], 2 * headlessStep) << "the press itself";
    for (std::size_t k = 0; k < repeats; ++k) {
        EXPECT_NEAR(at[k + 1], padRepeatDelay + static_cast<double>(k) * padRepeatInterval, 2 * headlessStep)
            << "repeat " << k;
    }
}

// While the program idles for a key, the repeat still comes on time.
TEST_F(Pad, RepeatsWhileTheProgramWaits) {
    setMode(Mode::TextMode);
    set(B::Up, true);
    const double pressed = backend().elapsedSeconds();
    EXPECT_EQ(keys(), Keys{keyUp});
    waitForKey();
    EXPECT_NEAR(backend().elapsedSeconds() - pressed, padRepeatDelay, 0.002);
    EXPECT_EQ(keys(), Keys{keyUp});
}

TEST_F(Pad, EndsAGameWhenBackIsHeldASecond) {
    setMode(Mode::ColourGraphics);
    set(B::Back, true);
    EXPECT_EQ(keysFor(padBackHold - 0.01), Keys{});
    EXPECT_EQ(keysFor(0.02), Keys{esc});
    EXPECT_EQ(keysFor(2.0), Keys{}) << "once per hold";
    set(B::Back, false);
    set(B::Back, true);
    EXPECT_EQ(keysFor(0.5), Keys{});
    set(B::Back, false);
    EXPECT_EQ(keysFor(1.0), Keys{}) << "let go too soon";
}

struct AnyKeyCase {
    const char* name;
    Mode mode;
    bool waits;
};

// The game-over box polls the keys and nothing else: a game reads the clock between.
TEST_F(Pad, IsEnterForAProgramPollingOnlyTheKeys) {
    setMode(Mode::ColourGraphics);
    tap(B::Left);
    EXPECT_EQ(keysFor(0.2, false), Keys{keyLeft}) << "just come from the game";
    tap(B::Left);
    EXPECT_EQ(keysFor(0.2, false), Keys{enter});
    keysFor(0.01);
    tap(B::Left);
    EXPECT_EQ(keysFor(0.2), Keys{keyLeft});
}

// The pause waits for a key, the picture too: any button is Enter.
TEST_F(Pad, IsEnterForAProgramWaitingForAnyKey) {
    for (const AnyKeyCase& c :
         {AnyKeyCase{"Pause", Mode::ColourGraphics, true}, AnyKeyCase{"MonoPause", Mode::MonoGraphics, true},
          AnyKeyCase{"Picture", Mode::PictureGraphics, false}}) {
        for (std::size_t b = 0; b < padButtonCount; ++b) {
            HeadlessConfig config;
            ScriptEvent down;
            down.time = 1;
            down.kind = ScriptEvent::Kind::Pad;
            down.padButton = static_cast<B>(b);
            ScriptEvent up = down;
            up.padDown = false;
            up.time = 1.05;
            config.events = {down, up};
            testing::freshConsole(config);
            setMode(c.mode);
            if (c.mode == Mode::ColourGraphics) readStickX();  // a joystick game pauses alike
            Keys got;
            if (c.waits) {
                waitForKey();
                got = keys();
            } else {
                got = keysFor(1.1);
            }
            EXPECT_EQ(got, Keys{enter}) << c.name << " " << padButtonName(static_cast<B>(b));
            EXPECT_FALSE(buttonPressed()) << c.name;
        }
    }
}

// ---- a typed line -------------------------------------------------------

// An action of the player: a pad button tapped, or text typed on the keyboard.
struct Action {
    B button = B::South;
    std::string typed;
};
Action pad(B button) { return {button, {}}; }
Action keyboard(std::string text) { return {B::South, std::move(text)}; }

// The line as a line editor of 20 characters makes it from the keys.
void edit(std::string& line, const std::string& key) {
    if (key == "\b") {
        if (!line.empty()) line.pop_back();
    } else if (key.size() == 1 && key != "\r" && line.size() < 20) {
        line += key;
    }
}

struct LineCase {
    const char* name;
    std::vector<Action> actions;
    std::string line;
};

class TypedLine : public Pad, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TypedLine, ComesOutAsTyped) {
    setMode(Mode::TextMode);
    const LineEntry entry(20);
    std::string line;
    for (const Action& action : GetParam().actions) {
        // The program takes each key at once.
        if (action.typed.empty()) tap(action.button);
        for (char c : action.typed) {
            pushKey(std::string(1, c));
            for (const std::string& key : keys()) edit(line, key);
        }
        for (const std::string& key : keys()) edit(line, key);
    }
    EXPECT_EQ(line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedLine,
    ::testing::Values(
        LineCase{"UpShowsA", {pad(B::Up)}, "A"},
        LineCase{"UpStepsOn", {pad(B::Up), pad(B::Up), pad(B::Up)}, "C"},
        LineCase{"DownStartsAtTheEnd", {pad(B::Down), pad(B::Down)}, "!"},
        LineCase{"RoundTheEnd", {pad(B::Up), pad(B::Down), pad(B::Down)}, "!"},
        LineCase{"RightTakesIt", {pad(B::Up), pad(B::Right), pad(B::Up), pad(B::Up), pad(B::South)}, "AB"},
        LineCase{"RightAloneTakesA", {pad(B::Right), pad(B::South)}, "AA"},
        LineCase{"LeftRubsOut", {pad(B::Up), pad(B::Right), pad(B::Up), pad(B::Up), pad(B::Left)}, "A"},
        LineCase{"EastRubsOutTheTakenOne", {pad(B::Up), pad(B::South), pad(B::East), pad(B::Up)}, "A"},
        LineCase{"KeyboardTakesTheStepped", {pad(B::Up), keyboard("x"), pad(B::Up), pad(B::Up)}, "AxB"},
        LineCase{"PadAfterKeyboard", {keyboard("Bo"), pad(B::Up), pad(B::Up)}, "BoB"},
        LineCase{"KeyboardBackspace", {pad(B::Up), keyboard("\b"), pad(B::Up)}, "A"},
        LineCase{"OthersDoNothing", {pad(B::West), pad(B::North), pad(B::Back)}, ""},
        LineCase{"FullLineKeepsItsLast",
                 {keyboard("abcdefghijklmnopqrst"), pad(B::Up), pad(B::Up), pad(B::Down)},
                 "abcdefghijklmnopqrst"}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST_F(Pad, StepsThroughEveryCharacterAndRound) {
    setMode(Mode::TextMode);
    const LineEntry entry(20);
    std::string line, seen;
    for (std::size_t i = 0; i <= padCharacters.size(); ++i) {
        tap(B::Up);
        for (const std::string& key : keys()) edit(line, key);
        seen += line;
    }
    EXPECT_EQ(seen, std::string(padCharacters) + "A");
    tap(B::Start);
    EXPECT_EQ(keys(), Keys{enter});
}

TEST_F(Pad, StepsWhileUpIsHeld) {
    setMode(Mode::TextMode);
    const LineEntry entry(20);
    set(B::Up, true);
    std::string line;
    for (const std::string& key : keysFor(padRepeatDelay + 2.5 * padRepeatInterval)) edit(line, key);
    EXPECT_EQ(line, "D");
    set(B::Up, false);
}

TEST_F(Pad, GivesArrowsAgainOnceTheLineIsDone) {
    setMode(Mode::TextMode);
    { const LineEntry entry(20); }
    tap(B::Up);
    EXPECT_EQ(keys(), Keys{keyUp});
}

}  // namespace
}  // namespace brixfall::console
