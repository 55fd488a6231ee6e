// The joystick readings and the latched first button.
#include "joystick.h"

#include "device_state.h"

namespace brixfall::console {

int readStickX() {
    detail::spin(Poll::Joystick);
    detail::noteJoystickRead();
    detail::noteReading(detail::Reading::StickX, detail::devices().stickX);
    return detail::devices().stickX;
}

int readStickY() {
    detail::spin(Poll::Joystick);
    detail::noteJoystickRead();
    detail::noteReading(detail::Reading::StickY, detail::devices().stickY);
    return detail::devices().stickY;
}

bool buttonPressed() {
    detail::spin(Poll::Button);
    detail::noteJoystickRead();
    bool pressed = detail::devices().buttonLatched;
    detail::devices().buttonLatched = false;
    detail::noteReading(detail::Reading::Button, pressed ? 1 : 0);
    return pressed;
}

}  // namespace brixfall::console
