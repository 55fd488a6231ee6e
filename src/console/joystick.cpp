// The joystick readings and the latched first button.
#include "joystick.h"

#include "device_state.h"
#include "tape_deck.h"

namespace brixfall::console {

int readStickX() {
    detail::spin(Poll::Joystick);
    detail::noteJoystickRead();
    // The value passes through the tape before it is noted, so the idle rule compares what the
    // program is given, not the raw device value.
    const auto x = static_cast<int>(detail::tapeReading(detail::Reading::StickX, detail::devices().stickX));
    detail::noteReading(detail::Reading::StickX, x);
    return x;
}

int readStickY() {
    detail::spin(Poll::Joystick);
    detail::noteJoystickRead();
    const auto y = static_cast<int>(detail::tapeReading(detail::Reading::StickY, detail::devices().stickY));
    detail::noteReading(detail::Reading::StickY, y);
    return y;
}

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
