#include <benchmark/benchmark.h>

#include "board/drawing.h"
#include "board/fit.h"
#include "board/playfield.h"
#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "console/screen.h"

namespace {

using namespace brixfall;
namespace con = console;

void openColourWell() {
    con::resetScreen();
    con::resetDevices();
    con::HeadlessConfig config;
    config.until = 1e9;
    con::useHeadlessBackend(config);
    boardDisplay = Display::Colour;
    con::setMode(con::Mode::ColourGraphics);
    selectWellViewport();
}

// Every cell of the well drawn, as after a pause or at the start of a game.
void BM_RedrawWholeWell(benchmark::State& state) {
    openColourWell();
    fillPlayfield('E');
    for (int row = 11; row <= 20; ++row)
        for (int column = 0; column < wellColumns; ++column)
            cellAt(column, row) = (row + column) % 3 ? 'S' : 'E';
    for (auto _ : state) {
        markPlayfieldForRedraw();
        redrawPlayfield();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_RedrawWholeWell)->Unit(benchmark::kMicrosecond);

// The pass the loop makes on nearly every turn: nothing to draw.
void BM_RedrawNothing(benchmark::State& state) {
    openColourWell();
    fillPlayfield('e');
    redrawPlayfield();
    for (auto _ : state) redrawPlayfield();
}
BENCHMARK(BM_RedrawNothing);

// Removing the bottom row of a half-filled well; the codes come back to
// upper case in every round, as the loop's redraw leaves them.
void BM_RemoveFullRow(benchmark::State& state) {
    fillPlayfield('E');
    for (int row = 6; row <= 20; ++row)
        for (int column = 0; column < wellColumns; ++column)
            cellAt(column, row) = (row * 7 + column) % 4 ? 'S' : 'E';
    for (auto _ : state) {
        removeFullRow(20);
        for (auto& column : playfield.columns)
            for (char& code : column) code = upperCode(code);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RemoveFullRow);

void BM_PieceFits(benchmark::State& state) {
    fillPlayfield('E');
    int shape = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pieceFits(3, 10, shape, 1));
        shape = shape % 28 + 1;
    }
}
BENCHMARK(BM_PieceFits);

}  // namespace
