// The player's controls: names, defaults, the settings' lines, the mapping.
#include "controls.h"

#include <algorithm>

#include "device_state.h"
#include "keys.h"
#include "text.h"

namespace brixfall::console {

namespace {

// Rows are picked by the number behind each Action, so their order must follow that enum. The last
// column is parsed by keyList just like a settings line; it has to parse, because defaultKeys
// dereferences the result without a test.
constexpr std::array<ActionInfo, actionCount> actions{{
    {"key_left", "Left", keyText(Key::Left), "Left"},
    {"key_right", "Right", keyText(Key::Right), "Right"},
    {"key_turn", "Turn", keyText(Key::Up), "Up"},
    {"key_down", "Down", keyText(Key::Down), "Down"},
    {"key_drop", "Drop", keyText(Key::Space), "Space"},
    {"key_pause", "Pause", "P", "P"},
    {"key_sound", "Sound", "S", "S"},
    {"key_enter", "Enter", keyText(Key::Enter), "Enter"},
    {"key_esc", "Esc", keyText(Key::Esc), "Esc"},
}};

// Same order rule as the table above, here for PadAction. The four directions default to none
// because padNames has no word for those buttons, while pad_sound starts with two buttons, X and
// Y.
constexpr std::array<PadActionInfo, padActionCount> padActions{{
    {"pad_left", "Left", PadButton::Left, "none"},
    {"pad_right", "Right", PadButton::Right, "none"},
    {"pad_turn", "Turn", PadButton::Up, "none"},
    {"pad_down", "Down", PadButton::Down, "none"},
    {"pad_drop", "Drop", PadButton::South, "A"},
    {"pad_cancel", "Cancel", PadButton::East, "B"},
    {"pad_sound", "Sound", PadButton::West, "X, Y"},
    {"pad_pause", "Pause", PadButton::Start, "Start"},
    {"pad_end", "End", PadButton::Back, "Back"},
}};

// The words a settings line may use for buttons. A button without a row here cannot be given to an
// action by a line, and padSettingName returns an empty text for it.
constexpr std::array<std::pair<PadButton, std::string_view>, settablePadButtons.size()> padNames{{
    {PadButton::South, "A"},
    {PadButton::East, "B"},
    {PadButton::West, "X"},
    {PadButton::North, "Y"},
    {PadButton::LeftShoulder, "LB"},
    {PadButton::RightShoulder, "RB"},
    {PadButton::Start, "Start"},
    {PadButton::Back, "Back"},
}};

// One key that may be given to an action. F1 and F11 are left out on purpose: keyList refuses them
// with a message of their own.
struct PlayerKey {
    // The spelling kept in Controls. actionOfKey and playerKeyTypes compare it exactly, so names
    // from outside must go through playerKeyNamed first.
    std::string_view name;
    // True for keys that write a character; controlledKey leaves these alone while an input line
    // is open.
    bool types;
};

// clang-format off
constexpr std::array<PlayerKey, 94> playerKeys{{
    {"A", true}, {"B", true}, {"C", true}, {"D", true}, {"E", true}, {"F", true}, {"G", true},
    {"H", true}, {"I", true}, {"J", true}, {"K", true}, {"L", true}, {"M", true}, {"N", true},
    {"O", true}, {"P", true}, {"Q", true}, {"R", true}, {"S", true}, {"T", true}, {"U", true},
    {"V", true}, {"W", true}, {"X", true}, {"Y", true}, {"Z", true},
    {"0", true}, {"1", true}, {"2", true}, {"3", true}, {"4", true},
    {"5", true}, {"6", true}, {"7", true}, {"8", true}, {"9", true},
    {"Space", true}, {"Minus", true}, {"Equals", true}, {"LeftBracket", true}, {"RightBracket", true},
    {"Backslash", true}, {"Semicolon", true}, {"Quote", true}, {"Backquote", true}, {"Comma", true},
    {"Period", true}, {"Slash", true},
    {"Enter", false}, {"Esc", false}, {"Tab", false}, {"Backspace", false},
    {"Up", false}, {"Down", false}, {"Left", false}, {"Right", false},
    {"Home", false}, {"End", false}, {"PgUp", false}, {"PgDn", false}, {"Ins", false}, {"Del", false},
    {"F2", false}, {"F3", false}, {"F4", false}, {"F5", false}, {"F6", false}, {"F7", false},
    {"F8", false}, {"F9", false}, {"F10", false}, {"F12", false},
    {"Keypad0", true}, {"Keypad1", true}, {"Keypad2", true}, {"Keypad3", true}, {"Keypad4", true},
    {"Keypad5", true}, {"Keypad6", true}, {"Keypad7", true}, {"Keypad8", true}, {"Keypad9", true},
    {"KeypadPeriod", true}, {"KeypadPlus", true}, {"KeypadMinus", true}, {"KeypadMultiply", true},
    {"KeypadDivide", true}, {"KeypadEnter", false},
    {"LeftShift", false}, {"RightShift", false}, {"LeftCtrl", false}, {"RightCtrl", false},
    {"LeftAlt", false}, {"RightAlt", false},
}};
// clang-format on

// Other names for some keys, written as the first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> sameKeys{{
    {"Insert", "Ins"},
    {"Delete", "Del"},
    {"PageUp", "PgUp"},
    {"PageDown", "PgDn"},
    {"Escape", "Esc"},
    {"Return", "Enter"},
}};

