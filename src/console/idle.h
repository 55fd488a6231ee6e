// When the program's polling can change nothing, and until when a backend
// may let it sleep.
//
// The rule. A pass of one of the program's loops that took no key, read the
// same clock tick and the same stick and button as the pass before it, drew
// nothing and queued no tone is followed by passes exactly like it until one
// of these comes:
//   - the next clock tick, if the pass reads the clock;
//   - the end of the speaker queue, if the pass waits for it (foreground play);
//   - the moment a held pad button or key next acts by itself (a repeat, a
//     long hold);
//   - input: a key, a stick or button change, a pad's, an end request.
// So a backend may sleep until the first of them, or let its clock jump
// there, and the program behaves exactly as if it had spun: the same clock
// readings in the same order, the same keys in the same passes, the same
// pieces and tones. Only the number of identical readings shrinks.
//
// Why it is safe. The program sees the world only through the console: the
// clock in whole ticks, the key queue, the stick and button, the speaker
// queue's end in foreground play. Its loops keep no state that changes in a
// pass whose readings are all the same as the pass before and whose output
// is nothing; a busy wait on the clock is exactly such a run of passes.
//
// How a pass is found. The console does not see the program's loops, only
// its polls. It keeps the readings since the last change (a key taken, a
// tone, a drawing, input) and calls the program idle when the latest of them
// are one run of readings repeated three times over. Three and not two: one
// pass of the game loop may read the same tick twice in a row (a drop step
// restarts the fall timing), which two repeats of one reading would mistake
// for a wait on the clock.
#pragma once

#include <optional>

namespace brixfall::console {

struct QuietSpell {
    // Elapsed seconds at which a reading may first differ; infinity when only
    // input can end the spell. Until then every pass repeats the last one.
    double until = 0;
    int pollsPerPass = 1;  // the backend's poll calls in one pass
};

// Asked by a backend before it lets time pass: whether the program is
// spinning in passes that change nothing, and until when.
std::optional<QuietSpell> quietSpell();

// The elapsed time at which the clock reads its next tick after `elapsed`.
double nextTickAfter(double elapsed);

}  // namespace brixfall::console
