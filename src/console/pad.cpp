// Gamepads as keys and as the joystick.
#include "pad.h"

#include <algorithm>
#include <cmath>

#include "backend.h"
#include "controls.h"
#include "device_state.h"
#include "joystick.h"
#include "keyboard.h"

namespace brixfall::console {

namespace {

using detail::never;
using detail::PadModel;

PadModel& model() { return detail::devices().pad; }

// Runs in the order of PadButton, since both name functions turn positions into buttons: "a"
// stands fifth, as South does.
constexpr std::array<std::string_view, padButtonCount> buttonNames{
    "up", "down", "left", "right", "a", "b", "x", "y", "start", "back", "lb", "rb"};

constexpr std::size_t index(PadButton button) { return static_cast<std::size_t>(button); }

// Needs the four directions first in PadButton; their indexes 0 to 3 also pick the slots of
// repeatAt.
bool isDirection(PadButton button) { return index(button) <= index(PadButton::Right); }

double now() { return backend().elapsedSeconds(); }

// Where the pad's presses go just now.
enum class Context { Text, Line, AnyKey, Game, JoystickGame };

// The first test that fits decides: an open line wins over any screen mode, and a game is what is
// left at the end.
Context context() {
    const PadModel& pad = model();
    if (pad.line.open) return Context::Line;
    const ScreenMemory& screen = screenMemory();
    if (!screen.opened || screen.mode == Mode::TextMode) return Context::Text;
    // The last test catches a program polling only the keyboard: with otherPollAt at 5.0, a press
    // at 5.05 still belongs to the game, one at 5.2 answers a wait.
    if (screen.mode == Mode::PictureGraphics || pad.waitingForKey ||
        now() - pad.otherPollAt >= detail::keysOnlyWaitSeconds)
        return Context::AnyKey;
    return pad.joystickRead ? Context::JoystickGame : Context::Game;
}

// Keys from a pad: dropped when the queue is full, as a keyboard's would be.
bool roomFor(std::size_t keys) { return detail::devices().keys.size() + keys <= keyQueueCapacity; }

void push(std::string_view key) {
    if (!roomFor(1)) return;
    detail::devices().keys.emplace_back(key);
    detail::noteChange();
}

// ---- a typed line -------------------------------------------------------

// What the line's length comes to once the program has taken the waiting keys.
std::size_t lengthAfterQueue() {
    // line.length counts only keys the program has taken, so the waiting ones are played on top by
    // the same rule as in noteKeyTaken; the two must stay alike. With length 3, longest 4 and
    // "\b", "A", "B", "C" waiting it goes 2, 3, 4, 4.
    const detail::LineBeingTyped& line = model().line;
    std::size_t length = line.length;
    for (const std::string& key : detail::devices().keys) {
        if (key == "\b") {
            length -= length > 0 ? 1 : 0;
        } else if (key.size() == 1 && key != "\r" && key != "\x1b" && length < line.longest) {
            ++length;
        }
    }
    return length;
}

// Adding count keeps the remainder from going negative: "A" at 0 stepped by -1 among 67 characters
// gives 66, the "?". `from` must be one of padCharacters.
char stepped(char from, int step) {
    const auto count = static_cast<int>(padCharacters.size());
    const auto at = static_cast<int>(padCharacters.find(from));
    return padCharacters[static_cast<std::size_t>((at + step + count) % count)];
}

// Up and down: the character under the cursor steps on; the first step of a
// new character shows "A" going up, "?" going down.
void stepCharacter(int step) {
    detail::LineBeingTyped& line = model().line;
    if (line.stepping != 0) {
        // Replacing a character takes a Backspace and the new one, so both must fit before
        // stepping moves; otherwise stepping and the line would disagree.
        if (!roomFor(2)) return;
        line.stepping = stepped(line.stepping, step);
        push("\b");
        push(std::string_view(&line.stepping, 1));
        return;
    }
    const char first = step > 0 ? padCharacters.front() : padCharacters.back();
    // A full line takes no more: the key only sounds the program's refusal.
    if (lengthAfterQueue() < line.longest && roomFor(1)) line.stepping = first;
    // Sent even when the line is full, but stepping then stays 0, so the next step sends no
    // Backspace that would eat an accepted character.
    push(std::string_view(&first, 1));
}

void pressInLine(PadButton button) {
    detail::LineBeingTyped& line = model().line;
    switch (button) {
    case PadButton::Up: stepCharacter(1); break;
    case PadButton::Down: stepCharacter(-1); break;
    case PadButton::Right:
    case PadButton::South:
        // Takes the character; one never stepped is the first, "A".
        if (line.stepping == 0) push(padCharacters.substr(0, 1));
        // The character was already sent as a key, so taking it means only forgetting it: the next
        // step starts a new one instead of replacing this one.
        line.stepping = 0;
        break;
    case PadButton::Left:
    case PadButton::East:
        push("\b");
        line.stepping = 0;
        break;
    case PadButton::Start:
        push("\r");
        line.stepping = 0;
        break;
    default: break;
    }
}

// ---- the other places ---------------------------------------------------

std::string_view arrow(PadButton button) {
    switch (button) {
    case PadButton::Up: return keyText(Key::Up);
    case PadButton::Down: return keyText(Key::Down);
    case PadButton::Left: return keyText(Key::Left);
    default: return keyText(Key::Right);
    }
}

void pressOnTextScreen(PadButton button) {
    switch (button) {
    case PadButton::South:
    case PadButton::Start: push(keyText(Key::Enter)); break;
    case PadButton::East:
    case PadButton::Back: push(keyText(Key::Esc)); break;
    case PadButton::West:
    case PadButton::North: push("M"); break;
    default: push(arrow(button)); break;
    }
}

void pressInGame(PadButton button, bool joystick) {
    switch (button) {
    case PadButton::Start: push("P"); break;
    case PadButton::West:
    case PadButton::North: push("S"); break;
    // Sends nothing yet: padTick sends Esc once the hold has lasted padBackHold seconds, unless
    // release calls it off first.
    case PadButton::Back: model().backHeldSince = now(); break;
    case PadButton::East: break;
    case PadButton::South:
        if (joystick)
            pressButton();
        else
            push(keyText(Key::Space));
        break;
    default:
        // With joystick steering the directions already reach the program through setStick in
        // mergePads, so no arrow keys go with them.
        if (!joystick) push(arrow(button));
        break;
    }
}

// Whether a direction held here repeats like a held key.
bool repeats(PadButton button, Context where) {
    // A wait for any key has no repeats, so one long press does not answer the next wait too. In a
    // line only stepping repeats; taking and rubbing out happen once per press.
    switch (where) {
    case Context::Text:
    case Context::Game: return true;
    case Context::Line: return button == PadButton::Up || button == PadButton::Down;
    default: return false;
    }
}

void act(PadButton button, Context where) {
    switch (where) {
    case Context::Line: pressInLine(button); break;
    case Context::Text: pressOnTextScreen(button); break;
    case Context::AnyKey: push(keyText(Key::Enter)); break;
    case Context::Game: pressInGame(button, false); break;
    case Context::JoystickGame: pressInGame(button, true); break;
    }
}

void press(PadButton button) {
    // Read once, so that the action and the choice to repeat go by the same context. A repeating
    // direction pressed at 10.0 is next due at 10.4.
    const Context where = context();
    act(button, where);
    if (isDirection(button))
        model().repeatAt[index(button)] = repeats(button, where) ? now() + padRepeatDelay : never;
}

void release(PadButton button) {
    if (isDirection(button)) model().repeatAt[index(button)] = never;
    if (button == PadButton::Back) model().backHeldSince = never;
}

// ---- merging the pads ---------------------------------------------------

// Per axis the stick pushed furthest, so a second pad lying idle never hides the first.
double furthest(double a, double b) { return std::abs(b) > std::abs(a) ? b : a; }

// The gap between the thresholds keeps a trembling stick from pressing over and over. From 0, an
// axis of 0.4 stays 0; after 0.5 has made it 1, 0.4 keeps it 1 and 0.3 lets go.
int stickDirection(double axis, int before) {
    if (axis >= stickPressedAt) return 1;
    if (axis <= -stickPressedAt) return -1;
    if (std::abs(axis) < stickReleasedAt) return 0;
    return before;
}

// The parts the buttons pressed play: the D-pad and stick their directions,
// the other buttons what the controls set them to.
std::array<bool, padButtonCount> partsPlayed(const std::array<bool, padButtonCount>& pressed) {
    std::array<bool, padButtonCount> held{};
    for (const PadButton direction : {PadButton::Up, PadButton::Down, PadButton::Left, PadButton::Right})
        held[index(direction)] = pressed[index(direction)];
    const Controls& controls = controlsInUse();
    for (const PadButton button : settablePadButtons) {
        if (!pressed[index(button)]) continue;
        if (const auto action = actionOfButton(controls, button))
            held[index(padActionInfo(*action).role)] = true;
    }
    return held;
}

// Quietly: the buttons held now are taken as held, and act only when pressed again.
void mergePads(bool quietly = false) {
    PadModel& pad = model();
    std::array<bool, padButtonCount> pressed{};
    double stickX = 0, stickY = 0;
    for (const auto& [id, state] : pad.pads) {
        for (std::size_t b = 0; b < padButtonCount; ++b) pressed[b] = pressed[b] || state.held[b];
        stickX = furthest(stickX, state.stickX);
        stickY = furthest(stickY, state.stickY);
    }
    pad.stickDirectionX = stickDirection(stickX, pad.stickDirectionX);
    pad.stickDirectionY = stickDirection(stickY, pad.stickDirectionY);
    // Kept before the stick is mixed in, for the readings: a stick at 0.6 also presses Right, and
    // with `pressed` in its place the reading would jump to its end instead of following the
    // stick.
    const std::array<bool, padButtonCount> dpad = pressed;
    pressed[index(PadButton::Left)] = dpad[index(PadButton::Left)] || pad.stickDirectionX < 0;
    pressed[index(PadButton::Right)] = dpad[index(PadButton::Right)] || pad.stickDirectionX > 0;
    pressed[index(PadButton::Up)] = dpad[index(PadButton::Up)] || pad.stickDirectionY < 0;
    pressed[index(PadButton::Down)] = dpad[index(PadButton::Down)] || pad.stickDirectionY > 0;
    const std::array<bool, padButtonCount> pressedBefore = pad.pressed;
    pad.pressed = pressed;
    // Returning here leaves held, the readings and the timers as they were before the capture; the
    // quiet merge at its end brings them up to date.
    if (pad.capture) {
        for (std::size_t b = 0; b < padButtonCount; ++b)
            if (pressed[b] && !pressedBefore[b]) pad.capture(static_cast<PadButton>(b));
        return;
    }

    const std::array<bool, padButtonCount> held = partsPlayed(pressed);
    // A button set to a direction moves the joystick readings as the D-pad does.
    const std::array<bool, padButtonCount> dpadParts = partsPlayed(dpad);
    const int x =
        combinedReading(stickX, dpadParts[index(PadButton::Left)], dpadParts[index(PadButton::Right)]);
    const int y = combinedReading(stickY, dpadParts[index(PadButton::Up)], dpadParts[index(PadButton::Down)]);
    if (x != pad.readingX || y != pad.readingY) {
        pad.readingX = x;
        pad.readingY = y;
        setStick(x, y);
    }

    const std::array<bool, padButtonCount> before = pad.held;
    pad.held = held;
    // The parts and readings are current by now, so only the actions are skipped. Without clearing
    // the timers, a direction pressed earlier would go on repeating.
    if (quietly) {
        pad.repeatAt.fill(never);
        pad.backHeldSince = never;
        detail::noteChange();
        return;
    }
    for (std::size_t b = 0; b < padButtonCount; ++b) {
        if (held[b] && !before[b]) press(static_cast<PadButton>(b));
        if (!held[b] && before[b]) release(static_cast<PadButton>(b));
    }
    // A button set to nothing still answers a wait for any key.
    for (const PadButton button : settablePadButtons)
        if (pressed[index(button)] && !pressedBefore[index(button)] &&
            !actionOfButton(controlsInUse(), button) && context() == Context::AnyKey)
            push(keyText(Key::Enter));
    // A button held or let go moves the moment it next does something by itself.
    if (held != before) detail::noteChange();
}

}  // namespace

void updatePad(int pad, const PadState& state) {
    auto& pads = model().pads;
    // notePoll keeps no time while there is no pad, so the stored moment may be long past. Without
    // a fresh one, context() could take a running game for a wait and turn the first press into
    // Enter.
    if (pads.empty()) model().otherPollAt = now();
    const auto found =
        std::find_if(pads.begin(), pads.end(), [pad](const auto& p) { return p.first == pad; });
    if (found == pads.end())
        pads.emplace_back(pad, state);
    else
        found->second = state;
    mergePads();
}

void removePad(int pad) {
    auto& pads = model().pads;
    // Merging without this pad is what lets its buttons go, except those another pad still holds.
    // An unknown number removes nothing.
    std::erase_if(pads, [pad](const auto& p) { return p.first == pad; });
    mergePads();
}

double padDueAt() {
    const PadModel& pad = model();
    // Infinity plus the hold time is still infinity, so `never` needs no test of its own.
    double due = pad.backHeldSince + padBackHold;
    for (const double at : pad.repeatAt) due = std::min(due, at);
    return due;
}

std::string_view padButtonName(PadButton button) { return buttonNames[index(button)]; }

bool padButtonNamed(std::string_view name, PadButton& button) {
    for (std::size_t b = 0; b < padButtonCount; ++b) {
        if (buttonNames[b] == name) {
            button = static_cast<PadButton>(b);
            return true;
        }
    }
    return false;
}

int stickReading(double axis) {
    // std::clamp lets NaN through and rounding it gives no usable number, so a NaN axis counts as
    // centred.
    const double clamped = std::isnan(axis) ? 0.0 : std::clamp(axis, -1.0, 1.0);
    return stickCentre + static_cast<int>(std::lround(clamped * stickRange));
}

int combinedReading(double axis, bool lower, bool higher) {
    if (lower && !higher) return stickCentre - stickRange;
    if (higher && !lower) return stickCentre + stickRange;
    return stickReading(axis);
}

PadCapture::PadCapture(std::function<void(PadButton)> pressed) { model().capture = std::move(pressed); }

PadCapture::~PadCapture() {
    // Must be gone before the merge, which would otherwise stop at the capture and not record the
    // buttons still held.
    model().capture = nullptr;
    mergePads(true);
}

// The console has one line, so a second LineEntry would start it over and the end of either closes
// it.
LineEntry::LineEntry(std::size_t longest) { model().line = {true, longest, 0, 0}; }

LineEntry::~LineEntry() { model().line = {}; }

namespace detail {

void padTick() {
    PadModel& pad = model();
    if (pad.pads.empty()) return;
    const double due = padDueAt();
    if (due == never) return;
    const double time = now();
    if (time < due) return;
    if (pad.backHeldSince + padBackHold <= time) {
        // Outside a game the hold sends nothing but is used up all the same, so it cannot become
        // an Esc later.
        const Context where = context();
        if (where == Context::Game || where == Context::JoystickGame) push(keyText(Key::Esc));
        pad.backHeldSince = never;  // once per hold
    }
    for (std::size_t b = 0; b < pad.repeatAt.size(); ++b) {
        double& at = pad.repeatAt[b];
        if (at > time) continue;
        const auto button = static_cast<PadButton>(b);
        // The context may have changed since the press: a direction held from a game into a
        // picture loses its repeat here until pressed again.
        const Context where = context();
        if (!repeats(button, where)) {
            at = never;
            continue;
        }
        act(button, where);
        // Counted from the due moment to keep the rhythm: due at 1.00 and served at 1.02, the next
        // is 1.08. Served at 1.50, it becomes 1.58.
        at += padRepeatInterval;
        if (at <= time) at = time + padRepeatInterval;  // after a long wait, no burst
    }
}

void padModeSelected(Mode mode) {
    if (mode == Mode::TextMode) model().joystickRead = false;
}

void noteJoystickRead() { model().joystickRead = true; }

void notePoll(Poll kind) {
    PadModel& pad = model();
    // Keyboard polls are left out because context() takes a stretch of nothing else as a wait for
    // a key.
    if (kind != Poll::Keyboard && !pad.pads.empty()) pad.otherPollAt = now();
}

void noteKeyTaken(const std::string& key) {
    LineBeingTyped& line = model().line;
    if (!line.open) return;
    if (key == "\b") {
        line.length -= line.length > 0 ? 1 : 0;
    } else if (key.size() == 1 && key != "\r" && key != "\x1b" && line.length < line.longest) {
        ++line.length;
    }
}

// The last character may now be the keyboard's, so the next step must start a new one instead of
// rubbing that out.
void noteKeyboardKey() { model().line.stepping = 0; }

void padControlsChanged() {
    // The end of a capture merges by itself. Quietly, because a held button that now plays another
    // part has not been pressed anew.
    if (!model().capture) mergePads(true);
}

}  // namespace detail

}  // namespace brixfall::console
