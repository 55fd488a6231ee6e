// The browser backend: the model's screen on the page's canvas, its speaker
// through Web Audio, the keyboard and the Gamepad API as the PC's devices.
// The page (web/page.js) holds the browser's side of each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brixfall::console {

void useWebBackend();

// What the player asked for after a run ended.
struct NextRun {
    std::vector<std::string> arguments;  // the command line of the next run
    bool merge = false;                  // the imported hall of fame is to be merged
    bool watch = false;                  // a tape is to be watched ("/replay FILE")
};

// The page's first run: the tape its address carries, else the game.
NextRun firstRun();

// Shows the end of a run on the page (the merge's lines, when `lines` has
// any) and waits for the player's next request. A merge asked for while the
// run went on is answered at once.
NextRun waitForNextRun(std::string_view lines);

}  // namespace brixfall::console
