// The joystick readings and the latched first button.
#include "joystick.h"

#include "device_state.h"

namespace brixfall::console {

int readStickX() {
    detail::spin(Poll::Joystick);
    detail::noteJoystickRead();
    return detail::devices().stickX;
}

int readStickY() {
    detail::spin(Poll::Joystick);
    detail::noteJoystickRead();
    return detail::devices().stickY;
}

bool buttonPressed() {
    detail::spin(Poll::Button);
    detail::noteJoystickRead();
    bool pressed = detail::devices().buttonLatched;
    detail::devices().buttonLatched = false;
    return pressed;
}

}  // namespace brixfall::console