constexpr std::string_view blanks = " \t";

// Relies on the enumerators counting up from 0 in table order; the result is used as a subscript
// without a range check.
std::size_t index(Action action) { return static_cast<std::size_t>(action); }
std::size_t index(PadAction action) { return static_cast<std::size_t>(action); }

// Comma-separated words; false for an empty one.
bool splitList(std::string_view text, std::vector<std::string_view>& words) {
    // For "A, B" the first turn takes "A" and cuts two characters, the second finds no comma,
    // takes "B" and ends. "A,,B" and "A," both fail on the empty word, with the words before it
    // already in the list.
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view word = trimmed(text.substr(0, comma), blanks);
        if (word.empty()) return false;
        words.push_back(word);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// An empty list and no list mean different things: "none" gives an empty list, which counts as set
// and keeps the defaults away, while nullopt means the value was refused and why says what is
// wrong with it.
std::optional<std::vector<std::string>> keyList(std::string_view value, std::string& why) {
    // Accepted only as the whole value; in "none, A" the word none is looked up as a key and
    // refused.
    if (sameLetters(trimmed(value, blanks), "none")) return std::vector<std::string>{};
    std::vector<std::string_view> words;
    if (!splitList(value, words)) {
        why = "is not a list of keys (KEY, KEY ... or none)";
        return std::nullopt;
    }
    std::vector<std::string> keys;
    for (const std::string_view word : words) {
        const auto name = playerKeyNamed(word);
        if (!name) {
            why = sameLetters(word, "F1") || sameLetters(word, "F11")
                      ? "names " + std::string(word) + ", which the window keeps for itself"
                      : "names no key the game knows ('" + std::string(word) + "')";
            return std::nullopt;
        }
        // Compares the table's spelling, not the player's, so "Esc, Escape" leaves a single Esc.
        if (std::find(keys.begin(), keys.end(), *name) == keys.end()) keys.emplace_back(*name);
    }
    return keys;
}

// The counterpart of keyList for pad buttons, with the same difference between an empty list and
// nullopt.
std::optional<std::vector<PadButton>> buttonList(std::string_view value, std::string& why) {
    if (sameLetters(trimmed(value, blanks), "none")) return std::vector<PadButton>{};
    std::vector<std::string_view> words;
    if (!splitList(value, words)) {
        why = "is not a list of buttons (A, B, X, Y, LB, RB, Start, Back or none)";
        return std::nullopt;
    }
    std::vector<PadButton> buttons;
    for (const std::string_view word : words) {
        const auto button = padSettingNamed(word);
        if (!button) {
            why = "names no button the game knows ('" + std::string(word) +
                  "'; A, B, X, Y, LB, RB, Start, Back)";
            return std::nullopt;
        }
        if (std::find(buttons.begin(), buttons.end(), *button) == buttons.end()) buttons.push_back(*button);
    }
    return buttons;
}

// The index of the first action whose given list holds the item. Actions without a line are
// skipped, so a default does not count as owned.
template <typename Item, std::size_t Count>
std::optional<std::size_t> ownerOf(const std::array<std::optional<std::vector<Item>>, Count>& given,
                                   const Item& item) {
    for (std::size_t i = 0; i < Count; ++i)
        if (given[i] && std::find(given[i]->begin(), given[i]->end(), item) != given[i]->end()) return i;
    return std::nullopt;
}

// The defaults of the actions no line set, less what the lines gave elsewhere.
template <typename Item, std::size_t Count, typename Defaults>
std::array<std::vector<Item>, Count> resolved(
    const std::array<std::optional<std::vector<Item>>, Count>& given, const Defaults& defaultsOf) {
    std::array<std::vector<Item>, Count> result;
    for (std::size_t i = 0; i < Count; ++i) {
        // A given list is taken as it stands, even when empty; falling through to the defaults
        // would undo a "none".
        if (given[i]) {
            result[i] = *given[i];
            continue;
        }
        // With the single line "key_pause = S", pause gets S, and sound, whose default S now has
        // an owner, ends up with no key. P is left without an action.
        for (const Item& item : defaultsOf(i))
            if (!ownerOf(given, item)) result[i].push_back(item);
    }
    return result;
}

// Goes through the same parser as the player's lines, so defaults end up in the same spelling and
// can be compared with given keys.
std::vector<std::string> defaultKeys(std::size_t action) {
    std::string why;
    return *keyList(actions[action].defaults, why);
}

std::vector<PadButton> defaultButtons(std::size_t action) {
    std::string why;
    return *buttonList(padActions[action].defaults, why);
}

// The key text a key gives by itself, upper-cased; empty for one without.
std::string ownText(std::string_view name) {
    // A one-character name such as "A" or "7" is its own text; longer names need the lookup.
    if (name.size() == 1) return std::string(name);
    if (const auto named = keyNamed(name)) return std::string(named->text);
    return {};
}

}  // namespace

