#include "console/web/page_thread.h"

#include <emscripten.h>

#include <atomic>
#include <cmath>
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

struct Inbox {
    std::mutex lock;
    std::vector<std::function<void()>> calls;
};

Inbox& inbox() {
    static Inbox box;
    return box;
}

void emptyInbox() {
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard<std::mutex> held(inbox().lock);
        calls.swap(inbox().calls);
    }
    for (const auto& call : calls) call();
}

}  // namespace

void sleepForPage(double milliseconds) {
    if (milliseconds != 0 && wakeSignal.exchange(0) == 0) {
        emscripten_futex_wait(&wakeSignal, 0, milliseconds < 0 ? INFINITY : milliseconds);
    }
    wakeSignal.store(0);
    emptyInbox();
}

void toProgram(std::function<void()> call) {
    {
        const std::lock_guard<std::mutex> held(inbox().lock);
        inbox().calls.push_back(std::move(call));
    }
    wakeSignal.store(1);
    emscripten_futex_wake(&wakeSignal, 1);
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

void toProgram(std::function<void()> call) { call(); }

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
