// The soak: the whole program on the headless backend, driven by random keys
// and joystick moves through every screen for hours of simulated time, with
// the well checked after every pass of the game loop and the files checked
// after every run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "play/game_state.h"

namespace brixfall::soak {

struct SoakOptions {
    double simulatedSeconds = 20 * 60;
    double lifeSeconds = 4 * 60;  // each start of the program plays about this long, then quits
    std::uint32_t seed = 1;
    // The time of day when the first start begins; each later start goes on
    // from where the one before ended, so long runs cross midnight.
    double startTimeOfDay = 23 * 3600 + 52 * 60;
    std::filesystem::path deliveredFolder;  // the built game folder, copied for the run
};

struct SoakReport {
    double simulatedSeconds = 0;
    double realSeconds = 0;
    long long passes = 0;               // passes of the game loop, each one checked
    long long pieces = 0;               // pieces seen entering the well
    int lives = 0;                      // starts of the program
    int quits = 0;                      // lives that ended by the quit (or a closed window)
    int timeouts = 0;                   // lives that ran out of simulated time instead
    unsigned modesPlayed = 0;           // bit per game mode 0 to 2
    unsigned displaysPlayed = 0;        // bit per display 0 and 1
    unsigned controlsPlayed = 0;        // bit per control 0 and 1
    int midnightsInGame = 0;            // games that went on across midnight
    int namedEntries = 0;               // hall-of-fame entries with a name at the end
    std::vector<std::string> problems;  // empty when everything held
};

SoakReport runSoak(const SoakOptions& options);

// What is wrong with the game and its well after a pass, if anything: a code
// other than "eEsSdD", falling cells while no piece falls, or falling cells
// that are not exactly the piece the game says falls.
std::optional<std::string> passProblem(const GameState& state);

std::string describe(const SoakReport& report);

}  // namespace brixfall::soak
