// Game controllers and plain joysticks as the console's pads.
#pragma once

#include <SDL_events.h>

namespace brixfall::console {

// Opens what is plugged in now; later devices come with their events.
void openControllers();
void closeControllers();
bool controllersOpen();  // at least one

// Handles device, axis, hat and button events; true when the event was one
// of them (a pad's state may have changed).
bool handleControllerEvent(const SDL_Event& event);

// A stick axis of SDL (-32768 to 32767) on the console's pad scale, -1 to 1.
double padAxis(int axis);

}  // namespace brixfall::console
