// The game in the browser: one run after another on the same page, as a PC
// runs the game again from its prompt. Quit ends a run with the farewell on
// the screen; an imported hall of fame is merged by a run of its own, as
// "/addhof" merges it, and a tape is watched by one, as "/replay" watches it.
#include <string>

#include "app/program.h"
#include "console/backend.h"
#include "console/cp437.h"
#include "console/reset.h"
#include "console/screen.h"
#include "console/web/web_backend.h"

namespace {

// What the merge printed, for the page to show beside the screen.
std::string printedLines() {
    std::string lines;
    for (const auto& line : brixfall::console::textTranscript()) {
        lines += brixfall::console::cp437ToUtf8(line) + '\n';
    }
    return lines;
}

}  // namespace

int main() {
    using namespace brixfall;
    console::NextRun run = console::firstRun();
    while (true) {
        console::resetDevices();
        console::useWebBackend();
        if (run.merge) {
            // A clean text screen, as after CLS at the prompt, so the merge's lines stand alone.
            console::setMode(console::Mode::TextMode);
            console::clearScreen();
        }
        runProgram(run.arguments);
        run = console::waitForNextRun(run.merge ? printedLines() : std::string());
    }
}
