// The Controls screen's walk and its drawing.
#include "controls_screen.h"

#include <algorithm>
#include <array>

#include "cp437.h"
#include "palette.h"
#include "text.h"

namespace brixfall::console {

namespace {

// The walk: the keys of the actions, the pad's, then the repeat.
constexpr std::size_t repeatStepIndex = actionCount + padActionCount;

// The screen's rows of actions: the keys' in their order, then the pad's own.
constexpr int firstActionRow = 7;
int rowOf(Action action) { return firstActionRow + static_cast<int>(action); }
// The pad's enum follows the keys' order just for Left to Drop, so the others are placed by name:
// Pause and Sound share the keys' rows 12 and 13, while Cancel and End, which have no key action,
// take rows 16 and 17 below Esc.
int rowOf(PadAction action) {
    switch (action) {
    case PadAction::Cancel: return firstActionRow + static_cast<int>(actionCount);
    case PadAction::End: return firstActionRow + static_cast<int>(actionCount) + 1;
    case PadAction::Sound: return rowOf(Action::Sound);
    case PadAction::Pause: return rowOf(Action::Pause);
    default: return firstActionRow + static_cast<int>(action);  // Left to Drop, as the keys'
    }
}

constexpr int boxLeft = 9, boxWidth = 64;  // columns 9 to 72
// The three columns must stay clear of each other and of the border: the keys fill 25 to 48, the
// pad buttons 50 to 70, and the box ends at 72.
constexpr int labelColumn = 12, keysColumn = 25, padColumn = 50;
constexpr int keysWidth = 24, padWidth = 21;
constexpr int repeatRow = 19, promptRow = 21, helpRow = 22;

// The delays the screen steps through; the one before the first is the system's.
constexpr std::array<int, 12> delays{100, 150, 200, 250, 300, 350, 400, 500, 600, 750, 1000, 1500};
constexpr int intervalStep = 10, longestStepInterval = 200;

template <typename Item>
bool holds(const std::vector<Item>& items, const Item& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

// The walk edits a copy, so the caller's own controls stay untouched. Leaving does not undo the
// edits in that copy: the caller has to look at state() before using controls().
ControlsScreen::ControlsScreen(const Controls& start) : controls_(start) {
    screen_.mode = Mode::TextMode;
    screen_.opened = true;
    screen_.palette = defaultPalette(Mode::TextMode);
    draw();
}

void ControlsScreen::key(std::string_view name) {
    if (state_ != State::Asking) return;
    // A refusal stays on the screen until the next key or button, whatever that is.
    message_.clear();
    // Esc is taken before any step sees it, and keyStep takes Enter as "keep", so neither can be
    // given to another action here.
    if (name == "Esc") {
        state_ = State::Left;
    } else if (step_ < actionCount) {
        keyStep(name);
    } else if (step_ < repeatStepIndex) {
        if (name == "Enter")
            keep();
        else if (name == "Backspace" || name == "Del") {
            // Clearing leaves the action without a button and records nothing as given, so a later
            // action may still take the buttons it had.
            controls_.buttons[step_ - actionCount].clear();
            next();
        } else {
            message_ = "Press a button of the pad, or Enter to keep it";
        }
    } else {
        repeatStep(name);
    }
    draw();
}

void ControlsScreen::button(PadButton button) {
    if (state_ != State::Asking) return;
    message_.clear();
    // Down means "keep" during the walk, but on the key repeat it steps the interval, which is why
    // it is excluded again there.
    const bool ok = button == PadButton::South || button == PadButton::Start || button == PadButton::Down;
    const bool back = button == PadButton::East || button == PadButton::Back;
    if (step_ < actionCount) {
        if (ok || button == PadButton::Right) keep();
        if (back) state_ = State::Left;
    } else if (step_ < repeatStepIndex) {
        // In the pad's steps South, East, Start and Back are buttons to assign, so `ok` and `back`
        // are not consulted; Esc on the keyboard is the way out.
        padStep(button);
    } else if (ok && button != PadButton::Down) {
        repeatStep("Enter");
    } else if (back) {
        state_ = State::Left;
    } else {
        repeatStep(padButtonName(button) == "up"     ? "Up"
                   : padButtonName(button) == "down" ? "Down"
                   : padButtonName(button) == "left" ? "Left"
                                                     : "Right");
    }
    draw();
}

void ControlsScreen::keyStep(std::string_view name) {
    if (name == "Enter") {
        keep();
        return;
    }
    const std::string key(name);
    // Keys settled in earlier steps are refused, and the step does not advance, so the player is
    // asked again for the same action.
    if (holds(givenKeys_, key)) {
        message_ = key + " is set already: press another key";
        return;
    }
    // The key is taken from every action before this one gets it, so it never serves two. The
    // action's former keys are replaced, not added to: with "Left, A", pressing J leaves just J,
    // and A is free for a later step. A later action that loses its one key shows none unless it
    // is given another.
    for (auto& keys : controls_.keys) std::erase(keys, key);
    controls_.keys[step_] = {key};
    givenKeys_.push_back(key);
    next();
}

void ControlsScreen::padStep(PadButton button) {
    std::vector<PadButton>& buttons = controls_.buttons[step_ - actionCount];
    switch (button) {
    case PadButton::Down:
    case PadButton::Right: keep(); return;
    // The D-pad is not assignable, so its directions can command the step: Left gives the action
    // no button, Down and Right keep what it has, Up does nothing.
    case PadButton::Left:
        buttons.clear();
        next();
        return;
    case PadButton::Up: return;
    default: break;
    }
    if (holds(givenButtons_, button)) {
        message_ = std::string(padSettingName(button)) + " is set already: press another button";
        return;
    }
    // This loop also empties the list `buttons` refers to; the reference stays valid because the
    // vector itself does not move.
    for (auto& others : controls_.buttons) std::erase(others, button);
    buttons = {button};
    givenButtons_.push_back(button);
    next();
}

void ControlsScreen::repeatStep(std::string_view name) {
    KeyRepeat& repeat = controls_.repeat;
    const auto at = std::find(delays.begin(), delays.end(), repeat.delayMs);
    // Place -1 stands for the window system's repeat, one step before the first delay. From there
    // Right gives 100 ms whatever delay was stored, and Left from 100 ms returns to the system's.
    const auto place = repeat.system ? -1 : static_cast<int>(at - delays.begin());
    if (name == "Enter") {
        state_ = State::Saved;
    } else if (name == "Left" || name == "Right") {
        const int to =
            std::clamp(place + (name == "Right" ? 1 : -1), -1, static_cast<int>(delays.size()) - 1);
        repeat.system = to < 0;
        if (to >= 0) repeat.delayMs = delays[static_cast<std::size_t>(to)];
    } else if ((name == "Up" || name == "Down") && !repeat.system) {
        const int step = name == "Up" ? intervalStep : -intervalStep;
        // Rounding down first brings an odd interval onto the grid of tens: 33 becomes 30, then Up
        // gives 40 and Down gives 20, within the limits of the clamp.
        const int rounded = (repeat.intervalMs / intervalStep) * intervalStep;
        repeat.intervalMs = std::clamp(rounded + step, shortestRepeatIntervalMs, longestStepInterval);
    }
}

// The action keeps what it has; those are given now.
void ControlsScreen::keep() {
    // Marking kept keys and buttons as given stops a later action from taking them. The check in
    // each loop avoids listing one twice.
    if (step_ < actionCount) {
        for (const std::string& key : controls_.keys[step_])
            if (!holds(givenKeys_, key)) givenKeys_.push_back(key);
    } else if (step_ < repeatStepIndex) {
        for (const PadButton button : controls_.buttons[step_ - actionCount])
            if (!holds(givenButtons_, button)) givenButtons_.push_back(button);
    }
    next();
}

// Steps 0 to 8 are the keys, 9 to 17 the pad, 18 the repeat. Nothing calls this on step 18, so
// step_ cannot run past it.
void ControlsScreen::next() { ++step_; }

void ControlsScreen::draw() {
    TextPage& page = screen_.pages[0];
    // The whole page is rebuilt on each draw, so nothing of a longer earlier text is left behind.
    page.fill(TextCell{});
    // Rows and columns count from 1. The text becomes code page 437 first, so a box character of
    // several UTF-8 bytes fills one cell. Text past the right edge is cut, but the row is not
    // checked.
    auto print = [&page](int row, int column, std::string_view text, int foreground, int background = 0) {
        for (const char c : cp437(text)) {
            if (column < 1 || column > textColumns) break;
            TextCell& cell = page[static_cast<std::size_t>((row - 1) * textColumns + column - 1)];
            cell = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(foreground),
                    static_cast<std::uint8_t>(background)};
            ++column;
        }
    };
    const std::string inside(boxWidth - 2, ' ');
    std::string line;
    for (int i = 0; i < boxWidth - 2; ++i) line += "═";
    print(2, boxLeft, "╔" + line + "╗", 7);
    for (int row = 3; row < 23; ++row) print(row, boxLeft, "║" + inside + "║", 7);
    print(23, boxLeft, "╚" + line + "╝", 7);
    // The title is 14 characters long, so it starts at column 9 + 25 = 34.
    print(3, boxLeft + (boxWidth - 14) / 2, "-  CONTROLS  -", 15);
    print(5, labelColumn, "Action", 10);
    print(5, keysColumn, "Keys", 10);
    print(5, padColumn, "Pad buttons", 10);
    std::string rule;
    for (int i = labelColumn; i < padColumn + padWidth; ++i) rule += "─";
    print(6, labelColumn, rule, 7);

    for (std::size_t a = 0; a < actionCount; ++a) {
        const int row = rowOf(static_cast<Action>(a));
        print(row, labelColumn, actionInfo(static_cast<Action>(a)).label, 7);
        const bool current = state_ == State::Asking && step_ == a;
        // Padding to the full width makes the highlight a bar, visible even when the action has
        // few keys.
        print(row, keysColumn, padded(keysText(controls_.keys[a]), keysWidth), current ? 15 : 7,
              current ? 1 : 0);
    }
    for (std::size_t a = 0; a < padActionCount; ++a) {
        const auto action = static_cast<PadAction>(a);
        const int row = rowOf(action);
        // The rows above Enter's already carry the key action's label; just Cancel and End need
        // their own.
        if (row >= rowOf(Action::Enter)) print(row, labelColumn, padActionInfo(action).label, 7);
        const bool current = state_ == State::Asking && step_ == actionCount + a;
        print(row, padColumn, padded(buttonsText(controls_.buttons[a]), padWidth), current ? 15 : 7,
              current ? 1 : 0);
    }
    print(rowOf(Action::Enter), padColumn, "-", 8);
    print(rowOf(Action::Esc), padColumn, "-", 8);
    print(rowOf(PadAction::Cancel), keysColumn, "-", 8);
    print(rowOf(PadAction::End), keysColumn, "-", 8);

    const KeyRepeat& repeat = controls_.repeat;
    const std::string repeatValue = repeat.system
                                        ? " the window system's "
                                        : " " + std::to_string(repeat.delayMs) + " ms, then every " +
                                              std::to_string(repeat.intervalMs) + " ms ";
    print(repeatRow, labelColumn, "Key repeat:", 7);
    const bool atRepeat = state_ == State::Asking && step_ == repeatStepIndex;
    // The value starts with a space, so printing it one column early lines its text up with the
    // keys above.
    print(repeatRow, keysColumn - 1, repeatValue, atRepeat ? 15 : 7, atRepeat ? 1 : 0);

    std::string prompt, help;
    if (state_ == State::Saved) {
        prompt = "Saved.";
    } else if (state_ == State::Left) {
        prompt = "Left as it was.";
    } else if (step_ < actionCount) {
        prompt = "Press the key for " + std::string(actionInfo(static_cast<Action>(step_)).label) + "...";
        help = "Enter keeps it, Esc leaves everything as it was";
    } else if (step_ < repeatStepIndex) {
        prompt = "Press the pad button for " +
                 std::string(padActionInfo(static_cast<PadAction>(step_ - actionCount)).label) + "...";
        help = "Enter or D-pad down keeps it, Del or D-pad left: none";
    } else {
        prompt = "Left, Right: the delay   Up, Down: the interval";
        help = "Enter saves, Esc leaves everything as it was";
    }
    print(promptRow, labelColumn, prompt, 15);
    // A refusal takes the help line's place, in another colour, until it is cleared.
    print(helpRow, labelColumn, message_.empty() ? help : message_, message_.empty() ? 7 : 14);
    ++screen_.generation;
}

}  // namespace brixfall::console
