// The measuring helper of tools/measure/measure.sh. Each command does one
// step of a measurement of a program running in an X window:
//
//   window TITLE [--timeout-ms N]   waits for a window whose title starts with TITLE, prints its id
//   keys --window ID [--gap-ms N] KEY...          presses the keys in turn (X key names: Return, Left, space)
//   play --window ID --every-ms N --seconds S KEY...  presses the keys over and over, one every N ms
//   latency --window ID [--presses N] [--gap-ms MIN-MAX] [--quiet-ms N] [--timeout-ms N]
//           [--whole-height] [--seed N] KEY...
//                      key to changed pixels: one line a press, milliseconds or "miss"
//   shot --window ID FILE.png                     a picture of the window
//   sample --seconds S PID    CPU (% of one core) and wake-ups a second of PID over S seconds
//   stats [--scale F]         count, misses, min, median, 95th percentile and max of the numbers on
//                             standard input (one a line, "miss" counted apart), each times F
//   pad                       a virtual gamepad until standard input closes; prints "ready"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "latency.h"
#include "process_usage.h"
#include "statistics.h"
#include "virtual_pad.h"
#include "x_screen.h"

namespace {

using namespace brixfall::measure;
using Clock = std::chrono::steady_clock;

struct Arguments {
    std::map<std::string, std::string, std::less<>> options;  // --name value, or "" for a flag
    std::vector<std::string> words;
};

bool isFlag(std::string_view name) { return name == "--whole-height"; }

Arguments parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 2; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with("--") && isFlag(word)) {
            arguments.options[std::string(word)] = "";
        } else if (word.starts_with("--") && i + 1 < argc) {
            arguments.options[std::string(word)] = argv[++i];
        } else {
            arguments.words.emplace_back(word);
        }
    }
    return arguments;
}

