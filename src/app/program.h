// The whole program on whichever backend is plugged in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "play/game.h"
#include "screens/next_screen.h"

namespace brixfall {

// The exit status of a run that a failure ended (EX_SOFTWARE).
inline constexpr int failureStatus = 70;

// Start-up, the dispatcher loop of screens, and the end; returns the exit status.
int runProgram(std::vector<std::string> arguments);

// The screen after a game: name entry at the place its score earns in the
// hall of fame, or the main menu.
NextScreen screenAfterGame(const GameResult& result);

// The one way to end: runs `body` and gives the exit status. The program's
// own end gives its status. Any other exception that escapes saves what
// changed as the quit saves it, prints one line on standard error and gives
// failureStatus.
int runToTheEnd(const std::function<void()>& body);

}  // namespace brixfall
