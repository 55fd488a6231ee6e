/*
 * Reads controls settings from literal lines and compares the resulting Controls with expected
 * values, which lean on the defaults a reader starts from. Single setting and value pairs go
 * through a ControlsReader, a whole text goes through parseControls, and a pressed key is
 * translated by controlledKey once useControls has put the controls in force. The checks on lists,
 * pad buttons, repeat and key translation run over tables of cases and print the case's name on
 * failure.
 */
#include "console/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/text.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;
using Buttons = std::vector<PadButton>;

struct Read {
    Controls controls;
    std::vector<std::string> refused;  // the settings of the lines refused, with why
};

// A new reader per call starts from the defaults, so no case sees another's lines. Only the
// Refused outcome is recorded: a setting the reader does not know, such as key_lefty, passes
// without a trace.
Read readLines(const Lines& lines) {
    ControlsReader reader;
    Read read;
    for (const auto& [setting, value] : lines) {
        std::string why;
        if (reader.read(setting, value, why) == ControlsReader::Outcome::Refused)
            read.refused.push_back(setting + ": " + why);
    }
    read.controls = reader.controls();
    return read;
}

// The enum's value is the index into the keys, or the buttons, of Controls. The calls of
// refused.at(0) are the vector's own member.
std::size_t at(Action action) { return static_cast<std::size_t>(action); }
std::size_t at(PadAction action) { return static_cast<std::size_t>(action); }

TEST(Controls, DefaultsAreTheKeysAndButtonsTheGameAlwaysHad) {
    const Controls controls;
    const std::vector<std::pair<Action, Names>> keys{
        {Action::Left, {"Left"}}, {Action::Right, {"Right"}}, {Action::Turn, {"Up"}},
        {Action::Down, {"Down"}}, {Action::Drop, {"Space"}},  {Action::Pause, {"P"}},
        {Action::Sound, {"S"}},   {Action::Enter, {"Enter"}}, {Action::Esc, {"Esc"}}};
    for (const auto& [action, names] : keys)
        EXPECT_EQ(controls.keys[at(action)], names) << actionInfo(action).label;
    EXPECT_EQ(controls.buttons[at(PadAction::Drop)], Buttons{PadButton::South});
    EXPECT_EQ(controls.buttons[at(PadAction::Sound)], (Buttons{PadButton::West, PadButton::North}));
    EXPECT_EQ(controls.buttons[at(PadAction::Turn)], Buttons{});
    EXPECT_TRUE(controls.repeat.system);
    EXPECT_EQ(readLines({}).controls, controls) << "no line, no change";
}

// Each action given a key of its own, and every value read back as written.
TEST(Controls, GivesEachActionANewKey) {
    // S is Sound's default, so giving it to Down also takes it from Sound, and comparing the whole
    // Controls after reading back covers that loss. The small letters check that names match in
    // any case.
    const std::vector<std::pair<Action, std::string>> cases{
        {Action::Left, "A"},  {Action::Right, "D"},           {Action::Turn, "W"},
        {Action::Down, "s"},  {Action::Drop, "LeftShift"},    {Action::Pause, "F2"},
        {Action::Sound, "M"}, {Action::Enter, "KeypadEnter"}, {Action::Esc, "backspace"}};
    for (const auto& [action, key] : cases) {
        const Read read = readLines({{std::string(actionInfo(action).setting), key}});
        EXPECT_TRUE(read.refused.empty()) << key;
        // An ASSERT, since the next line indexes the first key and must not run on an empty list.
        ASSERT_EQ(read.controls.keys[at(action)].size(), 1u) << key;
        EXPECT_TRUE(sameLetters(read.controls.keys[at(action)][0], key)) << key;
        const std::string written = controlsValue(read.controls, actionInfo(action).setting);
        EXPECT_EQ(readLines({{std::string(actionInfo(action).setting), written}}).controls, read.controls)
            << written;
    }
}

struct LinesCase {
    const char* name;
    Lines lines;
    std::size_t refused;
    Action action;  // and the keys it ends with
    Names keys;
};

