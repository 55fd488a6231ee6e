// The key queue as the program sees it.
#include "keyboard.h"

#include "backend.h"
#include "device_state.h"
#include "program.h"

namespace brixfall::console {

std::string pollKey() {
    detail::spin(Poll::Keyboard);
    auto& keys = detail::devices().keys;
    if (keys.empty()) {
        detail::noteReading(detail::Reading::Key, 0);
        return {};
    }
    std::string key = std::move(keys.front());
    keys.pop_front();
    detail::noteKeyTaken(key);
    backend().keyTaken(key);
    detail::noteChange();
    return key;
}

namespace {

// A pad's presses while the program idles for a key are that key.
struct WaitingForKey {
    WaitingForKey() { detail::devices().pad.waitingForKey = true; }
    ~WaitingForKey() { detail::devices().pad.waitingForKey = false; }
    WaitingForKey(const WaitingForKey&) = delete;
    WaitingForKey& operator=(const WaitingForKey&) = delete;
};

}  // namespace

void waitForKey() {
    checkEndRequest();
    const WaitingForKey waiting;
    while (detail::devices().keys.empty()) {
        backend().waitForInput();
        detail::padTick();
        checkEndRequest();
    }
}

}  // namespace brixfall::console
