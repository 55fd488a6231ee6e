// The command line, the end of the program and the end request.
#include "program.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <utility>

#include "backend.h"
#include "cp437.h"
#include "device_state.h"
#include "screen.h"
#include "text.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#endif

namespace brixfall::console {

namespace {

std::vector<std::string> givenArguments;

detail::EndState& end() { return detail::devices().end; }

std::atomic<void (*)()> signalWake{nullptr};
// The handler can interrupt the program at any point, so it may touch only lock-free atomics; a
// lock could be held by the very code it interrupted.
static_assert(std::atomic<void (*)()>::is_always_lock_free);

extern "C" void onEndSignal(int) {
    // The request is set before the wake, so that a woken wait finds it there.
    requestEnd();
    if (void (*wake)() = signalWake.load()) wake();
}

}  // namespace

void setArguments(std::vector<std::string> arguments) { givenArguments = std::move(arguments); }

std::string readCommandLine() {
    std::string line;
    for (std::size_t i = 0; i < givenArguments.size(); ++i) {
        if (i > 0) line += ' ';
        line += givenArguments[i];
    }
    // The length 2 keeps the NUL among the characters that end the line. When neither occurs, find
    // gives npos and min leaves the line whole. Arguments "a" and "b\rc" come out as "A B".
    line.resize(std::min(line.size(), line.find_first_of(std::string_view("\r\0", 2))));
    std::size_t first = line.find_first_not_of(' ');
    line.erase(0, first == std::string::npos ? line.size() : first);
    return upperCase(line);
}

void endProgram() { throw ProgramEnd{0}; }

void endProgramWithStatus(int status) { throw ProgramEnd{status}; }

void onEndRequest(std::function<void()> handler) { end().handler = std::move(handler); }

#ifdef _WIN32
std::vector<std::string> commandLineArguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        // The length counts the closing NUL and is 0 on failure; at least one character is kept so
        // that dropping the last cannot underflow and a failed conversion gives an empty text.
        std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), length, nullptr, nullptr);
        text.resize(text.size() - 1);
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
}

void installEndSignals(void (*alsoOnSignal)()) {
    if (alsoOnSignal != nullptr) signalWake.store(alsoOnSignal);
    for (int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, onEndSignal);
}
#else
std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void installEndSignals(void (*alsoOnSignal)()) {
    if (alsoOnSignal != nullptr) signalWake.store(alsoOnSignal);
    // SA_RESTART is not among the flags, so a blocking system call the signal interrupts can
    // return early; the handler stays installed.
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}
#endif

void checkEndRequest() {
    if (!detail::endRequested.load()) return;
    detail::EndState& state = end();
    // The handler saves through console calls that come back here: let them run.
    if (state.handlerRunning) return;
    if (state.handler && !state.handlerDone) {
        state.handlerRunning = true;
        // Marked done before it runs, so a handler that throws is not run again by a later check.
        state.handlerDone = true;
        try {
            state.handler();
        } catch (...) {
            // Otherwise every later check would return early above and the program would not end.
            state.handlerRunning = false;
            throw;
        }
        state.handlerRunning = false;
    }
    throw ProgramEnd{0};
}

void shutdown(int status) {
    if (end().shutDown) return;
    // Set before finish, so a call made from within it or after it does nothing.
    end().shutDown = true;
    backend().finish(status);
    const ScreenMemory& memory = screenMemory();
    if (!memory.opened || memory.mode != Mode::TextMode) return;
    // The window is gone; what a DOS screen would still show goes to the terminal.
    for (const auto& line : textTranscript()) {
        std::string text = cp437ToUtf8(line) + '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
}

}  // namespace brixfall::console
