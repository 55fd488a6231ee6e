// brixfall-soak HOURS [SEED]: the soak for that many simulated hours.
#include <charconv>
#include <cstdio>
#include <string_view>

#include "soak/soak.h"

int main(int argc, char** argv) {
    double hours = 0;
    unsigned seed = 1;
    // The number has to use up the whole argument, so "2h" or an empty string is refused instead
    // of being read as far as it goes.
    const auto parsed = [](std::string_view text, auto& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    };
    // The count is tested before any argument is read. Writing !(hours > 0) also turns away "nan",
    // which parses but compares false with everything.
    if (argc < 2 || argc > 3 || !parsed(argv[1], hours) || !(hours > 0) ||
        (argc == 3 && !parsed(argv[2], seed))) {
        std::fprintf(stderr, "usage: brixfall-soak HOURS [SEED]\n");
        return 2;
    }
    brixfall::soak::SoakOptions options;
    options.simulatedSeconds = hours * 3600;
    options.lifeSeconds = 30 * 60;
    options.seed = seed;
    options.deliveredFolder = BRIXFALL_GAME_DIR;
    const brixfall::soak::SoakReport report = brixfall::soak::runSoak(options);
    std::printf("%s\n", brixfall::soak::describe(report).c_str());
    // Status 1 means the soak found problems, 2 above a bad command line.
    return report.problems.empty() ? 0 : 1;
}
