/*
 * Checks how a key or a joystick reading becomes a player action, by calling readAction with a
 * game state and the key of that pass. Keyboard cases stand alone, while joystick cases run as
 * sequences, because the latch in the state carries over from one pass to the next. The stick's
 * centre has to be stored with readJoystickCentre before any movement is read, since deflection is
 * measured from it. The console devices are shared by the whole program, so the fixture resets
 * them around each test and runs on the headless backend.
 */
#include <gtest/gtest.h>

#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/keyboard.h"
#include "console/reset.h"
#include "play/input.h"

namespace brixfall {
namespace {

namespace con = console;

class Input : public ::testing::Test {
protected:
    GameState state;

    void SetUp() override {
        con::resetScreen();
        con::resetDevices();
        con::useHeadlessBackend({});
        // A piece is falling unless a case says otherwise; without one, up would give None.
        state.noPiece = false;
    }
    void TearDown() override { con::resetDevices(); }
};

struct KeyCase {
    std::string key;
    bool noPiece;
    PlayerAction action;
};

TEST_F(Input, KeyboardKeysGiveTheirActions) {
    // Only turning depends on the piece: up gives ROTATE with one and None without, while down and
    // space act either way. The last five rows must be ignored: an empty key, two letters, a lone
    // zero byte, and a zero byte followed by a letter.
    const std::vector<KeyCase> cases{
        {con::keyLeft, false, PlayerAction::LEFT},
        {con::keyRight, false, PlayerAction::RIGHT},
        {con::keyUp, false, PlayerAction::ROTATE},
        {con::keyUp, true, PlayerAction::None},
        {con::keyDown, false, PlayerAction::TURBO1},
        {con::keyDown, true, PlayerAction::TURBO1},
        {" ", false, PlayerAction::TURBO2},
        {" ", true, PlayerAction::TURBO2},
        {"", false, PlayerAction::None},
        {"P", false, PlayerAction::None},
        {"H", false, PlayerAction::None},
        {std::string{'\0'}, false, PlayerAction::None},
        {std::string{'\0', 'G'}, false, PlayerAction::None},
    };
    for (const auto& c : cases) {
        state.noPiece = c.noPiece;
        // The length tells the empty key from the one holding a zero byte, which would look alike
        // when printed.
        EXPECT_EQ(readAction(state, c.key), c.action) << "key of " << c.key.size() << " characters";
    }
}

TEST_F(Input, WithTheJoystickChosenTheArrowKeysSteerNothing) {
    state.options.control = Control::Joystick;
    // The centre is taken from the untouched stick, so deflection is zero and an action could come
    // only from the key.
    readJoystickCentre(state);
    for (const std::string& key : {con::keyLeft, con::keyRight, con::keyUp, con::keyDown, std::string(" ")})
        EXPECT_EQ(readAction(state, key), PlayerAction::None);
}

TEST_F(Input, JoystickCentreIsTheReadingAtTheStart) {
    // Two different values, so that swapped axes would show.
    con::setStick(130, 60);
    readJoystickCentre(state);
    EXPECT_EQ(state.joystickCentreX, 130);
    EXPECT_EQ(state.joystickCentreY, 60);
}

// One pass of a joystick sequence: stick position, button, piece falling.
struct StickStep {
    // Absolute readings, not offsets: with the centre at 100, an x of 79 is 21 units to the left.
    int x, y;
    bool button;
    bool noPiece;
    PlayerAction action;
};

struct StickSequence {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    std::vector<StickStep> steps;
};

class JoystickLatch : public Input, public ::testing::WithParamInterface<StickSequence> {};

TEST_P(JoystickLatch, GivesOneActionPerDeflection) {
    state.options.control = Control::Joystick;
    con::setStick(100, 100);
    readJoystickCentre(state);
    int pass = 0;
    // The same state serves all steps, so each expected action depends on the steps before it.
    for (const StickStep& step : GetParam().steps) {
        con::setStick(step.x, step.y);
        if (step.button) con::pressButton();
        state.noPiece = step.noPiece;
        EXPECT_EQ(readAction(state, ""), step.action) << "pass " << pass;
        ++pass;
    }
}

constexpr auto None = PlayerAction::None;
constexpr auto Left = PlayerAction::LEFT;
constexpr auto Right = PlayerAction::RIGHT;
constexpr auto Rotate = PlayerAction::ROTATE;
constexpr auto Turbo1 = PlayerAction::TURBO1;
constexpr auto Turbo2 = PlayerAction::TURBO2;

// On x, a deflection must exceed 20 to act and be below 20 to re-arm: 79 gives Left, 80 nothing;
// after a Left, 119 re-arms and 120 does not. A jump from 0 to 200 therefore stays silent until a
// pass in the middle. A press while latched gives None and keeps the latch set even at the centre.
// The drop itself sets the latch, which is why up gives None in the last pass of
// upWithoutPieceLeavesTheLatchClear.
INSTANTIATE_TEST_SUITE_P(
    Sequences, JoystickLatch,
    ::testing::Values(
        StickSequence{"restingGivesNothing",
                      {{100, 100, false, false, None}, {100, 100, false, false, None}}},
        StickSequence{
            "heldLeftMovesOnce",
            {{0, 100, false, false, Left}, {0, 100, false, false, None}, {0, 100, false, false, None}}},
        StickSequence{"leftStraightToRightGivesNoRight",
                      {{0, 100, false, false, Left},
                       {200, 100, false, false, None},
                       {200, 100, false, false, None},
                       {100, 100, false, false, None},
                       {200, 100, false, false, Right}}},
        StickSequence{"thresholdIsTwentyUnits",
                      {{80, 100, false, false, None},
                       {79, 100, false, false, Left},
                       {100, 100, false, false, None},
                       {120, 100, false, false, None},
                       {121, 100, false, false, Right}}},
        // Up and down at 20 units give nothing; one more turns or accelerates.
        StickSequence{"yThresholdIsTwentyUnits",
                      {{100, 80, false, false, None},
                       {100, 79, false, false, Rotate},
                       {100, 100, false, false, None},
                       {100, 120, false, false, None},
                       {100, 121, false, false, Turbo1}}},
        StickSequence{
            "nearTheMiddleReArms",
            {{0, 100, false, false, Left}, {119, 119, false, false, None}, {0, 100, false, false, Left}}},
        StickSequence{
            "edgeOfTheMiddleDoesNotReArm",
            {{0, 100, false, false, Left}, {120, 100, false, false, None}, {0, 100, false, false, None}}},
        StickSequence{
            "heldUpTurnsOnce",
            {{100, 0, false, false, Rotate}, {100, 0, false, false, None}, {100, 0, false, false, None}}},
        // Only one side of y re-arms: held down accelerates on every pass.
        StickSequence{"heldDownKeepsAccelerating",
                      {{100, 200, false, false, Turbo1},
                       {100, 200, false, false, Turbo1},
                       {100, 200, false, false, Turbo1}}},
        StickSequence{"buttonDrops", {{100, 100, true, false, Turbo2}, {100, 100, false, false, None}}},
        StickSequence{"buttonHeldBackDoesNotReArm",
                      {{0, 100, false, false, Left},
                       {100, 100, true, false, None},
                       {0, 100, false, false, None},
                       {100, 100, false, false, None},
                       {0, 100, false, false, Left}}},
        StickSequence{
            "upWithoutPieceLeavesTheLatchClear",
            {{100, 0, false, true, None}, {100, 0, true, true, Turbo2}, {100, 0, false, false, None}}},
        StickSequence{"leftWinsOverButton", {{0, 100, true, false, Left}, {100, 100, false, false, None}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Input, LatchStartsClearInEveryGame) {
    state.options.control = Control::Joystick;
    con::setStick(100, 100);
    readJoystickCentre(state);
    con::setStick(0, 100);
    EXPECT_EQ(readAction(state, ""), Left);
    // The latch belongs to the game state, so the Left just given does not block the new game.
    GameState next;
    next.options.control = Control::Joystick;
    next.noPiece = false;
    readJoystickCentre(next);  // taken with the stick still left: that is the new centre
    EXPECT_FALSE(next.joystickLatch);
    // The new centre is x 0, so a stick let go at 100 reads as 100 units to the right.
    con::setStick(100, 100);
    EXPECT_EQ(readAction(next, ""), Right);
}

}  // namespace
}  // namespace brixfall
