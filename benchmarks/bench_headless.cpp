// A minute of simulated play must take well under a second of real time.
#include <benchmark/benchmark.h>

#include "console/backend.h"
#include "console/clock.h"
#include "console/headless/headless.h"
#include "console/joystick.h"
#include "console/keyboard.h"
#include "console/program.h"
#include "console/reset.h"
#include "console/speaker.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

// The game loop's pattern of calls: a key, the stick, the clock, each pass.
void BM_MinuteOfGameLoopPolling(benchmark::State& state) {
    std::string error;
    auto events = parseScript("1 Left\n+0.5 Right\n+0.5 Down\n30 text hello\n", error);
    for (auto _ : state) {
        resetDevices();
        HeadlessConfig config;
        config.events = *events;
        config.until = 61;
        useHeadlessBackend(config);
        int keys = 0;
        while (headlessNow() < 60) {
            keys += !pollKey().empty();
            benchmark::DoNotOptimize(readStickX() + readStickY());
            benchmark::DoNotOptimize(clockSeconds());
        }
        benchmark::DoNotOptimize(keys);
    }
    resetDevices();
}
BENCHMARK(BM_MinuteOfGameLoopPolling)->Unit(benchmark::kMillisecond);

// Menus idle for keys: each wait jumps straight to the next scripted key.
void BM_MenuWaitsThroughAnHourOfKeys(benchmark::State& state) {
    std::string script;
    for (int i = 0; i < 3600; ++i) script += "+1 Down\n";
    std::string error;
    auto events = parseScript(script, error);
    for (auto _ : state) {
        resetDevices();
        HeadlessConfig config;
        config.events = *events;
        config.until = 3601;
        useHeadlessBackend(config);
        for (int i = 0; i < 3600; ++i) {
            waitForKey();
            benchmark::DoNotOptimize(pollKey());
        }
    }
    resetDevices();
}
BENCHMARK(BM_MenuWaitsThroughAnHourOfKeys)->Unit(benchmark::kMillisecond);

void BM_RowTuneInBackground(benchmark::State& state) {
    testing::freshConsole();
    for (auto _ : state) playMusic("MBL15ABC");
    resetDevices();
}
BENCHMARK(BM_RowTuneInBackground);

}  // namespace
}  // namespace brixfall::console