const ActionInfo& actionInfo(Action action) { return actions[index(action)]; }
const PadActionInfo& padActionInfo(PadAction action) { return padActions[index(action)]; }

std::string_view padSettingName(PadButton button) {
    for (const auto& [b, name] : padNames)
        if (b == button) return name;
    return {};
}

// The returned button has a row in padNames, so padSettingName can turn it back into a word for
// messages.
std::optional<PadButton> padSettingNamed(std::string_view name) {
    for (const auto& [button, written] : padNames)
        if (sameLetters(name, written)) return button;
    return std::nullopt;
}

// Other names are tried first and replaced by the table's spelling. The view returned points into
// the constant tables, so it outlives the argument.
std::optional<std::string_view> playerKeyNamed(std::string_view name) {
    for (const auto& [other, same] : sameKeys)
        if (sameLetters(name, other)) return same;
    for (const PlayerKey& key : playerKeys)
        if (sameLetters(name, key.name)) return key.name;
    return std::nullopt;
}

// Expects the table's spelling; "Escape" or an unknown name simply gives false.
bool playerKeyTypes(std::string_view name) {
    for (const PlayerKey& key : playerKeys)
        if (key.name == name) return key.types;
    return false;
}

// A fresh Controls already holds the full default mapping. ControlsReader::controls starts from
// one as well, and so inherits the initial repeat values.
Controls::Controls() {
    for (std::size_t i = 0; i < actionCount; ++i) keys[i] = defaultKeys(i);
    for (std::size_t i = 0; i < padActionCount; ++i) buttons[i] = defaultButtons(i);
}

// The lowest action wins if a key stands in two lists. Controls built by ControlsReader have no
// such overlap: read refuses it between lines, and resolved drops defaults that were given
// elsewhere.
std::optional<Action> actionOfKey(const Controls& controls, std::string_view name) {
    for (std::size_t i = 0; i < actionCount; ++i)
        if (std::find(controls.keys[i].begin(), controls.keys[i].end(), name) != controls.keys[i].end())
            return static_cast<Action>(i);
    return std::nullopt;
}