TEST(Controls, ReadsListsAndRefusesWhatIsWrong) {
    // A line is taken whole or not at all: A,,B leaves Left on its default, not on A. A key given
    // by an earlier line is refused, while a mere default yields without refusal. The swap works
    // because key_turn = Down has already replaced Up when key_down asks for it.
    const LinesCase cases[] = {
        {"two keys for one action", {{"key_left", "Left, A"}}, 0, Action::Left, {"Left", "A"}},
        {"names in any case, and other names", {{"key_esc", "escape, q"}}, 0, Action::Esc, {"Esc", "Q"}},
        {"a key twice in a list counts once", {{"key_left", "A, a"}}, 0, Action::Left, {"A"}},
        {"none", {{"key_down", "none"}}, 0, Action::Down, {}},
        {"one key for two actions: the second refused",
         {{"key_left", "W"}, {"key_turn", "W, Up"}},
         1,
         Action::Turn,
         {"Up"}},
        {"the first keeps it", {{"key_left", "W"}, {"key_turn", "W"}}, 1, Action::Left, {"W"}},
        {"a default given elsewhere is lost", {{"key_turn", "Down"}}, 0, Action::Down, {}},
        {"a swap", {{"key_turn", "Down"}, {"key_down", "Up"}}, 0, Action::Down, {"Up"}},
        {"an unknown name", {{"key_left", "Leftt"}}, 1, Action::Left, {"Left"}},
        {"the Controls screen's key", {{"key_left", "F1"}}, 1, Action::Left, {"Left"}},
        {"the full-screen key", {{"key_drop", "F11"}}, 1, Action::Drop, {"Space"}},
        {"an empty value", {{"key_left", ""}}, 1, Action::Left, {"Left"}},
        {"an empty name in a list", {{"key_left", "A,,B"}}, 1, Action::Left, {"Left"}},
        {"a refused line leaves the earlier one",
         {{"key_left", "A"}, {"key_left", "?"}},
         1,
         Action::Left,
         {"A"}},
        {"a later line wins", {{"key_left", "A"}, {"key_left", "J"}}, 0, Action::Left, {"J"}},
    };
    for (const LinesCase& c : cases) {
        const Read read = readLines(c.lines);
        EXPECT_EQ(read.refused.size(), c.refused) << c.name;
        EXPECT_EQ(read.controls.keys[at(c.action)], c.keys) << c.name;
    }
    EXPECT_NE(readLines({{"key_left", "F1"}}).refused.at(0).find("window"), std::string::npos);
    EXPECT_NE(readLines({{"key_left", "W"}, {"key_turn", "W"}}).refused.at(0).find("key_left"),
              std::string::npos)
        << "the message names the line that has it";
    EXPECT_EQ(readLines({{"key_lefty", "A"}}).refused.size(), 0u) << "not a setting of the controls";
}

struct PadCase {
    const char* name;
    Lines lines;
    std::size_t refused;
    PadAction action;
    Buttons buttons;
};

TEST(Controls, ReadsPadButtons) {
    using B = PadButton;
    // Buttons move by the same rule as keys: pad_turn = A takes the south button from Drop, which
    // had it by default, but RB from an earlier line is refused to pad_drop, so Drop keeps its
    // default.
    const PadCase cases[] = {
        {"a shoulder turns", {{"pad_turn", "LB"}}, 0, PadAction::Turn, {B::LeftShoulder}},
        {"two buttons", {{"pad_drop", "a, rb"}}, 0, PadAction::Drop, {B::South, B::RightShoulder}},
        {"a default button taken", {{"pad_turn", "A"}}, 0, PadAction::Drop, {}},
        {"one button for two actions",
         {{"pad_turn", "RB"}, {"pad_drop", "RB"}},
         1,
         PadAction::Drop,
         {B::South}},
        {"no D-pad", {{"pad_turn", "Up"}}, 1, PadAction::Turn, {}},
        {"an unknown button", {{"pad_pause", "Z"}}, 1, PadAction::Pause, {B::Start}},
        {"none", {{"pad_sound", "none"}}, 0, PadAction::Sound, {}},
    };
    for (const PadCase& c : cases) {
        const Read read = readLines(c.lines);
        EXPECT_EQ(read.refused.size(), c.refused) << c.name;
        EXPECT_EQ(read.controls.buttons[at(c.action)], c.buttons) << c.name;
    }
}

struct RepeatCase {
    const char* name;
    Lines lines;
    std::size_t refused;
    KeyRepeat repeat;
};

TEST(Controls, ReadsTheKeyRepeat) {
    // A number alone turns the system's repeat off: 25 for the interval gives false, 300, 25. An
    // explicit key_repeat = system overrules a number, even one after it, yet the 200 is kept. The
    // limits are inclusive, 50 to 2000 for the delay and 10 to 1000 for the interval; 49 and 1001
    // are refused and leave the system's repeat on.
    const RepeatCase cases[] = {
        {"numbers ask for the game's repeat",
         {{"key_repeat_delay_ms", "200"}, {"key_repeat_interval_ms", "30"}},
         0,
         {false, 200, 30}},
        {"one number, the other's default", {{"key_repeat_interval_ms", "25"}}, 0, {false, 300, 25}},
        {"system wins over numbers",
         {{"key_repeat", "system"}, {"key_repeat_delay_ms", "200"}},
         0,
         {true, 200, 50}},
        {"game with the default numbers", {{"key_repeat", "GAME"}}, 0, {false, 300, 50}},
        {"the smallest",
         {{"key_repeat_delay_ms", "50"}, {"key_repeat_interval_ms", "10"}},
         0,
         {false, 50, 10}},
        {"the largest",
         {{"key_repeat_delay_ms", "2000"}, {"key_repeat_interval_ms", "1000"}},
         0,
         {false, 2000, 1000}},
        {"too short a delay", {{"key_repeat_delay_ms", "49"}}, 1, {true, 300, 50}},
        {"too long an interval", {{"key_repeat_interval_ms", "1001"}}, 1, {true, 300, 50}},
        {"not a number", {{"key_repeat_delay_ms", "fast"}}, 1, {true, 300, 50}},
        {"a fraction", {{"key_repeat_delay_ms", "250.5"}}, 1, {true, 300, 50}},
        {"a sign", {{"key_repeat_interval_ms", "-20"}}, 1, {true, 300, 50}},
        {"neither system nor game", {{"key_repeat", "yes"}}, 1, {true, 300, 50}},
    };
    for (const RepeatCase& c : cases) {
        const Read read = readLines(c.lines);
        EXPECT_EQ(read.refused.size(), c.refused) << c.name;
        EXPECT_EQ(read.controls.repeat, c.repeat) << c.name;
    }
}

