/*
 * Checks how a console program reads its command line and how it comes to an end. Ending is a
 * thrown ProgramEnd that carries a status. A request to end, made by requestEnd or by a raised
 * signal, waits until the program next makes a console call such as pollKey or clockSeconds, which
 * runs the registered handler and then throws. Arguments, request, handler and screen outlive a
 * single test, so the fixture puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/headless/headless.h"
#include "console/keyboard.h"
#include "console/program.h"
#include "console/reset.h"
#include "console/screen.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

struct Program : ::testing::Test {
    void SetUp() override { testing::freshConsole(); }
    void TearDown() override {
        setArguments({});
        resetScreen();
        resetDevices();
    }
};

TEST_F(Program, CommandLineIsJoinedTrimmedInFrontAndUpperCased) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    // The arguments are joined with one blank before the blanks in front go: {"", "x"} becomes "
    // x" and then "X". A carriage return or a zero byte ends the line, blanks at the end stay, and
    // bytes such as \x84 are not upper-cased.
    const Case cases[] = {
        {{}, ""},
        {{"  /addhof a:\\x.hof  "}, "/ADDHOF A:\\X.HOF  "},
        {{"/addhof", "a:\\x.hof"}, "/ADDHOF A:\\X.HOF"},
        {{"", "x"}, "X"},
        {{"   "}, ""},
        {{"abc\rdef"}, "ABC"},
        {{std::string("ab\0cd", 5)}, "AB"},
        {{"  \r  x"}, ""},
        {{"\t/addhof"}, "\t/ADDHOF"},  // only blanks go, not tabs
        {{"\x84q\x94"}, "\x84Q\x94"},
    };
    for (const auto& c : cases) {
        setArguments(c.arguments);
        EXPECT_EQ(readCommandLine(), c.line) << ::testing::PrintToString(c.arguments);
    }
}

TEST_F(Program, EndProgramThrowsItsStatus) {
    try {
        endProgram();
        ADD_FAILURE() << "endProgram returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
    try {
        endProgramWithStatus(3);
        ADD_FAILURE() << "endProgramWithStatus returned";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 3);
    }
}

TEST_F(Program, NoRequestNoEnd) { EXPECT_NO_THROW(checkEndRequest()); }

TEST_F(Program, EndRequestWithoutHandlerEnds) {
    requestEnd();
    EXPECT_THROW(pollKey(), ProgramEnd);
}

TEST_F(Program, HandlerRunsOnceAndItsOwnConsoleCallsGoThrough) {
    int handled = 0;
    double seenClock = -1;
    onEndRequest([&] {
        ++handled;
        seenClock = clockSeconds();  // would throw again without the re-entry guard
        pollKey();
    });
    requestEnd();
    try {
        checkEndRequest();
        FAIL() << "no end";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(handled, 1);
    EXPECT_GE(seenClock, 0);
    EXPECT_THROW(checkEndRequest(), ProgramEnd);  // still ending, handler not run again
    EXPECT_EQ(handled, 1);
}

TEST_F(Program, HandlerThatEndsTheProgramKeepsItsStatus) {
    // The exception thrown inside the handler leaves checkEndRequest in place of the usual
    // ProgramEnd with status 0.
    onEndRequest([] { endProgramWithStatus(5); });
    requestEnd();
    try {
        checkEndRequest();
        ADD_FAILURE() << "no end";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 5);
    }
}

TEST_F(Program, ResetForgetsTheRequestAndTheHandler) {
    int handled = 0;
    onEndRequest([&] { ++handled; });
    requestEnd();
    resetDevices();
    EXPECT_NO_THROW(checkEndRequest());
    requestEnd();
    EXPECT_THROW(checkEndRequest(), ProgramEnd);
    EXPECT_EQ(handled, 0);
}

TEST_F(Program, TerminationSignalsBecomeAnEndRequest) {
    installEndSignals();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // The previous signal left the console ending and its handler used up, so each round needs
        // a fresh one. The signals stay hooked across these resets, since they are installed once
        // before the loop.
        testing::freshConsole();
        int handled = 0;
        onEndRequest([&] { ++handled; });
        std::raise(signal);
        EXPECT_THROW(clockSeconds(), ProgramEnd) << signal;
        EXPECT_EQ(handled, 1) << signal;
    }
}

TEST_F(Program, ShutdownEchoesTheTextScreenOnce) {
    setMode(Mode::TextMode);
    printLine("Thanks for playing");
    ::testing::internal::CaptureStdout();
    shutdown(0);
    shutdown(0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Thanks for playing\n"), std::string::npos) << out;
    // The first and the last occurrence coincide when the text is there exactly once, so the
    // second shutdown added nothing.
    EXPECT_EQ(out.find("Thanks for playing"), out.rfind("Thanks for playing"));
}

TEST_F(Program, ShutdownInAGraphicsModeEchoesNothing) {
    setMode(Mode::TextMode);
    printLine("hidden");
    setMode(Mode::ColourGraphics);
    ::testing::internal::CaptureStdout();
    shutdown(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace brixfall::console
