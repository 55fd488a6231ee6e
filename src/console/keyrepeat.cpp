// The console's own key repeat.
#include "keyrepeat.h"

#include "backend.h"
#include "device_state.h"

namespace brixfall::console {

namespace {

detail::RepeatingKey& repeating() { return detail::devices().repeating; }

double now() { return backend().elapsedSeconds(); }

}  // namespace

void setKeyRepeat(const KeyRepeat& repeat) {
    detail::devices().controls.repeat = repeat;
    // The pending repeat was computed from the old delay, so it is dropped; a key still held
    // repeats again only after a new press.
    repeating() = {};
    detail::noteChange();
}

const KeyRepeat& keyRepeat() { return detail::devices().controls.repeat; }

void pressKey(int held, std::string text) {
    if (text.empty()) return;
    if (!keyRepeat().system) {
        const double at = now();
        // Overwrites the key held before, so only the last one pressed repeats. `text` is copied
        // here because the push below moves it away.
        repeating() = {true, held, text, at, 0, at + keyRepeat().delayMs / 1000.0};
    }
    pushKey(std::move(text));
}

void systemRepeat(std::string text) {
    if (keyRepeat().system) pushKey(std::move(text));
}

void releaseKey(int held) {
    detail::RepeatingKey& key = repeating();
    // Letting go of an earlier key must not stop the repeat of the one pressed after it.
    if (!key.held || key.id != held) return;
    key = {};
    detail::noteChange();
}

void releaseKeys() {
    if (!repeating().held) return;
    repeating() = {};
    detail::noteChange();
}

double keyRepeatDueAt() { return repeating().nextAt; }

namespace detail {

void keyRepeatTick() {
    RepeatingKey& key = repeating();
    if (!key.held) return;
    const double time = now();
    if (time < key.nextAt) return;
    pushKey(key.text);
    // At press + delay + k x interval; after a long wait, the next one to
    // come, not a burst of those missed.
    const double delay = keyRepeat().delayMs / 1000.0, interval = keyRepeat().intervalMs / 1000.0;
    // Pressed at 0 with delay 300 and interval 50, a tick at 0.42 pushes one key and steps through
    // 0.35 and 0.40 to 0.45. The interval must be above zero for the loop to end.
    do {
        ++key.repeats;
        key.nextAt = key.pressedAt + delay + static_cast<double>(key.repeats) * interval;
    } while (key.nextAt <= time);
}

}  // namespace detail

}  // namespace brixfall::console
