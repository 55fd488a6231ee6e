#include "console/web/page_thread.h"

#include <emscripten.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#ifdef __EMSCRIPTEN_PTHREADS__
#include <emscripten/threading.h>
#endif

namespace brixfall::console {

#ifdef __EMSCRIPTEN_PTHREADS__

namespace {

// Set by the page (Atomics.notify) when there is something for the program.
alignas(4) std::atomic<int> wakeSignal{0};

struct Call {
    std::function<void()> run;
    bool polled = false;
};

struct Inbox {
    std::mutex lock;
    std::deque<Call> calls;
};

Inbox& inbox() {
    static Inbox box;
    return box;
}

void signalProgram() {
    wakeSignal.store(1);
    emscripten_futex_wake(&wakeSignal, 1);
}

// Runs what the page sent, up to and with the first polled call; the rest
// waits for the next waking, which then comes at once.
void emptyInbox() {
    std::deque<Call> calls;
    {
        const std::lock_guard<std::mutex> held(inbox().lock);
        calls.swap(inbox().calls);
    }
    while (!calls.empty()) {
        const Call call = std::move(calls.front());
        calls.pop_front();
        call.run();
        if (call.polled && !calls.empty()) {
            const std::lock_guard<std::mutex> held(inbox().lock);
            inbox().calls.insert(inbox().calls.begin(), std::make_move_iterator(calls.begin()),
                                 std::make_move_iterator(calls.end()));
            wakeSignal.store(1);
            return;
        }
    }
}

}  // namespace

void sleepForPage(double milliseconds) {
    if (milliseconds != 0 && wakeSignal.exchange(0) == 0) {
        emscripten_futex_wait(&wakeSignal, 0, milliseconds < 0 ? INFINITY : milliseconds);
    }
    wakeSignal.store(0);
    emptyInbox();
}

void toProgram(std::function<void()> call, bool polled) {
    {
        const std::lock_guard<std::mutex> held(inbox().lock);
        inbox().calls.push_back({std::move(call), polled});
    }
    signalProgram();
}

int PageAnswer::wait() {
    auto* word = reinterpret_cast<std::atomic<int>*>(&value_);
    while (word->load() == pending) emscripten_futex_wait(&value_, pending, INFINITY);
    return word->load();
}

#else

namespace {

EM_ASYNC_JS(void, pageSleep, (double milliseconds), { await brixfallPage.sleep(milliseconds); });

}  // namespace

void sleepForPage(double milliseconds) { pageSleep(milliseconds); }

void toProgram(std::function<void()> call, bool) { call(); }

#endif

}  // namespace brixfall::console

extern "C" {

// Where the page signals the program in its worker (web/page.js's wake()).
EMSCRIPTEN_KEEPALIVE int* brixfallWakeSignal() {
#ifdef __EMSCRIPTEN_PTHREADS__
    return reinterpret_cast<int*>(&brixfall::console::wakeSignal);
#else
    return nullptr;
#endif
}

}  // extern "C"