long number(const Arguments& arguments, std::string_view name, long fallback) {
    const auto found = arguments.options.find(name);
    if (found == arguments.options.end()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(found->second.c_str(), &end, 0);
    if (end == found->second.c_str() || *end != '\0' || value < 0) {
        std::cerr << "brixfall-measure: " << name << " wants a number, not \"" << found->second << "\"\n";
        std::exit(2);
    }
    return value;
}

int fail(std::string_view message) {
    std::cerr << "brixfall-measure: " << message << '\n';
    return 1;
}

std::unique_ptr<XConnection> connect() {
    auto x = XConnection::open();
    if (!x) std::cerr << "brixfall-measure: no X display with XShm and XTest (is DISPLAY set?)\n";
    return x;
}

void sleepMs(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int findWindow(const Arguments& arguments) {
    if (arguments.words.size() != 1) return fail("window wants one title");
    auto x = connect();
    if (!x) return 1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(number(arguments, "--timeout-ms", 10000));
    while (Clock::now() < deadline) {
        if (const auto window = x->findWindow(arguments.words[0])) {
            std::cout << *window << '\n';
            return 0;
        }
        sleepMs(50);
    }
    return fail("no window titled \"" + arguments.words[0] + "...\" appeared");
}

Window windowOf(const Arguments& arguments) { return static_cast<Window>(number(arguments, "--window", 0)); }

int pressKeys(const Arguments& arguments) {
    auto x = connect();
    if (!x) return 1;
    x->focus(windowOf(arguments));
    const long gapMs = number(arguments, "--gap-ms", 300);
    for (const auto& key : arguments.words) {
        if (!x->tap(key)) return fail("no key named \"" + key + "\"");
        sleepMs(gapMs);
    }
    return 0;
}

int playAlong(const Arguments& arguments) {
    if (arguments.words.empty()) return fail("play wants keys");
    auto x = connect();
    if (!x) return 1;
    x->focus(windowOf(arguments));
    const auto every = std::chrono::milliseconds(number(arguments, "--every-ms", 150));
    const auto end = Clock::now() + std::chrono::seconds(number(arguments, "--seconds", 10));
    auto next = Clock::now();
    for (std::size_t i = 0; Clock::now() < end; ++i) {
        if (!x->tap(arguments.words[i % arguments.words.size()])) return fail("no such key");
        next += every;
        std::this_thread::sleep_until(next);
    }
    return 0;
}

bool parseRange(const std::string& text, int& low, int& high) {
    return std::sscanf(text.c_str(), "%d-%d", &low, &high) == 2 && low >= 0 && high >= low;
}

int latency(const Arguments& arguments) {
    LatencyOptions options;
    options.keys = arguments.words;
    options.presses = static_cast<int>(number(arguments, "--presses", options.presses));
    options.quietMs = static_cast<int>(number(arguments, "--quiet-ms", options.quietMs));
    options.timeoutMs = static_cast<int>(number(arguments, "--timeout-ms", options.timeoutMs));
    options.seed = static_cast<unsigned>(number(arguments, "--seed", options.seed));
    options.wholeHeight = arguments.options.contains("--whole-height");
    if (const auto gap = arguments.options.find("--gap-ms"); gap != arguments.options.end()) {
        if (!parseRange(gap->second, options.gapMinMs, options.gapMaxMs))
            return fail("--gap-ms wants MIN-MAX");
    }
    auto x = connect();
    if (!x) return 1;
    std::string error;
    const auto run = measureLatency(*x, windowOf(arguments), options, error);
    if (!run) return fail(error);
    std::fprintf(stderr, "latency: watched %dx%d at %d,%d, one read %.3f ms\n", run->watched.width,
                 run->watched.height, run->watched.x, run->watched.y, run->readMs);
    for (const auto& ms : run->pressMs) {
        if (ms) {
            std::printf("%.3f\n", *ms);
        } else {
            std::printf("miss\n");
        }
    }
    return 0;
}

int screenshot(const Arguments& arguments) {
    if (arguments.words.size() != 1) return fail("shot wants one file name");
    auto x = connect();
    if (!x) return 1;
    const auto area = x->areaOf(windowOf(arguments));
    auto grab = area ? ScreenGrab::create(*x, *area) : nullptr;
    if (!grab || !grab->read()) return fail("cannot read the window");
    if (!writePng(arguments.words[0].c_str(), grab->pixels(), grab->stride(), area->width, area->height)) {
        return fail("cannot write " + arguments.words[0]);
    }
    return 0;
}

int sample(const Arguments& arguments) {
    if (arguments.words.size() != 1) return fail("sample wants one process id");
    const int pid = std::atoi(arguments.words[0].c_str());
    const auto length = std::chrono::seconds(number(arguments, "--seconds", 15));
    // Threads that end within the window still count up to their last sample.
    constexpr auto every = std::chrono::milliseconds(250);
    UsageWindow usage;
    const auto start = Clock::now();
    usage.add(readThreads(pid));
    auto now = start;
    while (now - start < length) {
        std::this_thread::sleep_until(std::min(now + every, start + length));
        const auto threads = readThreads(pid);
        if (threads.empty()) return fail("the process ended");
        usage.add(threads);
        now = Clock::now();
    }
    const double seconds = std::chrono::duration<double>(now - start).count();
    const auto total = usage.total();
    std::printf("%.4f %.2f\n", 100.0 * static_cast<double>(total.cpuNs) / 1e9 / seconds,
                static_cast<double>(total.voluntarySwitches) / seconds);
    return 0;
}

int statistics(const Arguments& arguments) {
    const double scale =
        arguments.options.contains("--scale") ? std::atof(arguments.options.at("--scale").c_str()) : 1;
    std::vector<double> values;
    int misses = 0;
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "miss") {
            ++misses;
        } else if (!line.empty()) {
            values.push_back(std::atof(line.c_str()) * scale);
        }
    }
    const auto spread = spreadOf(values);
    if (!spread) return fail("no numbers");
    std::printf("%zu %d %g %g %g %g\n", values.size(), misses, spread->min, spread->median,
                *percentile(values, 95.0), spread->max);
    return 0;
}

// The pad goes when standard input closes, or with the process (the kernel
// removes it when the device file closes).
int virtualPad() {
    std::string error;
    const auto pad = VirtualPad::create(error);
    if (!pad) return fail(error);
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {}
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail("usage: brixfall-measure window|keys|play|latency|shot|sample|stats|pad ...");
    const std::string_view command = argv[1];
    const auto arguments = parse(argc, argv);
    if (command == "window") return findWindow(arguments);
    if (command == "keys") return pressKeys(arguments);
    if (command == "play") return playAlong(arguments);
    if (command == "latency") return latency(arguments);
    if (command == "shot") return screenshot(arguments);
    if (command == "sample") return sample(arguments);
    if (command == "stats") return statistics(arguments);
    if (command == "pad") return virtualPad();
    return fail("no command \"" + std::string(command) + "\"");
}
