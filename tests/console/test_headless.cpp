/*
 * Runs the console without a screen: scripts of timed events are parsed, fed to a simulated
 * keyboard, joystick and clock, and finally driven through the command-line runner. Simulated time
 * moves on as the program polls, so loops that would spin for real seconds finish at once and the
 * times in the results are exact to one polling step. The backend and the screen are shared by the
 * whole process, which is why the fixtures reset them around the tests. A run ends when the
 * program returns or when ProgramEnd is thrown out of a console call, on a close event or at the
 * time limit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/headless/headless.h"
#include "console/headless/runner.h"
#include "console/headless/script.h"
#include "console/joystick.h"
#include "console/keyboard.h"
#include "console/program.h"
#include "console/reset.h"
#include "console/screen.h"
#include "console/speaker.h"
#include "console/tape.h"
#include "support/game_folder.h"

namespace brixfall::console {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Kind = ScriptEvent::Kind;

// A script that does not parse is reported here and gives an empty list, so the calling test goes
// on without touching an empty optional.
std::vector<ScriptEvent> parsed(std::string_view script) {
    std::string error;
    auto events = parseScript(script, error);
    EXPECT_TRUE(events) << script << ": " << error;
    return events.value_or(std::vector<ScriptEvent>{});
}

// Anything other than one key event gives a text that matches no expected key, so the comparison
// fails with a readable message and no element is read from an empty list.
std::string keyOf(std::string_view line) {
    auto events = parsed(line);
    return events.size() == 1 && events[0].kind == Kind::Key ? events[0].key : "<no single key>";
}

TEST(Script, KeyNamesGiveTheirKeyTexts) {
    struct Case {
        const char* line;
        std::string key;
    };
    // Keys without a character are two characters long, a NUL and then a code. They are built from
    // single characters because a literal such as "\0G" would end at its NUL. For the same reason
    // "code 0" expects a string of length one, which differs from the empty string that means no
    // key. After "char" the next character is taken as it is, even a # or a second space, and é
    // arrives as its code page 437 byte, \x82.
    const Case cases[] = {
        {"1 Enter", "\r"},
        {"1 Esc", "\x1b"},
        {"1 Space", " "},
        {"1 Backspace", "\b"},
        {"1 Tab", "\t"},
        {"1 Up", keyUp},
        {"1 Down", keyDown},
        {"1 Left", keyLeft},
        {"1 Right", keyRight},
        {"1 Home", {'\0', 'G'}},
        {"1 End", {'\0', 'O'}},
        {"1 PgUp", {'\0', 'I'}},
        {"1 PgDn", {'\0', 'Q'}},
        {"1 Ins", {'\0', 'R'}},
        {"1 Del", {'\0', 'S'}},
        {"1 F1", {'\0', ';'}},
        {"1 F10", {'\0', 'D'}},
        {"1 F11", {'\0', static_cast<char>(133)}},
        {"1 F12", {'\0', static_cast<char>(134)}},
        {"1 esc", "\x1b"},
        {"1 Enter   # start the game", "\r"},
        {"1 char a", "a"},
        {"1 char #", "#"},
        {"1 char  ", " "},
        {"1 char é", "\x82"},
        {"1 char ♥", "\x03"},
        {"1 code 65", "A"},
        {"1 code 0", std::string(1, '\0')},
        {"1 code 255", "\xff"},
        {"\t1\tEsc\r", "\x1b"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyOf(c.line), c.key) << c.line;
}

TEST(Script, KeysAreHeldDownAndLetGo) {
    using Hold = ScriptEvent::Hold;
    struct Case {
        const char* line;
        std::string key;
        Hold hold;
    };
    // The word after the key is optional and its case does not matter; without it the event is a
    // tap. It works after a named key as well as after "char" with its one character.
    const Case cases[] = {
        {"1 Left down", keyLeft, Hold::Down}, {"1 left UP", keyLeft, Hold::Up},
        {"1 Left", keyLeft, Hold::Tap},       {"1 char a down", "a", Hold::Down},
        {"1 char a up", "a", Hold::Up},       {"1 char é up", "\x82", Hold::Up},
    };
    for (const Case& c : cases) {
        const auto events = parsed(c.line);
        ASSERT_EQ(events.size(), 1u) << c.line;
        EXPECT_EQ(events[0].key, c.key) << c.line;
        EXPECT_EQ(events[0].hold, c.hold) << c.line;
    }
}

TEST(Script, TimesAreAbsoluteOrAfterThePreviousEvent) {
    // The times work out as 0.5, 0.5 + 1 = 1.5, 1.5 + 0.25 = 1.75, then 10 as given and 10 + 0 =
    // 10. The comment and the blank line make no events and do not disturb the sum. These values
    // are exact in binary, so they can be compared with EXPECT_EQ.
    auto events = parsed("# a comment line\n\n0.5 Enter\n+1 Esc\n+0.25 button\n10 close\n+0 stick 0 200\n");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].time, 0.5);
    EXPECT_EQ(events[1].time, 1.5);
    EXPECT_EQ(events[2].time, 1.75);
    EXPECT_EQ(events[2].kind, Kind::Button);
    EXPECT_EQ(events[3].kind, Kind::Close);
    EXPECT_EQ(events[4].time, 10);
    EXPECT_EQ(events[4].kind, Kind::Stick);
    EXPECT_EQ(events[4].x, 0);
    EXPECT_EQ(events[4].y, 200);
}

TEST(Script, LinesOutOfOrderAreSortedKeepingTheirOrderAtOneTime) {
    // The events at second 1 are a and b, those at second 3 are c and d, each pair in the order of
    // its lines. A sort that is not stable could swap the letters within a pair.
    auto events = parsed("3 char c\n1 char a\n3 char d\n1 char b\n");
    std::string keys;
    for (const auto& e : events) keys += e.key;
    EXPECT_EQ(keys, "abcd");
}

TEST(Script, TextTypesEveryCharacterAtItsTime) {
    // The text runs to the end of the line, so a # in it is typed and starts no comment. Each
    // character becomes an event of its own, all with time 2.
    auto events = parsed("2 text Hi there! # not a comment\n");
    std::string keys;
    for (const auto& e : events) {
        EXPECT_EQ(e.time, 2);
        keys += e.key;
    }
    EXPECT_EQ(keys, "Hi there! # not a comment");
}

TEST(Script, BadLinesNameTheirLine) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"1 Enter\n\n# fine\n7 jump\n", "line 4: unknown event 'jump'"},
        {"x Enter", "line 1: bad time 'x'"},
        {"-1 Enter", "line 1: bad time '-1'"},
        {"+ Enter", "line 1: bad time '+'"},
        {"1e3 Enter", "line 1: bad time '1e3'"},
        {"1", "line 1: missing event"},
        {"1 # only a comment", "line 1: missing event"},
        {"1 Enter now", "line 1: unexpected 'now'"},
        {"1 char ab", "line 1: char needs exactly one character"},
        {"1 char", "line 1: char needs exactly one character"},
        {"1 code 256", "line 1: code needs a number"},
        {"1 code -1", "line 1: code needs a number"},
        {"1 code A", "line 1: code needs a number"},
        {"1 text", "line 1: text needs"},
        {"1 stick 100", "line 1: stick needs X and Y"},
        {"1 stick 201 100", "line 1: stick needs X and Y"},
        {"1 stick 100 100 100", "line 1: stick needs X and Y"},
        {"1 button twice", "line 1: unexpected 'twice'"},
        {"1 Left sideways", "line 1: unexpected 'sideways' after Left (down, up or nothing)"},
        {"1 char a sideways", "line 1: char needs exactly one character"},
        {"1 F13", "line 1: unknown event 'F13'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseScript(c.script, error)) << c.script;
        EXPECT_THAT(error, HasSubstr(c.error)) << c.script;
    }
}

// A NUL is an error with its line number, never the silent end of a line;
// a line is as long as the limit at most.
TEST(Script, NulBytesAndOverlongLinesAreErrorsOfTheirLine) {
    using namespace std::string_literals;
    // "1 text " takes 7 characters, so this line is exactly as long as allowed; the same line with
    // one more letter is the failing case below.
    const std::string longest = "1 text " + std::string(longestScriptLine - 7, 'a');
    struct Case {
        std::string script;
        const char* error;  // nullptr: accepted
    };
    // The s suffix builds the strings with their full length, so the NULs inside them survive. One
    // NUL stands in a comment and is an error all the same.
    const Case cases[] = {
        {"1 Enter\n2 text ab\0cd\n"s, "line 2: a NUL byte"},
        {"\0"s, "line 1: a NUL byte"},
        {"1 Enter # \0\n"s, "line 1: a NUL byte"},
        {"1 Enter\n" + longest + "\n", nullptr},
        {"1 Enter\n" + longest + "a\n", "line 2: longer than 65536 bytes"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto events = parseScript(c.script, error);
        EXPECT_EQ(events.has_value(), c.error == nullptr) << error;
        if (c.error) {
            EXPECT_THAT(error, HasSubstr(c.error));
        }
    }
    std::string error;
    // One event for Enter and one for each letter of the text: with a limit of 65536 bytes that is
    // 1 + 65529 = 65530.
    EXPECT_EQ(parseScript("1 Enter\n" + longest + "\n", error)->size(), 1 + longestScriptLine - 7);
}

// Resetting before the test clears what an earlier one may have left, and resetting afterwards
// keeps this script and its clock away from the next.
struct Headless : ::testing::Test {
    void SetUp() override {
        resetScreen();
        resetDevices();
    }
    void TearDown() override {
        resetScreen();
        resetDevices();
    }

    // Only installs the backend with its script; the test body then plays the part of the program.
    // The limit keeps a loop that waits for a key that does not come from hanging: it ends with
    // ProgramEnd after 600 simulated seconds.
    void run(std::string_view script, double until = 600) {
        HeadlessConfig config;
        config.events = parsed(script);
        config.until = until;
        useHeadlessBackend(config);
    }
};

// An empty string means that no key is ready. Polling itself moves the simulated time on, so the
// loop reaches the next scripted key, or leaves by ProgramEnd.
std::string nextKey() {
    for (;;)
        if (std::string key = pollKey(); !key.empty()) return key;
}

TEST_F(Headless, KeysArriveAtTheirTimes) {
    run("1 char a\n2.5 Down\n");
    EXPECT_EQ(nextKey(), "a");
    // A key is noticed by the first poll at or after its time, so the reading may be late by up to
    // one step.
    EXPECT_NEAR(headlessNow(), 1.0, headlessStep);
    EXPECT_EQ(nextKey(), keyDown);
    EXPECT_NEAR(headlessNow(), 2.5, headlessStep);
}

TEST_F(Headless, KeysTypedWhileNobodyPollsWaitInOrder) {
    run("0.1 char a\n0.2 char b\n0.3 Esc\n");
    // The clock starts at 12:00:00, so this spins for one simulated second, past all three keys.
    // Reading the clock has to move the time on, or the loop would not end.
    while (clockSeconds() < 12 * 3600 + 1) {}
    EXPECT_EQ(pollKey(), "a");
    EXPECT_EQ(pollKey(), "b");
    EXPECT_EQ(pollKey(), "\x1b");
    EXPECT_EQ(pollKey(), "");
}

TEST_F(Headless, ALongTextArrivesWholeThroughTheShortQueue) {
    run("1 text ABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
    waitForKey();
    std::string typed;
    // An empty answer before the 26th letter only means that the queue has not been refilled yet,
    // so the loop goes on. After 26 letters it needs one empty answer to stop, which would also
    // catch a letter too many. If letters were lost, the time limit would end it.
    for (std::string key = pollKey(); !key.empty() || typed.size() < 26; key = pollKey()) typed += key;
    EXPECT_EQ(typed, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TEST_F(Headless, StickAndButtonFollowTheScript) {
    run("1 stick 0 200\n1 button\n");
    // Before the first event the stick rests at its centre and the button is up.
    EXPECT_EQ(readStickX(), stickCentre);
    EXPECT_FALSE(buttonPressed());
    while (headlessNow() < 1) readStickY();
    // Both events have the same time, so they are in effect together. The press is reported once:
    // the first query uses it up and the second one finds nothing.
    EXPECT_EQ(readStickX(), 0);
    EXPECT_EQ(readStickY(), 200);
    EXPECT_TRUE(buttonPressed());
    EXPECT_FALSE(buttonPressed());
}

TEST_F(Headless, TimeRunningOutEndsEveryCallThatSpins) {
    run("", 2);
    // The plus turns both lambdas into plain function pointers of one type, which the list needs
    // to have a single element type. The second spinner starts with the time already used up, and
    // has to end as well without moving the clock further.
    for (auto spinner : {+[] { return pollKey().size(); }, +[] { return std::size_t(readStickX()); }}) {
        try {
            for (;;) spinner();
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.status, timeoutStatus);
        }
        EXPECT_NEAR(headlessNow(), 2, headlessStep);
    }
}

TEST_F(Headless, CloseRequestsTheEnd) {
    run("0.5 close\n");
    // The close event leaves nextKey as an exception from within the poll, since there is no key
    // that could be returned for it.
    EXPECT_THROW(nextKey(), ProgramEnd);
    EXPECT_NEAR(headlessNow(), 0.5, headlessStep);
}

// The runner with a small program that prints, waits for keys and beeps.
struct Runner : ::testing::Test {
    brixfall::testing::TemporaryDirectory folder;
    brixfall::testing::WorkingDirectory inFolder{folder.path};
    // Filled by the program while it runs, for the test to look at after the runner has returned.
    std::vector<std::string> seenArguments;
    std::string seenCommandLine;
    std::vector<double> keyTimes;

    void TearDown() override {
        resetScreen();
        resetDevices();
    }

    // The returned function holds a pointer to the fixture and must not outlive it.
    std::function<int(std::vector<std::string>)> program() {
        return [this](std::vector<std::string> arguments) {
            seenArguments = arguments;
            seenCommandLine = readCommandLine();
            // The normal end, a close event and the time limit all arrive here as ProgramEnd, so
            // shutdown is called on each of these ways out and the status becomes the return
            // value.
            try {
                setMode(Mode::TextMode);
                setTextColour(15, 1);
                printText("Hello");
                setTextColour(7, 0);
                for (;;) {
                    waitForKey();
                    std::string key = pollKey();
                    keyTimes.push_back(headlessNow());
                    // Esc is noted in keyTimes but makes no tone; each other key is answered with
                    // a beep of one clock tick.
                    if (key == "\x1b") break;
                    tone(1760, 1);
                }
                printLine();
                printLine("Goodbye");
                endProgram();
            } catch (const ProgramEnd& end) {
                shutdown(end.status);
                return end.status;
            }
        };
    }

    int run(std::vector<std::string> args, std::string script = {}) {
        if (!script.empty()) {
            brixfall::testing::writeWholeFile("keys.txt", script);
            // The option goes to the front because arguments after "--" belong to the program and
            // would not be read by the runner. An empty script adds no option at all.
            args.insert(args.begin(), {"--keys", "keys.txt"});
        }
        return runHeadless(args, program());
    }
};

TEST_F(Runner, ScriptDrivesTheProgramAndTheEndIsRecorded) {
    ::testing::internal::CaptureStdout();
    int status =
        run({"--shot", "0.5=early", "--final", "last", "--sound", "sound.log", "--", "/addhof", "x.hof"},
            "1 char a\n+1 char b\n3 Esc\n");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    // The arguments reach the program unchanged, while the command line it can read holds the same
    // words in capitals, joined by a space.
    EXPECT_EQ(seenArguments, (std::vector<std::string>{"/addhof", "x.hof"}));
    EXPECT_EQ(seenCommandLine, "/ADDHOF X.HOF");
    ASSERT_EQ(keyTimes.size(), 3u);
    EXPECT_NEAR(keyTimes[0], 1, headlessStep);
    EXPECT_NEAR(keyTimes[1], 2, headlessStep);
    EXPECT_NEAR(keyTimes[2], 3, headlessStep);

    // Each key's tone starts one polling step after the key came.
    EXPECT_EQ(brixfall::testing::readWholeFile("sound.log"), "1.001 1760 0.055\n2.001 1760 0.055\n");
    // One prefix makes three files: the picture, the characters and the colours. The shot at 0.5
    // is due while the program still waits for its first key.
    for (const char* file : {"early.png", "early.txt", "early.attr", "last.png", "last.txt", "last.attr"})
        EXPECT_TRUE(fs::exists(file)) << file;
    auto early = brixfall::testing::screenLines(brixfall::testing::readWholeFile("early.txt"));
    ASSERT_EQ(early.size(), 25u);
    EXPECT_EQ(early[0], "Hello" + std::string(75, ' '));
    auto colours = brixfall::testing::screenLines(brixfall::testing::readWholeFile("early.attr"));
    ASSERT_EQ(colours.size(), 25u);
    // Each cell takes two digits, the text colour and then the background. Colours 15 and 1 give
    // f1 for the five letters of "Hello", and 70 follows for the untouched cell after them.
    EXPECT_EQ(colours[0].substr(0, 12), "f1f1f1f1f170");
    std::string plain;
    for (int i = 0; i < 80; ++i) plain += "70";
    EXPECT_EQ(colours[24], plain);
    EXPECT_THAT(brixfall::testing::readWholeFile("last.txt"), HasSubstr("Goodbye"));
    EXPECT_THAT(out, HasSubstr("Goodbye"));  // the farewell stays on the terminal
}

TEST_F(Runner, TraceHasEveryNewClockReadingEveryKeyTakenAndEveryTone) {
    brixfall::testing::writeWholeFile("keys.txt", "0.5 Enter\n0.5 char a\n0.5 char é\n");
    int status = runHeadless({"--trace", "trace.txt", "--keys", "keys.txt", "--shot", "0.2=shot"},
                             [](std::vector<std::string>) {
                                 setMode(Mode::TextMode);
                                 for (int i = 0; i < 3; ++i) clockSeconds();  // one tick: one line
                                 waitForKey();
                                 // Each poll costs a step, including the last one that finds
                                 // nothing. The three keys are therefore taken at 0.501, 0.502 and
                                 // 0.503, and the tone after the empty poll starts at 0.504.
                                 for (std::string key = pollKey(); !key.empty(); key = pollKey()) {}
                                 tone(440, 1);
                                 const double reading = clockSeconds();
                                 while (clockSeconds() == reading) {}
                                 return 3;
                             });
    EXPECT_EQ(status, 3);
    const auto lines = brixfall::testing::screenLines(brixfall::testing::readWholeFile("trace.txt"));
    // Stops here if the count is wrong, since the checks below index up to the tenth line.
    ASSERT_EQ(lines.size(), 10u) << brixfall::testing::readWholeFile("trace.txt");
    EXPECT_EQ(lines[0], "clock 786240");  // 12:00:00
    EXPECT_THAT(lines[1], ::testing::MatchesRegex("shot 0.200 text 720x400 [0-9a-f]{16}"));
    // Each pollKey lets a polling step pass first.
    EXPECT_EQ(lines[2], "key 0.501 Enter");
    EXPECT_EQ(lines[3], "key 0.502 char a");
    EXPECT_EQ(lines[4], "key 0.503 code 130");
    EXPECT_EQ(lines[5], "tone 0.504 440 0.055");
    // At 0.504 s, 0.504 × 18.2 = 9.17 ticks have passed, so the reading is 786240 + 9. The loop
    // then spins to tick 10, which falls at about 10 / 18.2 = 0.55 s, the time of the end line.
    EXPECT_EQ(lines[6], "clock 786249");
    EXPECT_EQ(lines[7], "clock 786250");
    EXPECT_THAT(lines[8], ::testing::StartsWith("end 0.55"));
    EXPECT_THAT(lines[8], ::testing::EndsWith(" status 3"));
    // Cutting ten characters removes "shot 0.200" and leaves the mode, the size and the digest of
    // the picture, which have to be the same at the end.
    EXPECT_EQ(lines[9], "final" + lines[1].substr(10)) << "the screen did not change after the shot";
}

TEST_F(Runner, RunningOutOfTimeGives124AndStillTheFinalScreen) {
    ::testing::internal::CaptureStdout();
    // The script has no Esc, so the program would wait for ever and only the limit ends it. The
    // screen files and the sound log are written even so.
    int status = run({"--until", "2", "--final", "last", "--sound", "sound.log"}, "1 char a\n");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, timeoutStatus);
    EXPECT_EQ(keyTimes.size(), 1u);
    EXPECT_TRUE(fs::exists("last.txt"));
    EXPECT_TRUE(fs::exists("last.png"));
    EXPECT_EQ(brixfall::testing::readWholeFile("sound.log"), "1.001 1760 0.055\n");
}

TEST_F(Runner, StartTimeSetsTheClock) {
    double started = 0;
    int status = runHeadless({"--start", "23:59:59.50", "--until", "1"}, [&](std::vector<std::string>) {
        started = clockSeconds();
        return 7;
    });
    EXPECT_EQ(status, 7);
    // 23:59:59.50 is 86399.5 seconds after midnight. The clock advances in whole ticks, so the
    // reading may be off by up to one tick.
    EXPECT_NEAR(started, 86399.5, 1 / ticksPerSecond);
}

TEST_F(Runner, BadOptionsAndScriptsGiveStatusTwoAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string script;
        const char* message;
    };
    // The cases without a script give the faulty options as they are; a script, where there is
    // one, is written to keys.txt and put in front. The oversized one exceeds the limit by the 8
    // bytes of its first line. /dev/zero, a folder and a FIFO have to be refused by their kind,
    // because reading the first would not end. The last case fails because this test hands the
    // runner no verifier.
    const Case cases[] = {
        {{"--bogus"}, "", "unknown option '--bogus'"},
        {{"--until"}, "", "--until needs a value"},
        {{"--until", "soon"}, "", "--until needs a number of seconds"},
        {{"--start", "25:00:00"}, "", "--start needs HH:MM:SS"},
        {{"--start", "12:00"}, "", "--start needs HH:MM:SS"},
        {{"--start", "12:00:00."}, "", "--start needs HH:MM:SS"},
        {{"--start", "-1:00:00"}, "", "--start needs HH:MM:SS"},
        {{"--start", "12:-5:00"}, "", "--start needs HH:MM:SS"},
        {{"--start", "12:00:-1"}, "", "--start needs HH:MM:SS"},
        {{"--shot", "3"}, "", "--shot needs SECONDS=PREFIX"},
        {{"--shot", "x=a"}, "", "--shot needs a number of seconds"},
        {{"--keys", "missing.txt"}, "", "cannot read the script 'missing.txt'"},
        {{"stray"}, "", "unexpected argument 'stray'"},
        {{"--key-repeat", "300"}, "", "--key-repeat needs DELAY,INTERVAL"},
        {{"--key-repeat", "30,50"}, "", "--key-repeat needs DELAY,INTERVAL"},
        {{"--key-repeat", "300,5"}, "", "--key-repeat needs DELAY,INTERVAL"},
        {{}, "1 Enter\n2 jump\n", "keys.txt: line 2: unknown event 'jump'"},
        {{}, "1 Enter\n" + std::string(longestScript, '#'), "is larger than 1048576 bytes"},
        {{"--keys", "/dev/zero"}, "", "the script '/dev/zero' is not a regular file"},
        {{"--keys", "."}, "", "the script '.' is not a regular file"},
        {{"--keys", "fifo"}, "", "the script 'fifo' is not a regular file"},
        {{"--verify"}, "", "--verify needs --replay FILE"},
        {{"--replay"}, "", "--replay needs a value"},
        {{"--replay", "a.bxr", "--", "/addhof"}, "", "--replay takes no program arguments"},
        {{"--replay", "a.bxr", "--verify"}, "", "--verify is not available in this runner"},
    };
    ASSERT_EQ(mkfifo("fifo", 0600), 0);  // no writer: a reader that waited would wait for ever
    for (const auto& c : cases) {
        bool ran = false;
        ::testing::internal::CaptureStderr();
        std::vector<std::string> args = c.args;
        if (!c.script.empty()) {
            brixfall::testing::writeWholeFile("keys.txt", c.script);
            args.insert(args.begin(), {"--keys", "keys.txt"});
        }
        int status = runHeadless(args, [&](std::vector<std::string>) {
            ran = true;
            return 0;
        });
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, badUsageStatus) << c.message;
        // A bad option has to be found before the program is started, so that nothing of it runs.
        EXPECT_FALSE(ran) << c.message;
        EXPECT_THAT(err, HasSubstr(c.message));
    }
}

// A tape is watched by the program (it gets "--replay FILE") or handed to the verifier.
TEST_F(Runner, ReplayHandsTheTapeToTheProgramOrTheVerifier) {
    std::vector<std::string> given;
    int status = runHeadless({"--replay", "game.bxr"}, [&](std::vector<std::string> args) {
        given = args;
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(given, (std::vector<std::string>{"--replay", "game.bxr"}));
    // The runner leaves this setting behind for the program to ask, and it is still readable after
    // the run. Without a key script nobody could close the last box; with one, the script can.
    EXPECT_TRUE(watchEndsAtHold()) << "no viewer: the watch ends on the game-over box";
    brixfall::testing::writeWholeFile("viewer.txt", "1 Esc\n");
    runHeadless({"--replay", "game.bxr", "--keys", "viewer.txt"}, [](std::vector<std::string>) { return 0; });
    EXPECT_FALSE(watchEndsAtHold()) << "the script is the viewer";

    std::string verified;
    // With --verify the program is not started: the status is the verifier's 1 and not the
    // program's 9, and the verifier gets the path as it was given.
    status = runHeadless(
        {"--replay", "game.bxr", "--verify"}, [](std::vector<std::string>) { return 9; },
        [&](const std::string& path) {
            verified = path;
            return 1;
        });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(verified, "game.bxr");
}

TEST_F(Runner, OptionsAlsoTakeTheirValueAfterAnEqualsSign) {
    double started = 0;
    int status = runHeadless({"--start=06:30:00", "--until=1"}, [&](std::vector<std::string>) {
        started = clockSeconds();
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(started, 6.5 * 3600, 1 / ticksPerSecond);
}

TEST_F(Runner, AProgramThatEndsBeforeItsFirstPollIsStillShot) {
    // This program neither polls nor waits, so the runner has to take the due shot without a
    // console call that moves the time. The picture shows "usage", so it is taken after the
    // printing. The huge limit is harmless, as the run ends with the program.
    int status = runHeadless({"--shot", "0=start", "--until", "100000000"}, [](std::vector<std::string>) {
        setMode(Mode::TextMode);
        printText("usage");
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_THAT(brixfall::testing::readWholeFile("start.txt"), ::testing::StartsWith("usage"));
}

TEST_F(Runner, AShotAfterTheEndOfTheRunIsReportedMissing) {
    struct Case {
        const char* until;
        int status;  // the program ends at 4 s, or the time runs out first
    };
    // In both rounds the shot at 1 s is reached and the one at 5 s is not: first because the
    // program returns at 4 s, then because the limit cuts it off at 3 s.
    for (const Case& c : {Case{"600", 0}, Case{"3", timeoutStatus}}) {
        // Without this the file of the first round would satisfy the check in the second.
        fs::remove("early.txt");
        ::testing::internal::CaptureStderr();
        int status = runHeadless({"--shot", "1=early", "--shot", "5=late", "--until", c.until},
                                 [](std::vector<std::string>) {
                                     setMode(Mode::TextMode);
                                     while (headlessNow() < 4) pollKey();
                                     return 0;
                                 });
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.until;
        EXPECT_TRUE(fs::exists("early.txt")) << c.until;
        EXPECT_FALSE(fs::exists("late.txt")) << c.until;
        EXPECT_THAT(err, HasSubstr("no shot late at 5.000 s")) << c.until;
        // The report names only the shots that were not taken.
        EXPECT_THAT(err, ::testing::Not(HasSubstr("early"))) << c.until;
    }
}

TEST_F(Runner, HelpTellsTheJoystickScale) {
    ::testing::internal::CaptureStdout();
    // Asking for help counts as success and prints to standard output; the program, which would
    // return 9, is not run.
    EXPECT_EQ(runHeadless({"--help"}, [](std::vector<std::string>) { return 9; }), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("0 to 200"));
    EXPECT_THAT(out, HasSubstr("centre"));
    EXPECT_THAT(out, HasSubstr("--until SECONDS"));
    EXPECT_THAT(out, HasSubstr("regular file of at most 1048576 bytes"));
    EXPECT_THAT(out, HasSubstr("most 65536 bytes, with no NUL byte"));
}

TEST_F(Runner, AProgramThatNeverShutsDownStillGetsItsFiles) {
    int status = runHeadless({"--final", "last", "--sound", "sound.log"}, [](std::vector<std::string>) {
        // The length is in clock ticks, 18.2 to the second, so the log shows 1.000. The program
        // returns without calling shutdown, which leaves writing the files to the runner.
        tone(440, 18.2);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists("last.png"));
    EXPECT_EQ(brixfall::testing::readWholeFile("sound.log"), "0.000 440 1.000\n");
}

}  // namespace
}  // namespace brixfall::console
