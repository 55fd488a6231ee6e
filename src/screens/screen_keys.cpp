/*
 * Blocks the caller until a key arrives: each round polls first and idles only when nothing was
 * there.
 */
#include "screens/screen_keys.h"

#include "console/keyboard.h"

namespace brixfall {

std::string readNextKey() {
    while (true) {
        std::string key = console::pollKey();
        if (!key.empty()) {
            return key;
        }
        console::waitForKey();
    }
}

std::string waitForAnyKey() {
    console::waitForKey();
    return readNextKey();
}

}  // namespace brixfall
