// The key queue as the program sees it.
#include "keyboard.h"

#include "backend.h"
#include "device_state.h"
#include "program.h"
#include "tape.h"
#include "tape_deck.h"

namespace brixfall::console {

namespace {

// In playback the keys come from the tape; the device's are the viewer's.
std::string playedKey() {
    const long long number = detail::tapeReading(detail::Reading::Key, 0);
    if (number == 0) {
        detail::noteReading(detail::Reading::Key, 0);
        return {};
    }
    std::string key = keyOfNumber(static_cast<int>(number));
    backend().keyTaken(key);
    detail::noteChange();
    return key;
}

}  // namespace

std::string pollKey() {
    detail::spin(Poll::Keyboard);
    if (detail::tapePlaying()) return playedKey();
    auto& keys = detail::devices().keys;
    if (keys.empty()) {
        detail::tapeReading(detail::Reading::Key, 0);
        detail::noteReading(detail::Reading::Key, 0);
        return {};
    }
    std::string key = std::move(keys.front());
    keys.pop_front();
    detail::tapeReading(detail::Reading::Key, keyNumber(key).value_or(-1));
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
    if (detail::tapePlaying()) return;  // the tape's next key is there when the program polls
    const WaitingForKey waiting;
    while (detail::devices().keys.empty()) {
        backend().waitForInput();
        detail::padTick();
        detail::keyRepeatTick();
        checkEndRequest();
    }
}

}  // namespace brixfall::console
