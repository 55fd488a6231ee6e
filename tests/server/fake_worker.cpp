// A checker worker for the pool's tests: the fake check, plus tapes that loop
// forever or abort, to show the pool's CPU cap and respawn.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_checker.h"
#include "server/checker_pool.h"

namespace {

brixfall::server::CheckReport check(std::string_view tape) {
    if (tape == "spin") {
        for (volatile bool forever = true; forever;) {}
    }
    if (tape == "crash") {
        std::abort();
    }
    return brixfall::server::testing::fakeCheck(tape);
}

}  // namespace

int main(int argc, char** argv) {
    const double cpuSeconds = argc > 1 ? std::strtod(argv[1], nullptr) : 1.0;
    return brixfall::server::runCheckWorker(0, 1, cpuSeconds, check);
}
