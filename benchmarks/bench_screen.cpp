// The drawing primitives a game pass leans on, and turning the screen into a picture.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/render.h"
#include "console/scaling.h"
#include "console/screen.h"
#include "support/fresh_console.h"

namespace {

using namespace brixfall::console;

void BM_FillWholeScreen(benchmark::State& state) {
    brixfall::testing::freshConsole();
    setMode(Mode::ColourGraphics);
    int colour = 0;
    for (auto _ : state) fillBox(0, 0, 639, 479, ++colour & 15);
}
BENCHMARK(BM_FillWholeScreen);

// Every cell of the well drawn the way the board draws one: a filled square and its outline.
void BM_RedrawTwoHundredCells(benchmark::State& state) {
    brixfall::testing::freshConsole();
    setMode(Mode::ColourGraphics);
    setViewport(220, 40, 419, 439);
    for (auto _ : state) {
        for (int column = 0; column < 10; ++column)
            for (int row = 0; row < 20; ++row) {
                const int x = column * 20, y = row * 20;
                fillBox(x + 1, y + 1, x + 18, y + 18, 9);
                drawBox(x, y, x + 19, y + 19, 1);
                drawLine(x, y, x + 19, y, 15, 0xAAAA);
            }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_RedrawTwoHundredCells);

void BM_FloodFillWholeScreen(benchmark::State& state) {
    brixfall::testing::freshConsole();
    setMode(Mode::ColourGraphics);
    int colour = 0;
    for (auto _ : state) floodFill(320, 240, 1 + (++colour % 14), 15);
}
BENCHMARK(BM_FloodFillWholeScreen);

void BM_PrintTextScreen(benchmark::State& state) {
    brixfall::testing::freshConsole();
    setMode(Mode::TextMode);
    const std::string line(80, 'x');
    for (auto _ : state) {
        locate(1, 1);
        for (int row = 0; row < 25; ++row) printText(line);
    }
}
BENCHMARK(BM_PrintTextScreen);

void BM_RenderScreen(benchmark::State& state) {
    brixfall::testing::freshConsole();
    setMode(state.range(0) == 0 ? Mode::TextMode : Mode::ColourGraphics);
    for (auto _ : state) benchmark::DoNotOptimize(renderScreen(screenMemory()));
}
BENCHMARK(BM_RenderScreen)->Arg(0)->Arg(1);

// What a frame renders after a piece moved one cell: the changes taken, the
// areas found and only those rendered.
void BM_RenderChangedCell(benchmark::State& state) {
    brixfall::testing::freshConsole();
    setMode(Mode::ColourGraphics);
    RgbImage picture = renderScreen(screenMemory());
    takeScreenChanges();
    int colour = 0;
    for (auto _ : state) {
        fillBox(301, 201, 318, 218, ++colour & 15);
        drawBox(300, 200, 319, 219, 1);
        for (const PictureArea& area : changedAreas(screenMemory(), takeScreenChanges()))
            renderArea(screenMemory(), area, picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}
BENCHMARK(BM_RenderChangedCell);

// Scaling to a 1920 by 1080 screen, sharp: the whole picture (arg 1) or the
// two text rows a moved menu bar changes (arg 0).
void BM_ScaleToFullScreen(benchmark::State& state) {
    brixfall::testing::freshConsole();
    setMode(Mode::TextMode);
    const RgbImage picture = renderScreen(screenMemory());
    const DisplayPlan plan = displayPlan(1920, 1080, picture.width, picture.height, Scaling::Sharp);
    const PictureRect shown =
        state.range(0) == 1 ? plan.target : shownArea(plan, picture.width, picture.height, {0, 160, 720, 32});
    std::vector<std::uint32_t> out(static_cast<std::size_t>(shown.width) *
                                   static_cast<std::size_t>(shown.height));
    for (auto _ : state) {
        drawPictureArea(picture, plan, shown, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(out.size()));
}
BENCHMARK(BM_ScaleToFullScreen)->Arg(0)->Arg(1);

}  // namespace
