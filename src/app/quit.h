// The orderly end: the title screen scrolls away, what changed is saved, the
// farewell stays on the screen.
#pragma once

namespace brixfall {

[[noreturn]] void quitProgram();

// The bare title background scrolls up and out, one row per clock tick.
void scrollOut();

void printFarewell();

// Saves the settings and the hall of fame when their flags say they changed
// since they were last saved (a name stored is saved at once, so the flag of
// the hall of fame is set here only when that save failed or an end came
// while a name was typed);
// false when a save failed. The quit, an end request and the end after a
// failure call it. Mostly once per run: the quit ends the program after it,
// and an end request reaches the program only while it waits, so before the
// quit's saves; only a failure after the quit's saves writes the same again.
bool saveWhatChanged();

}  // namespace brixfall