// The page keeps the controls as lines of their own.
TEST(Controls, ReadsATextOfTheirLinesAlone) {
    const ParsedControls parsed = parseControls(
        "\xEF\xBB\xBF# mine\r\nkey_left = A\r\n\n  key_turn=W  \nfull_screen = no\nkey_drop\nkey_down = A\n"
        "key_repeat_delay_ms = 120\n");
    EXPECT_EQ(parsed.controls.keys[at(Action::Left)], Names{"A"});
    EXPECT_EQ(parsed.controls.keys[at(Action::Turn)], Names{"W"});
    EXPECT_EQ(parsed.controls.keys[at(Action::Down)], Names{"Down"});
    EXPECT_EQ(parsed.controls.repeat, (KeyRepeat{false, 120, 50}));
    EXPECT_EQ(parsed.messages,
              (std::vector<std::string>{
                  "line 5: 'full_screen = no' is no setting of the controls",
                  "line 6: 'key_drop' is not SETTING = VALUE",
                  "line 7: 'key_down = A' gives A, which an earlier line gives to key_left"}));
    // The defaults include pad_turn with no button and pad_sound with two, so writing all the
    // settings covers an empty list and a longer one too.
    std::string all;
    for (const std::string_view setting : controlsSettings())
        all += std::string(setting) + " = " + controlsValue(parsed.controls, setting) + "\n";
    EXPECT_EQ(parseControls(all).controls, parsed.controls) << "what it writes reads back";
    EXPECT_TRUE(parseControls(all).messages.empty());
}

struct MappingCase {
    const char* name;
    Lines lines;
    bool typing;  // a name is being typed
    std::string key;
    // No value means the key needs no translation and stands for itself.
    std::optional<std::string> gives;
};

TEST(Controls, GiveThePcKeyBeforeTheQueue) {
    // A key set to another action gives that action's PC key: A gives keyLeft, Q gives P. Up taken
    // off key_turn's list still gets no translation. While a name is typed, keys that type a
    // character are left alone; Right types none and still maps.
    const MappingCase cases[] = {
        {"a key of its own action", {}, false, "Left", std::nullopt},
        {"a letter of its own action keeps its case", {}, false, "P", std::nullopt},
        {"a key of no action", {}, false, "Q", std::nullopt},
        {"a letter set to an arrow", {{"key_left", "A"}}, false, "A", keyLeft},
        {"the second key of a list", {{"key_turn", "Up, W"}}, false, "W", keyUp},
        {"an arrow set to another arrow", {{"key_turn", "Down"}, {"key_down", "Up"}}, false, "Up", keyDown},
        {"a key no longer listed does what it always did", {{"key_turn", "W"}}, false, "Up", std::nullopt},
        {"a letter set to pause", {{"key_pause", "Q"}}, false, "Q", "P"},
        {"Space set to Enter", {{"key_enter", "Space"}, {"key_drop", "X"}}, false, "Space", "\r"},
        {"a modifier", {{"key_drop", "LeftCtrl"}}, false, "LeftCtrl", " "},
        {"in a name, a letter types", {{"key_left", "A"}}, true, "A", std::nullopt},
        {"in a name, Space types", {{"key_enter", "Space"}}, true, "Space", std::nullopt},
        {"in a name, an arrow still maps", {{"key_enter", "Right"}}, true, "Right", "\r"},
    };
    for (const MappingCase& c : cases) {
        // controlledKey receives just the key, so the controls and the open entry reach it through
        // shared state, set up anew for each case.
        testing::freshConsole();
        useControls(readLines(c.lines).controls);
        // The entry's existence alone marks that a name is being typed. Declared outside the if,
        // it lives through the check and ends with the loop body, before the next case.
        std::optional<LineEntry> line;
        if (c.typing) line.emplace(20);
        EXPECT_EQ(controlledKey(c.key), c.gives) << c.name;
    }
}

}  // namespace
}  // namespace brixfall::console
