// The console back to its state at program start, for the tests and the
// runner, which run the program many times in one process. The game itself
// starts once and never resets.
#pragma once

namespace brixfall::console {

// The display: mode, pages, pixels, palette, transcript.
void resetScreen();

// Queues, speaker, clock, flags and the end handler. The installed backend is
// dropped too: install one after this.
void resetDevices();

}  // namespace brixfall::console
