// The player's controls as a settings file or an imported file may hold
// them, read by parseControls as the desktop and the page read them.
#include <algorithm>
#include <string>
#include <string_view>

#include "console/controls.h"
#include "fuzz_support.h"

namespace brixfall::fuzz {

int controlsInput(Input data) {
    using namespace console;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const ParsedControls parsed = parseControls(text);
    const Controls& controls = parsed.controls;

    // Every key and button is known and goes to one action at most.
    std::vector<std::string> keys;
    for (const auto& list : controls.keys)
        for (const std::string& key : list) {
            check(playerKeyNamed(key) == std::string_view(key),
                  "every key is one the controls name as written");
            check(std::find(keys.begin(), keys.end(), key) == keys.end(), "a key goes to one action");
            keys.push_back(key);
        }
    std::vector<PadButton> buttons;
    for (const auto& list : controls.buttons)
        for (const PadButton button : list) {
            check(!padSettingName(button).empty(), "every button is one a player may set");
            check(std::find(buttons.begin(), buttons.end(), button) == buttons.end(),
                  "a button goes to one action");
            buttons.push_back(button);
        }
    const KeyRepeat& repeat = controls.repeat;
    check(repeat.delayMs >= shortestRepeatDelayMs && repeat.delayMs <= longestRepeatDelayMs,
          "the delay in range");
    check(repeat.intervalMs >= shortestRepeatIntervalMs && repeat.intervalMs <= longestRepeatIntervalMs,
          "the interval in range");

    // What was read, written as the settings write it, reads back the same, without a word.
    std::string written;
    for (const std::string_view setting : controlsSettings())
        written += std::string(setting) + " = " + controlsValue(controls, setting) + "\n";
    const ParsedControls again = parseControls(written);
    check(again.controls == controls, "the controls written read back the same");
    check(again.messages.empty(), "the controls written read back without a message");
    return 0;
}

}  // namespace brixfall::fuzz
