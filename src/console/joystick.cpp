// The joystick readings and the latched first button.
#include "joystick.h"

#include "device_state.h"
#include "tape_deck.h"

namespace brixfall::console {

namespace {

// The axis as it stands after the spin (which may move the stick), or as the tape has it.
int readStick(detail::Reading axis, int detail::DeviceState::*live) {
    detail::spin(Poll::Joystick);
    detail::noteJoystickRead();
    const auto value = static_cast<int>(detail::tapeReading(axis, detail::devices().*live));
    detail::noteReading(axis, value);
    return value;
}

}  // namespace

int readStickX() { return readStick(detail::Reading::StickX, &detail::DeviceState::stickX); }

int readStickY() { return readStick(detail::Reading::StickY, &detail::DeviceState::stickY); }

bool buttonPressed() {
    detail::spin(Poll::Button);
    detail::noteJoystickRead();
    const bool pressed =
        detail::tapeReading(detail::Reading::Button, detail::devices().buttonLatched ? 1 : 0) != 0;
    // Cleared after each reading, so a press is reported once, and several presses between two
    // calls count as one.
    detail::devices().buttonLatched = false;
    detail::noteReading(detail::Reading::Button, pressed ? 1 : 0);
    return pressed;
}

}  // namespace brixfall::console
