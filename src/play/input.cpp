/*
 * Turns this pass's key or the joystick's position into one action. The stick is judged against
 * the centre stored at set-up, and a latch kept in GameState stops a held stick from repeating
 * sideways moves and turns.
 */
#include "play/input.h"

#include "console/joystick.h"
#include "console/keyboard.h"

namespace brixfall {

namespace {

PlayerAction keyAction(const GameState& state, std::string_view key) {
    if (key == console::keyLeft) return PlayerAction::LEFT;
    if (key == console::keyRight) return PlayerAction::RIGHT;
    // Between pieces there is nothing to turn.
    if (key == console::keyUp) return state.noPiece ? PlayerAction::None : PlayerAction::ROTATE;
    if (key == console::keyDown) return PlayerAction::TURBO1;
    if (key == " ") return PlayerAction::TURBO2;
    return PlayerAction::None;
}

PlayerAction stickAction(GameState& state) {
    const int x = console::readStickX();
    const int y = console::readStickY();
    const bool pressed = console::buttonPressed();
    const int cx = state.joystickCentreX;
    const int cy = state.joystickCentreY;
    // Only one side of y re-arms: a stick held down accelerates on every pass.
    if (x - stickThreshold < cx && x + stickThreshold > cx && y + stickThreshold > cy && !pressed)
        state.joystickLatch = false;
    // With a centre of 100 on both axes, the latch is released only while x is 81 to 119, y is
    // above 80 and the button is up.
    if (state.joystickLatch) return PlayerAction::None;
    PlayerAction action = PlayerAction::None;
    // Sideways is tested first, so a diagonal push moves rather than turns. With a centre of 100,
    // x = 79 is left and 80 is still neutral.
    if (cx - stickThreshold > x)
        action = PlayerAction::LEFT;
    else if (cx + stickThreshold < x)
        action = PlayerAction::RIGHT;
    else if (cy - stickThreshold > y && !state.noPiece)
        action = PlayerAction::ROTATE;
    else if (cy + stickThreshold < y)
        action = PlayerAction::TURBO1;
    else if (pressed)
        action = PlayerAction::TURBO2;
    if (action != PlayerAction::None) state.joystickLatch = true;
    return action;
}

}  // namespace

PlayerAction readAction(GameState& state, std::string_view key) {
    return state.options.control == Control::Joystick ? stickAction(state) : keyAction(state, key);
}

void readJoystickCentre(GameState& state) {
    state.joystickCentreX = console::readStickX();
    state.joystickCentreY = console::readStickY();
}

}  // namespace brixfall
