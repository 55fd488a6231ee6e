#include "app/program.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "app/quit.h"
#include "app/recording.h"
#include "app/startup.h"
#include "console/program.h"
#include "screens/banner.h"
#include "screens/hall_of_fame_screen.h"
#include "screens/info.h"
#include "screens/main_menu.h"
#include "screens/name_entry.h"
#include "screens/options.h"
#include "store/hall_of_fame.h"
#include "store/settings.h"

namespace brixfall {

namespace {

// One screen of the dispatcher loop, given its arguments.
struct RunScreen {
    NextScreen operator()(MainMenu) const { return mainMenu(); }
    NextScreen operator()(NewGameOptions) const { return newGameOptions(); }
    NextScreen operator()(PlayGame) const {
        forgetBanner();  // the game's graphics mode empties the saved page
        beginGameTape(gameSettings, currentSpeed);
        const GameResult result = playGame(gameSettings, currentSpeed);
        endGameTape(result);
        NextScreen next = screenAfterGame(result);
        if (!std::holds_alternative<EnterName>(next)) keepGameTape();
        return next;
    }
    NextScreen operator()(const EnterName& entry) const {
        NextScreen next = enterName(entry.place, entry.score, entry.gameMode);
        keepGameTape(hallOfFame[static_cast<std::size_t>(entry.place - 1)].name);
        return next;
    }
    NextScreen operator()(ShowHallOfFame) const { return viewHallOfFame(); }
    NextScreen operator()(InfoScreen) const { return infoScreen(); }
    NextScreen operator()(Quit) const { quitProgram(); }
};

// What changed is saved as the quit saves it, and nothing else happens: on
// an end request (a closed window, an end signal) and on a failure.
bool saveInOrder() {
    commitNameInProgress();
    return saveWhatChanged();
}

// What failed, on one line.
std::string describe(const std::exception_ptr& failure) {
    std::string text = "an unknown exception";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& known) {
        text = known.what();
    } catch (...) {}
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// The saves run through console calls, which may themselves fail or notice
// an end request by now: neither may stop the end.
int endAfterFailure(const std::exception_ptr& failure) {
    bool saved = false;
    try {
        saved = saveInOrder();
    } catch (...) {}
    const std::string line =
        "brixfall: stopped by an internal error (" + describe(failure) + "); " +
        (saved ? "what changed was saved" : "settings and hall of fame may not be saved");
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return failureStatus;
}

}  // namespace

NextScreen screenAfterGame(const GameResult& result) {
    if (const auto place = rankingPlace(hallOfFame, result.score)) {
        return EnterName{*place, result.score, result.gameMode};
    }
    return MainMenu{};
}

int runToTheEnd(const std::function<void()>& body) {
    try {
        body();
    } catch (const console::ProgramEnd& end) {
        return end.status;
    } catch (...) {
        return endAfterFailure(std::current_exception());
    }
    return 0;
}

int runProgram(std::vector<std::string> arguments) {
    // Watching a tape needs none of the game folder's files and touches none.
    if (const std::optional<std::string> tape = replayArgument(arguments)) {
        console::installEndSignals();
        const int status = runToTheEnd([&] { console::endProgramWithStatus(watchTapeFile(*tape)); });
        console::shutdown(status);
        return status;
    }
    console::setArguments(std::move(arguments));
    console::installEndSignals();
    console::onEndRequest([] { saveInOrder(); });
    const int status = runToTheEnd([] {
        NextScreen next = startUp();
        while (true) {
            next = std::visit(RunScreen{}, next);
        }
    });
    console::shutdown(status);
    return status;
}

}  // namespace brixfall