std::optional<PadAction> actionOfButton(const Controls& controls, PadButton button) {
    for (std::size_t i = 0; i < padActionCount; ++i)
        if (std::find(controls.buttons[i].begin(), controls.buttons[i].end(), button) !=
            controls.buttons[i].end())
            return static_cast<PadAction>(i);
    return std::nullopt;
}

// Writes the form keyList reads, including "none" for an empty list, so the result can go back
// into a settings line.
std::string keysText(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
    return text.empty() ? "none" : text;
}

std::string buttonsText(const std::vector<PadButton>& buttons) {
    std::string text;
    for (const PadButton button : buttons)
        text += (text.empty() ? "" : ", ") + std::string(padSettingName(button));
    return text.empty() ? "none" : text;
}

std::string repeatText(const KeyRepeat& repeat) { return repeat.system ? "system" : "game"; }

// Taken stores the value, Refused explains itself in why, and NotMine means the name belongs to no
// setting here. The last two leave everything stored so far unchanged.
ControlsReader::Outcome ControlsReader::read(std::string_view setting, std::string_view value,
                                             std::string& why) {
    for (std::size_t i = 0; i < actionCount; ++i) {
        if (setting != actions[i].setting) continue;
        auto keys = keyList(value, why);
        if (!keys) return Outcome::Refused;
        for (const std::string& key : *keys) {
            const auto owner = ownerOf(keys_, key);
            // Only other actions' lines conflict. After "key_left = A", "key_drop = A" is refused,
            // but a second key_left line may name A again. Defaults are not consulted, so taking
            // another action's default key is allowed.
            if (owner && *owner != i) {
                why = "gives " + key + ", which an earlier line gives to " +
                      std::string(actions[*owner].setting);
                return Outcome::Refused;
            }
        }
        // A repeated setting replaces its earlier list, which frees the old keys for later lines.
        keys_[i] = std::move(*keys);
        return Outcome::Taken;
    }
    for (std::size_t i = 0; i < padActionCount; ++i) {
        if (setting != padActions[i].setting) continue;
        auto buttons = buttonList(value, why);
        if (!buttons) return Outcome::Refused;
        for (const PadButton button : *buttons) {
            const auto owner = ownerOf(buttons_, button);
            if (owner && *owner != i) {
                why = "gives " + std::string(padSettingName(button)) + ", which an earlier line gives to " +
                      std::string(padActions[*owner].setting);
                return Outcome::Refused;
            }
        }
        buttons_[i] = std::move(*buttons);
        return Outcome::Taken;
    }
    if (setting == "key_repeat") {
        if (sameLetters(value, "system") || sameLetters(value, "game")) {
            system_ = sameLetters(value, "system");
            return Outcome::Taken;
        }
        why = "is neither system (the window system's repeat) nor game (the delay and interval set here)";
        return Outcome::Refused;
    }
    // One flag chooses both the permitted range and the member to fill, so the two settings share
    // the code below.
    const bool delay = setting == "key_repeat_delay_ms";
    if (delay || setting == "key_repeat_interval_ms") {
        const int low = delay ? shortestRepeatDelayMs : shortestRepeatIntervalMs;
        const int high = delay ? longestRepeatDelayMs : longestRepeatIntervalMs;
        const auto number = wholeNumber(value, low, high);
        if (!number) {
            why = "is no number of milliseconds from " + std::to_string(low) + " to " + std::to_string(high);
            return Outcome::Refused;
        }
        (delay ? delay_ : interval_) = *number;
        return Outcome::Taken;
    }
    return Outcome::NotMine;
}

