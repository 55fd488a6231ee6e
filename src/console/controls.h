// The controls a player sets: which of their keys and pad buttons act as
// which of the PC's keys, and the key repeat. The program never sees them:
// a backend turns a key of the player's into the PC's key before the key
// queue, so the program and its tapes read the same keys whatever the
// mapping. The names here are the ones the desktop's settings file and the
// page's panel write.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyrepeat.h"
#include "pad.h"

namespace brixfall::console {

// What a key of the player's can be set to give.
enum class Action { Left, Right, Turn, Down, Drop, Pause, Sound, Enter, Esc };
inline constexpr std::size_t actionCount = 9;

// What a pad button can be set to act as: the D-pad's directions, or one of
// the buttons whose part the pad table gives (drop: the south button's,
// cancel: the east's, sound: the west's, pause: Start's, end: Back's).
enum class PadAction { Left, Right, Turn, Down, Drop, Cancel, Sound, Pause, End };
inline constexpr std::size_t padActionCount = 9;

struct ActionInfo {
    std::string_view setting;   // "key_left"
    std::string_view label;     // "Left"
    std::string_view pcKey;     // the key text it gives
    std::string_view defaults;  // the keys it has unless set
};

struct PadActionInfo {
    std::string_view setting;  // "pad_drop"
    std::string_view label;
    PadButton role;             // the button of the pad table it acts as
    std::string_view defaults;  // the buttons it has unless set; "none"
};

const ActionInfo& actionInfo(Action action);
const PadActionInfo& padActionInfo(PadAction action);

// The buttons a player may set: the face buttons, the shoulders, Start and
// Back (the stick and the D-pad stay directions).
inline constexpr std::array<PadButton, 8> settablePadButtons{
    PadButton::South,        PadButton::East,          PadButton::West,  PadButton::North,
    PadButton::LeftShoulder, PadButton::RightShoulder, PadButton::Start, PadButton::Back};
// As the settings write them: A B X Y LB RB Start Back.
std::string_view padSettingName(PadButton button);
std::optional<PadButton> padSettingNamed(std::string_view name);

// A key of the player's keyboard by its readable name ("Left", "A", "Space",
// "LeftShift", "Keypad5"), in any case; the name as written, or nothing for
// one the controls do not know. F1 (the Controls screen) and F11 (full
// screen) are the window's and never one of these.
std::optional<std::string_view> playerKeyNamed(std::string_view name);
// Whether the key types a character (a letter, a digit, Space, punctuation,
// the keypad's digits and signs): in a name being typed it types it.
bool playerKeyTypes(std::string_view name);

struct Controls {
    std::array<std::vector<std::string>, actionCount> keys;      // names, as playerKeyNamed gives them
    std::array<std::vector<PadButton>, padActionCount> buttons;  // settable buttons
    KeyRepeat repeat;
    Controls();  // the defaults: the keys and buttons as the game has always had them
    bool operator==(const Controls&) const = default;
};

// The action a key or a button is set to, if any.
std::optional<Action> actionOfKey(const Controls& controls, std::string_view name);
std::optional<PadAction> actionOfButton(const Controls& controls, PadButton button);

// The values as the settings write them: "Left, A", "X, Y", "none".
std::string keysText(const std::vector<std::string>& keys);
std::string buttonsText(const std::vector<PadButton>& buttons);
std::string repeatText(const KeyRepeat& repeat);  // key_repeat's value: "system" or "game"

// Reads the controls' lines of a settings file, one KEY = VALUE at a time
// in the file's order; then `controls()` gives the result. A key or button
// that an earlier line gave to another action is refused; an action no line
// set keeps those of its defaults that no line gave elsewhere.
class ControlsReader {
public:
    enum class Outcome { NotMine, Taken, Refused };
    // For a refused line, `why` says what is wrong with the value.
    Outcome read(std::string_view setting, std::string_view value, std::string& why);
    Controls controls() const;

private:
    std::array<std::optional<std::vector<std::string>>, actionCount> keys_;
    std::array<std::optional<std::vector<PadButton>>, padActionCount> buttons_;
    std::optional<bool> system_;
    std::optional<int> delay_, interval_;
};

// A text of such lines alone (the page keeps the controls so): comments
// (#), blank lines and a UTF-8 byte order mark are passed over; each line
// left out gives a message naming it.
struct ParsedControls {
    Controls controls;
    std::vector<std::string> messages;
};
ParsedControls parseControls(std::string_view text);

// Every setting of the controls, in the order a new file lists them.
std::vector<std::string_view> controlsSettings();
// A setting's value as written, for one of controlsSettings().
std::string controlsValue(const Controls& controls, std::string_view setting);

// The controls in use. Setting them sets the pad's buttons and the key
// repeat at once; the defaults until a backend sets others.
void useControls(const Controls& controls);
const Controls& controlsInUse();

// The key text a key of the player's gives, when the controls give it one
// other than its own: a key set to an action gives that action's key (but a
// key that types, while a name is being typed, types). Nothing when the key
// does what it always does: it is set to no action, or to the one it is.
std::optional<std::string> controlledKey(std::string_view name);

}  // namespace brixfall::console
