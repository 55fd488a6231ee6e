// Checking a tape: a typical game of some five minutes must replay at least
// 1000 times faster than it was played, and a server core must check twenty
// such tapes a second. The tapes are recorded first, by the runner playing
// scripted games in a scratch folder; each benchmark reports the game's
// length, the tape's size and its bytes per minute of play.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "app/program.h"
#include "console/headless/runner.h"
#include "console/tape.h"
#include "replay/check.h"

namespace brixfall {
namespace {

namespace fs = std::filesystem;

// A player who never drops, turning and sliding pieces at random every
// `every` seconds, in a game of `speed` until Esc at `until` seconds.
std::string scriptedGame(int speedEnters, double every, double until, std::uint32_t seed) {
    std::string script = "1 Enter\n1.5 Down\n1.6 Down\n1.7 Down\n";  // New Game, to Speed
    double t = 1.7;
    for (int i = 0; i < speedEnters; ++i) script += std::to_string(t += 0.1) + " Enter\n";
    for (int i = 0; i < 5; ++i) script += std::to_string(t += 0.1) + " Down\n";  // to Start Game
    script += std::to_string(t += 0.1) + " Enter\n";
    for (t += 1; t < until; t += every) {
        seed = seed * 1664525u + 1013904223u;
        const char* move = (seed >> 28) < 5 ? "Left" : (seed >> 28) < 10 ? "Right" : "Up";
        for (std::uint32_t n = 0; n <= ((seed >> 20) & 3); ++n)
            script += std::to_string(t) + " " + move + "\n";
    }
    script += std::to_string(until) + " Esc\n+1 Enter\n+2 text Bench\n+1 Enter\n+1 Esc\n+1 close\n";
    return script;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Plays the script in a scratch copy of the game folder; the tape it kept.
std::string recordTape(const std::string& script) {
    std::string pattern = (fs::temp_directory_path() / "brixfall-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    const fs::path folder = pattern;
    for (const auto& entry : fs::directory_iterator(BRIXFALL_GAME_DIR))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename());
    std::ofstream(folder / "BRIXFALL") << "stand-in\n";
    std::ofstream(folder / "keys.txt") << script;
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    // What the program leaves on the terminal is not the benchmark's to show.
    std::fflush(stdout);
    const int terminal = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    console::runHeadless({"--keys", "keys.txt", "--until", "1000"}, runProgram);
    std::fflush(stdout);
    dup2(terminal, STDOUT_FILENO);
    close(nowhere);
    close(terminal);
    fs::current_path(before);
    std::string tape;
    if (fs::is_directory(folder / "replays"))
        for (const auto& entry : fs::directory_iterator(folder / "replays")) tape = readAll(entry.path());
    fs::remove_all(folder);
    return tape;
}

void checkRecordedGame(benchmark::State& state, const std::string& script) {
    const std::string bytes = recordTape(script);
    auto decoded = console::decodeTape(bytes);
    if (!std::holds_alternative<console::Tape>(decoded)) {
        state.SkipWithError("the scripted game left no tape");
        return;
    }
    const double seconds = console::tapeSeconds(std::get<console::Tape>(decoded));
    const auto readings = static_cast<double>(std::get<console::Tape>(decoded).outcome.readings);
    for (auto _ : state) {
        const replay::CheckResult result = replay::checkTape(bytes);
        if (result.verdict != replay::Verdict::Matches) {
            state.SkipWithError(result.message.c_str());
            return;
        }
    }
    state.counters["game_s"] = seconds;
    state.counters["tape_bytes"] = static_cast<double>(bytes.size());
    state.counters["readings"] = readings;
    state.counters["bytes_per_min"] = static_cast<double>(bytes.size()) * 60 / seconds;
    // Game seconds checked per second of checking: the speed over real time.
    state.counters["x_real_time"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Speed 1 (six Enters from 5 wrap round to 1), a move a second: a five-minute game.
void BM_CheckFiveMinuteGame(benchmark::State& state) {
    checkRecordedGame(state, scriptedGame(6, 1.0, 302, 7));
}
BENCHMARK(BM_CheckFiveMinuteGame)->Unit(benchmark::kMillisecond);

// Speed 5, brisk moves: a shorter, busier game, ended by the pile.
void BM_CheckBusyGame(benchmark::State& state) { checkRecordedGame(state, scriptedGame(0, 0.4, 302, 11)); }
BENCHMARK(BM_CheckBusyGame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brixfall
