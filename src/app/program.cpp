#include "app/program.h"

#include <utility>
#include <variant>

#include "app/next_screen.h"
#include "app/quit.h"
#include "app/startup.h"
#include "console/program.h"
#include "play/game.h"
#include "screens/screens.h"
#include "store/settings.h"

namespace brixfall {

namespace {

// One screen of the dispatcher loop, given its arguments.
struct RunScreen {
    NextScreen operator()(MainMenu) const { return mainMenu(); }
    NextScreen operator()(NewGameOptions) const { return newGameOptions(); }
    NextScreen operator()(PlayGame) const {
        return playGame(gameSettings.rotate, currentSpeed, gameSettings.level, gameSettings.sound,
                        gameSettings.gameMode, gameSettings.control, gameSettings.display);
    }
    NextScreen operator()(const EnterName& entry) const {
        return enterName(entry.place, entry.score, entry.gameMode);
    }
    NextScreen operator()(ShowHallOfFame) const { return viewHallOfFame(); }
    NextScreen operator()(InfoScreen) const { return infoScreen(); }
    NextScreen operator()(Quit) const { quitProgram(); }
};

// A closed window or an end signal, from wherever the program is: what
// changed is saved as the quit saves it, and nothing else happens.
void endInOrder() {
    commitNameInProgress();
    saveWhatChanged();
}

}  // namespace

int runProgram(std::vector<std::string> arguments) {
    console::setArguments(std::move(arguments));
    console::installEndSignals();
    console::onEndRequest(endInOrder);
    int status = 0;
    try {
        NextScreen next = startUp();
        while (true) {
            next = std::visit(RunScreen{}, next);
        }
    } catch (const console::ProgramEnd& end) {
        status = end.status;
    }
    console::shutdown(status);
    return status;
}

}  // namespace brixfall
