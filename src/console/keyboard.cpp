// The key queue as the program sees it.
#include "keyboard.h"

#include "backend.h"
#include "device_state.h"
#include "program.h"

namespace brixfall::console {

std::string pollKey() {
    detail::spin(Poll::Keyboard);
    auto& keys = detail::devices().keys;
    if (keys.empty()) return {};
    std::string key = std::move(keys.front());
    keys.pop_front();
    return key;
}

void waitForKey() {
    checkEndRequest();
    while (detail::devices().keys.empty()) {
        backend().waitForInput();
        checkEndRequest();
    }
}

}  // namespace brixfall::console
