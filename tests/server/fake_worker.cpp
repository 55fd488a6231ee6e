// A checker worker for the tests, in two kinds.
//   server_fake_worker SECONDS: the fake check of fake_checker.h, plus tapes
//     "spin" (loops forever), "crash" (aborts), "term" / "kill" (the worker
//     ends itself by that signal), "wait" (sleeps 1 s, then matches as "Wait").
//   server_fake_worker --check-worker --check-cpu-seconds SECONDS: what the
//     server starts with --check-program: real tapes, checked for real, unless
//     the tape's name is SLOW (loops until its CPU time is over), HOLD (holds
//     the worker 1 s, then refuses the tape as too long), TERM or KILL. With
//     BRIXFALL_FAKE_WORKER_LOG set, the name of each tape is added to that
//     file as its check begins: the order the server gave the tapes out.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

#include "console/tape.h"
#include "fake_checker.h"
#include "server/checker_pool.h"

namespace {

using brixfall::server::CheckReport;

[[noreturn]] void spin() {
    for (volatile bool forever = true; forever;) {}
    std::abort();
}

CheckReport fake(std::string_view tape) {
    if (tape == "spin") {
        spin();
    }
    if (tape == "crash") {
        std::abort();
    }
    if (tape == "term" || tape == "kill") {
        std::raise(tape == "term" ? SIGTERM : SIGKILL);
    }
    if (tape == "wait") {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return brixfall::server::testing::fakeCheck("game Wait|0|1|1");
    }
    return brixfall::server::testing::fakeCheck(tape);
}

void noteCheckBegun(const std::string& name) {
    if (const char* log = std::getenv("BRIXFALL_FAKE_WORKER_LOG")) {
        std::ofstream(log, std::ios::app) << name + "\n" << std::flush;
    }
}

CheckReport real(std::string_view tape) {
    const auto decoded = brixfall::console::decodeTape(tape);
    if (const auto* read = std::get_if<brixfall::console::Tape>(&decoded)) {
        const std::string& name = read->outcome.name;
        noteCheckBegun(name);
        if (name == "SLOW") {
            spin();
        }
        if (name == "HOLD") {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            CheckReport report;
            report.verdict = brixfall::server::CheckVerdict::TooLong;
            report.message = "held";
            return report;
        }
        if (name == "TERM" || name == "KILL") {
            std::raise(name == "TERM" ? SIGTERM : SIGKILL);
        }
    }
    return brixfall::server::checkTapeHere(tape);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::strcmp(argv[1], "--check-worker") == 0) {
        return brixfall::server::runCheckWorker(0, 1, std::strtod(argv[3], nullptr), real);
    }
    const double cpuSeconds = argc > 1 ? std::strtod(argv[1], nullptr) : 1.0;
    return brixfall::server::runCheckWorker(0, 1, cpuSeconds, fake);
}
