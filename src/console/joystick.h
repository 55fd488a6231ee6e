// The first joystick. Readings run from 0 to 200 with the centre at 100,
// growing to the right and downwards; without a joystick they stay at 100.
#pragma once

namespace brixfall::console {

inline constexpr int stickCentre = 100;
inline constexpr int stickRange = 100;  // full deflection from the centre

int readStickX();
int readStickY();
bool buttonPressed();  // pressed since the previous call

}  // namespace brixfall::console
