// Game controllers and plain joysticks as the PC's first joystick.
#pragma once

#include <SDL_events.h>

namespace brixfall::console {

// Opens what is plugged in now; later devices come with their events.
void openControllers();
void closeControllers();
bool controllersOpen();  // at least one

// Handles device, axis, hat and button events; true when the event was one
// of them (the readings or the button may have changed).
bool handleControllerEvent(const SDL_Event& event);

// A stick axis (-32768 to 32767) on the joystick's scale: 0 to 200, centre
// 100, full deflection 100 from the centre.
int stickReading(int axis);
// The D-pad wins over the stick while it is held.
int combinedReading(int axis, bool lower, bool higher);

}  // namespace brixfall::console
