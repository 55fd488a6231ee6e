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

std::string padded(std::string_view text, std::size_t width) {
    std::string result(text.substr(0, width));
    result.resize(width, ' ');
    return result;
}

}  // namespace brixfall
