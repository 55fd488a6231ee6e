// What the desktop backend does its own way on Windows.
#pragma once

#ifdef _WIN32

namespace brixfall::console {

double localTimeOfDay();  // seconds since the local midnight
void sleepFor(double seconds);

// A window program has no console of its own: started from a terminal, its
// output (/replays, the usage text, errors) goes to that terminal; started
// with its output redirected, it goes where it was sent.
void printToStartingConsole();

}  // namespace brixfall::console

#endif
