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

int movedBar(int selection, int count, std::string_view key) {
    if (key == console::keyUp) {
        --selection;
    } else if (key == console::keyDown) {
        ++selection;
    }
    if (selection > count) {
        return 1;
    }
    return selection < 1 ? count : selection;
}

std::string padded(std::string_view text, std::size_t width) {
    std::string result(text.substr(0, width));
    result.resize(width, ' ');
    return result;
}

}  // namespace brixfall