// Defaults are filled in here rather than in read, since a later line may still claim a default
// key; the order of the lines therefore does not affect which defaults are dropped.
Controls ControlsReader::controls() const {
    Controls controls;
    controls.keys = resolved(keys_, defaultKeys);
    controls.buttons = resolved(buttons_, defaultButtons);
    // The numbers alone ask for the game's repeat; key_repeat = system wins over them.
    controls.repeat.system = system_.value_or(!delay_ && !interval_);
    // Without a line, each number keeps the value a fresh Controls has. An interval line alone
    // thus turns the system's repeat off and leaves the delay at its initial value.
    controls.repeat.delayMs = delay_.value_or(controls.repeat.delayMs);
    controls.repeat.intervalMs = interval_.value_or(controls.repeat.intervalMs);
    return controls;
}

// Does not stop at a bad line: it adds a message and reads on, so the result is usable even when
// messages is not empty.
ParsedControls parseControls(std::string_view text) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would become part of the first line and spoil its setting name or
    // its '#'.
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    ParsedControls parsed;
    ControlsReader reader;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // Counted before blank lines and remarks are skipped, so the numbers in messages match the
        // text as the player sees it.
        ++number;
        // A last line without a line break ends at the text's size; start then moves past it and
        // the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start), " \t\r");
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        std::string why = "is not SETTING = VALUE";
        if (equals != std::string_view::npos) {
            const ControlsReader::Outcome outcome = reader.read(trimmed(line.substr(0, equals), " \t"),
                                                                trimmed(line.substr(equals + 1), " \t"), why);
            if (outcome == ControlsReader::Outcome::Taken) continue;
            // read leaves why untouched for an unknown name, so the preset text about SETTING =
            // VALUE must be replaced here.
            if (outcome == ControlsReader::Outcome::NotMine) why = "is no setting of the controls";
        }
        parsed.messages.push_back("line " + std::to_string(number) + ": '" + std::string(line) + "' " + why);
    }
    parsed.controls = reader.controls();
    return parsed;
}

std::vector<std::string_view> controlsSettings() {
    std::vector<std::string_view> settings;
    for (const ActionInfo& action : actions) settings.push_back(action.setting);
    for (const PadActionInfo& action : padActions) settings.push_back(action.setting);
    // These three names are also spelled out in read and controlsValue; a change to one has to be
    // made in all three places.
    settings.insert(settings.end(), {"key_repeat", "key_repeat_delay_ms", "key_repeat_interval_ms"});
    return settings;
}

// Gives the value in a form read accepts for the same setting; an unknown setting gives an empty
// text.
std::string controlsValue(const Controls& controls, std::string_view setting) {
    for (std::size_t i = 0; i < actionCount; ++i)
        if (setting == actions[i].setting) return keysText(controls.keys[i]);
    for (std::size_t i = 0; i < padActionCount; ++i)
        if (setting == padActions[i].setting) return buttonsText(controls.buttons[i]);
    if (setting == "key_repeat") return repeatText(controls.repeat);
    if (setting == "key_repeat_delay_ms") return std::to_string(controls.repeat.delayMs);
    if (setting == "key_repeat_interval_ms") return std::to_string(controls.repeat.intervalMs);
    return {};
}

void useControls(const Controls& controls) {
    const KeyRepeat repeat = controls.repeat;
    detail::devices().controls = controls;
    setKeyRepeat(repeat);
    // Comes after the new controls are stored, so that whatever reads controlsInUse from here
    // finds the new button lists.
    detail::padControlsChanged();
}

// Refers to the live controls, so its contents change with the next useControls; copy it to keep
// the old mapping.
const Controls& controlsInUse() { return detail::devices().controls; }

// Translates a key into the text the game expects for its action. With "key_left = A", A yields
// the text of the Left key. No value means the key is to be handled as itself.
std::optional<std::string> controlledKey(std::string_view name) {
    const auto action = actionOfKey(controlsInUse(), name);
    if (!action) return std::nullopt;
    // While a line is open, a letter given to an action still has to type its letter; keys that
    // type nothing, such as Enter, are translated even then.
    if (detail::devices().pad.line.open && playerKeyTypes(name)) return std::nullopt;
    const std::string_view text = actions[index(*action)].pcKey;
    // No translation is needed when the key already gives the wanted text, as P does for pause by
    // default.
    if (upperCase(ownText(name)) == text) return std::nullopt;
    return std::string(text);
}

}  // namespace brixfall::console
