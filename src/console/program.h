// The command line and the end of the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace brixfall::console {

// Thrown by endProgram and caught by the program's entry, so that the stack
// unwinds and open files close.
struct ProgramEnd {
    int status = 0;
};

void setArguments(std::vector<std::string> arguments);  // after the program's name
// main's arguments after the program's name, as UTF-8: on Windows read from
// the wide command line, which holds what the ANSI code page cannot.
std::vector<std::string> commandLineArguments(int argc, char** argv);
std::string readCommandLine();

[[noreturn]] void endProgram();
[[noreturn]] void endProgramWithStatus(int status);

// The handler runs once when the player asks the program to end (window
// closed, SIGINT, SIGTERM, SIGHUP), inside whichever console call the program
// is in; the program then ends.
void onEndRequest(std::function<void()> handler);

// SIGINT, SIGTERM and SIGHUP become an end request (the backends call this;
// on Windows Ctrl+C and Ctrl+Break, whose handler runs on a thread of its own).
// `alsoOnSignal`, when given, runs in the handler after the request, so that a
// backend can wake a wait the signal would not interrupt; it must be
// async-signal-safe. A later call without one keeps it.
void installEndSignals(void (*alsoOnSignal)() = nullptr);

// The end request is noticed here; every call the program can spin on
// calls it.
void checkEndRequest();

// Last step of a run: the backend finishes, the text of a closed window is
// echoed on the terminal.
void shutdown(int status);

}  // namespace brixfall::console
