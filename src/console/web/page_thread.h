// The program's thread and the page's. Where the page may share memory (it
// is isolated from other sites), the program runs in a Web Worker of its
// own: a wait is a real wait on shared memory, and what the page tells the
// program goes to an inbox the program empties when it wakes. Elsewhere the
// two are the page's main thread, and a wait yields to the browser
// (Asyncify). The rest of the backend is the same in both builds.
#pragma once

#include <functional>

namespace brixfall::console {

// Sleeps until `milliseconds` have passed (never, when negative; no longer
// than it takes to let the page in, when zero) or the page wakes the
// program; then runs what the page sent meanwhile.
void sleepForPage(double milliseconds);

// From the page's main thread: runs `call` on the program's thread, at once
// when the two are one, else when the program next wakes (which it does).
// A `polled` call changes a state the program polls (a pad's buttons): the
// program makes a pass after it before the next call runs, so a press and its
// release that reach the inbox together are both seen, as they are when the
// two threads are one.
void toProgram(std::function<void()> call, bool polled = false);

#ifdef __EMSCRIPTEN_PTHREADS__
// A number the page's main thread gives later (a promise's), for the
// program's thread to wait for. (On the main thread a wait for a promise is
// an EM_ASYNC_JS function.)
class PageAnswer {
public:
    // Where the page writes the number, with Atomics.store and Atomics.notify.
    int* slot() { return &value_; }
    // Waits until the page has written it.
    int wait();

private:
    static constexpr int pending = -2147483647 - 1;
    alignas(4) int value_ = pending;
};
#endif

}  // namespace brixfall::console
