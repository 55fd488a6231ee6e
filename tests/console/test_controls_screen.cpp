/*
 * Walks a ControlsScreen through its questions by feeding it key names and pad buttons directly,
 * with no window or event loop. The screen asks for the keys first, then the pad buttons, then the
 * key repeat; a refused key or button leaves the same question standing. The checks read the text
 * it has drawn, its state and the controls it ends with. Each screen starts from default Controls,
 * so an expected value that no press explains is a default.
 */
#include "console/controls_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"

namespace brixfall::console {
namespace {

using State = ControlsScreen::State;
using Names = std::vector<std::string>;
using Buttons = std::vector<PadButton>;

std::size_t at(Action action) { return static_cast<std::size_t>(action); }
std::size_t at(PadAction action) { return static_cast<std::size_t>(action); }

// The screen's text row (from 1), as UTF-8.
std::string row(const ControlsScreen& screen, int number) {
    // Cells are stored row after row, so row 3 begins at index 2 * textColumns. Turned into UTF-8
    // the row may hold more bytes than columns: a position found in it is not a column.
    std::string bytes;
    for (int column = 0; column < textColumns; ++column)
        bytes +=
            static_cast<char>(screen.screen()
                                  .pages[0][static_cast<std::size_t>((number - 1) * textColumns + column)]
                                  .character);
    return cp437ToUtf8(bytes);
}

// Looks within one row at a time, so a text that wraps is not found.
bool shows(const ControlsScreen& screen, std::string_view text) {
    for (int r = 1; r <= textRows; ++r)
        if (row(screen, r).find(text) != std::string::npos) return true;
    return false;
}

void press(ControlsScreen& screen, const Names& keys) {
    for (const std::string& key : keys) screen.key(key);
}

// One Enter per key action: it keeps the defaults and leaves the screen at the first pad question.
const Names keepAllKeys(actionCount, "Enter");

TEST(ControlsScreen, AsksForEachKeyThenEachButtonThenTheRepeat) {
    ControlsScreen screen{Controls{}};
    EXPECT_TRUE(shows(screen, "-  CONTROLS  -"));
    EXPECT_TRUE(shows(screen, "Press the key for Left..."));
    screen.key("A");
    EXPECT_TRUE(shows(screen, "Press the key for Right..."));
    press(screen, Names(actionCount - 1, "Enter"));
    EXPECT_TRUE(shows(screen, "Press the pad button for Left..."));
    press(screen, Names(padActionCount, "Enter"));
    EXPECT_TRUE(shows(screen, "Key repeat:"));
    EXPECT_TRUE(shows(screen, "the window system's"));
    EXPECT_EQ(screen.state(), State::Asking);
    screen.key("Enter");
    EXPECT_EQ(screen.state(), State::Saved);
    Controls expected;
    expected.keys[at(Action::Left)] = {"A"};
    EXPECT_EQ(screen.controls(), expected);
}

struct WalkCase {
    const char* name;
    Names keys;  // the whole walk, by keyboard
    Action action;
    Names expected;
};

// The walk needs one accepted answer for each key and pad action and one for the repeat. A refused
// key asks the same question again, so without the extra press the screen would still be Asking at
// the end.
TEST(ControlsScreen, SetsKeysAsPressed) {
    // The keys, then Enter to the end; a refused key is one press more.
    auto walk = [](Names head, std::size_t refused = 0) {
        while (head.size() < actionCount + padActionCount + 1 + refused) head.push_back("Enter");
        return head;
    };
    // Space given to Left leaves Drop empty, as a key may still be taken from an action asked
    // later. In the swap two Enters keep Left and Right, Turn then takes Down, and Up is free for
    // Down. A key kept with Enter counts as given, so Left is refused to Right.
    const WalkCase cases[] = {
        {"a new key", walk({"J"}), Action::Left, {"J"}},
        {"Enter keeps both keys", walk({"Enter"}), Action::Left, {"Left"}},
        {"a key a later action had moves over", walk({"Space"}), Action::Drop, {}},
        {"and the later action takes another",
         walk({"Enter", "Enter", "Enter", "Enter", "X"}),
         Action::Drop,
         {"X"}},
        {"a swap", walk({"Enter", "Enter", "Down", "Up"}), Action::Down, {"Up"}},
        {"a key given earlier is refused", walk({"J", "J", "K"}, 1), Action::Right, {"K"}},
        {"a key kept earlier is refused", walk({"Enter", "Left", "L"}, 1), Action::Right, {"L"}},
    };
    for (const WalkCase& c : cases) {
        ControlsScreen screen{Controls{}};
        press(screen, c.keys);
        EXPECT_EQ(screen.state(), State::Saved) << c.name;
        EXPECT_EQ(screen.controls().keys[at(c.action)], c.expected) << c.name;
    }
    ControlsScreen refused{Controls{}};
    press(refused, {"J", "J"});
    EXPECT_TRUE(shows(refused, "J is set already: press another key"));
    EXPECT_TRUE(shows(refused, "Press the key for Right..."));
}

TEST(ControlsScreen, EscLeavesEverythingAsItWas) {
    // Esc is tried at the first question, at the third after two new keys, and among the pad
    // questions, where the two presses after keepAllKeys lead.
    for (const Names& keys : {Names{"Esc"}, Names{"A", "B", "Esc"}, [] {
                                  Names late = keepAllKeys;
                                  late.insert(late.end(), {"Enter", "Right", "Esc"});
                                  return late;
                              }()}) {
        ControlsScreen screen{Controls{}};
        press(screen, keys);
        EXPECT_EQ(screen.state(), State::Left);
        screen.key("Enter");
        EXPECT_EQ(screen.state(), State::Left) << "nothing more once left";
    }
    ControlsScreen byPad{Controls{}};
    byPad.button(PadButton::East);
    EXPECT_EQ(byPad.state(), State::Left);
}

// The pad alone: the D-pad keeps the keys, a button sets each pad action,
// the D-pad steps the repeat, the south button saves.
TEST(ControlsScreen, RunsByPad) {
    ControlsScreen screen{Controls{}};
    for (std::size_t i = 0; i < actionCount; ++i) screen.button(PadButton::Down);
    EXPECT_TRUE(shows(screen, "Press the pad button for Left..."));
    screen.button(PadButton::LeftShoulder);   // pad_left
    screen.button(PadButton::RightShoulder);  // pad_right
    screen.button(PadButton::North);          // pad_turn: Y moves over from pad_sound
    screen.button(PadButton::Down);           // pad_down kept: none
    screen.button(PadButton::LeftShoulder);   // pad_drop: refused, LB is given
    EXPECT_TRUE(shows(screen, "LB is set already"));
    screen.button(PadButton::South);                              // pad_drop
    screen.button(PadButton::Left);                               // pad_cancel: none
    screen.button(PadButton::Right);                              // pad_sound kept: X
    screen.button(PadButton::Down);                               // pad_pause kept
    screen.button(PadButton::Down);                               // pad_end kept
    for (int i = 0; i < 3; ++i) screen.button(PadButton::Right);  // 100, 150, 200 ms
    screen.button(PadButton::Up);                                 // every 60 ms
    // Two steps up and one down from the default 50 go by 60 and 70 back to 60.
    screen.button(PadButton::Up);
    screen.button(PadButton::Down);
    EXPECT_TRUE(shows(screen, "200 ms, then every 60 ms"));
    screen.button(PadButton::South);
    ASSERT_EQ(screen.state(), State::Saved);
    const Controls& c = screen.controls();
    EXPECT_EQ(c.keys, Controls{}.keys);
    EXPECT_EQ(c.buttons[at(PadAction::Left)], Buttons{PadButton::LeftShoulder});
    EXPECT_EQ(c.buttons[at(PadAction::Right)], Buttons{PadButton::RightShoulder});
    EXPECT_EQ(c.buttons[at(PadAction::Turn)], Buttons{PadButton::North});
    EXPECT_EQ(c.buttons[at(PadAction::Down)], Buttons{});
    EXPECT_EQ(c.buttons[at(PadAction::Drop)], Buttons{PadButton::South});
    EXPECT_EQ(c.buttons[at(PadAction::Cancel)], Buttons{});
    EXPECT_EQ(c.buttons[at(PadAction::Sound)], Buttons{PadButton::West});
    EXPECT_EQ(c.repeat, (KeyRepeat{false, 200, 60}));
}

struct RepeatCase {
    Names keys;
    KeyRepeat repeat;
};

TEST(ControlsScreen, StepsTheRepeat) {
    // The first Right leaves the system's repeat for a delay of 100, and later ones add 50: the
    // 29th reaches 1500 and the 30th changes nothing. Left at 100 goes back to the system's repeat
    // but keeps the 100 stored. Down takes 10 off the interval, through 40, 30 and 20 to 10, and
    // the fifth press stays at 10.
    const RepeatCase cases[] = {
        {{"Right"}, {false, 100, 50}},
        {{"Right", "Right", "Left"}, {false, 100, 50}},
        {{"Right", "Left"}, {true, 100, 50}},
        {{"Left", "Left"}, {true, 300, 50}},
        {{"Up"}, {true, 300, 50}},  // no interval for the system's repeat
        {{"Right", "Down", "Down", "Down", "Down", "Down"}, {false, 100, 10}},
        {Names(30, "Right"), {false, 1500, 50}},
    };
    for (const RepeatCase& c : cases) {
        ControlsScreen screen{Controls{}};
        // The repeat is the last question, so the key and pad questions are answered with Enter
        // before the case's own keys.
        press(screen, keepAllKeys);
        press(screen, Names(padActionCount, "Enter"));
        press(screen, c.keys);
        screen.key("Enter");
        EXPECT_EQ(screen.controls().repeat, c.repeat) << c.keys.size();
    }
}

}  // namespace
}  // namespace brixfall::console
