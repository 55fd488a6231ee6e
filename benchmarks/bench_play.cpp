#include <benchmark/benchmark.h>

#include "board/drawing.h"
#include "board/fit.h"
#include "board/playfield.h"
#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "console/screen.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/setup.h"

namespace {

using namespace brixfall;
namespace con = console;

int benchSpeed = 1;
int benchSound = 0;

GameState startGame(int level) {
    con::resetScreen();
    con::resetDevices();
    con::HeadlessConfig config;
    config.until = 1e9;
    con::useHeadlessBackend(config);
    GameState game;
    game.options.level = level;
    game.options.currentSpeed = &benchSpeed;
    game.options.sound = &benchSound;
    setUpGame(game);
    return game;
}

// A piece of the four-cell set falling at column 4, already on the screen.
void placeFallingPiece(GameState& game, int kind, int row) {
    redrawPlayfield();
    game.pieceKind = kind;
    game.pieceColumn = 4;
    game.pieceRow = row;
    game.noPiece = false;
    stampPiece(4, row, kind, 0);
    redrawPlayfield();
}

// A pass of the loop with a piece falling and nothing to do: no key, no full
// row, nothing to draw, no fall step due.
void BM_IdlePass(benchmark::State& state) {
    GameState game = startGame(8);
    placeFallingPiece(game, 3, 1);
    for (auto _ : state) {
        game.lastStepTime = hundredthsNow();  // keeps the fall step from coming due
        benchmark::DoNotOptimize(runOnePass(game));
    }
}
BENCHMARK(BM_IdlePass);

// A pass that moves the piece one column and draws the cells it changed.
void BM_PassWithMove(benchmark::State& state) {
    GameState game = startGame(0);
    placeFallingPiece(game, 2, 5);
    bool left = true;
    for (auto _ : state) {
        game.lastStepTime = hundredthsNow();
        con::pushKey(left ? std::string{'\0', 'K'} : std::string{'\0', 'M'});
        left = !left;
        benchmark::DoNotOptimize(runOnePass(game));
    }
}
BENCHMARK(BM_PassWithMove);

}  // namespace
