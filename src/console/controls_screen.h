// The Controls screen: the player sets their keys, pad buttons and key
// repeat without editing a file. It is the backend's own, drawn in the text
// screen's look on a screen of its own while the program waits; it takes
// the keys of the player's keyboard by name (before any mapping) and the
// pad's buttons as they are.
//
// It walks through the actions in turn: "Press the key for Left...", and so
// on for every key, then every pad button, then the key repeat. A key or a
// button given earlier in the walk is refused; one that a later action had
// moves over. Enter (or the pad's south button, Start, or the D-pad down)
// keeps what an action has; Esc (or the pad's east button, Back) leaves
// everything as it was. On the key repeat, Left and Right step the delay
// (from the window system's repeat up), Up and Down the interval; Enter
// saves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "controls.h"
#include "screen.h"

namespace brixfall::console {

class ControlsScreen {
public:
    explicit ControlsScreen(const Controls& start);

    enum class State { Asking, Saved, Left };
    // A key of the player's, by the name playerKeyNamed gives it.
    void key(std::string_view name);
    void button(PadButton button);

    State state() const { return state_; }
    const Controls& controls() const { return controls_; }  // as set so far; when Saved, the result
    const ScreenMemory& screen() const { return screen_; }

private:
    void keyStep(std::string_view name);
    void padStep(PadButton button);
    void repeatStep(std::string_view name);
    void keep();
    void next();
    void draw();

    Controls controls_;
    std::size_t step_ = 0;
    std::vector<std::string> givenKeys_;
    std::vector<PadButton> givenButtons_;
    std::string message_;
    State state_ = State::Asking;
    ScreenMemory screen_;
};

}  // namespace brixfall::console
