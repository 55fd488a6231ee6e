// The device state of the model and the backend plug.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "device_state.h"
#include "joystick.h"
#include "keyboard.h"
#include "program.h"
#include "reset.h"
#include "tape.h"

namespace brixfall::console {

namespace detail {

std::atomic<bool> endRequested{false};

namespace {
DeviceState state;
}  // namespace

DeviceState& devices() { return state; }

void spin(Poll kind) {
    backend().poll(kind);
    notePoll(kind);
    padTick();
    keyRepeatTick();
    checkEndRequest();
}

}  // namespace detail

namespace {
std::unique_ptr<Backend> installed;
}  // namespace

void useBackend(std::unique_ptr<Backend> newBackend) { installed = std::move(newBackend); }

Backend& backend() {
    // A program that never chose a backend has no clock, input or screen to
    // run on: stop it here rather than let it run on a made-up one.
    if (!installed) {
        std::fputs("brixfall: no console backend was chosen (useBackend) before the first console call\n",
                   stderr);
        std::abort();
    }
    return *installed;
}

void pushKey(std::string key) {
    auto& keys = detail::devices().keys;
    if (key.empty() || keys.size() >= keyQueueCapacity) return;
    keys.push_back(std::move(key));
    detail::noteKeyboardKey();
    detail::noteChange();
}

bool keyQueueFull() { return detail::devices().keys.size() >= keyQueueCapacity; }

void setStick(int x, int y) {
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 2 * stickRange ? 2 * stickRange : v); };
    detail::devices().stickX = clamp(x);
    detail::devices().stickY = clamp(y);
    detail::noteChange();
}

void pressButton() {
    detail::devices().buttonLatched = true;
    detail::noteChange();
}

// Not a change for the idle rule: a signal handler may call it, and every
// spin acts on it at once anyway.
void requestEnd() { detail::endRequested.store(true); }

bool endIsRequested() { return detail::endRequested.load(); }

void resetDevices() {
    stopTape();
    detail::devices() = detail::DeviceState{};
    detail::noteChange();
    detail::endRequested.store(false);
    installed.reset();  // the next backend() starts a fresh simulated clock
}

}  // namespace brixfall::console
