// Whole games on tapes: the games the runner's scripts play are recorded,
// the committed tapes of them still replay to the end they record, a forged
// or damaged tape gets one clear line and its exit status, and watching a
// tape shows the same game.
//
// After a deliberate change of the game's behaviour, record the tapes again with
//   BRIXFALL_UPDATE_TAPES=1 build/tests/e2e/test_e2e --gtest_filter='Golden*'
// (and raise the tape's format version if old tapes can no longer be read).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "console/tape.h"
#include "replay/check.h"
#include "support/forged_tapes.h"
#include "support/game_folder.h"

namespace brixfall {
namespace {

namespace fs = std::filesystem;
using console::Tape;
using testing::GameFolder;
using testing::readWholeFile;

// Plays games through the runner and checks them by their tapes. Scripts in traceDir make tapes,
// which are compared with the committed ones in tapeDir. The committed tapes are also replayed
// with --verify, forged by decoding, changing and encoding them again, and watched with --replay
// alone. Recording and checking run in separate GameFolders, so a replay gets nothing from the
// recording but the tape. The sound logs and traces of the runs show whether a watched game is the
// recorded one.
const fs::path traceDir = fs::path(BRIXFALL_SOURCE_DIR) / "tests/e2e/traces";
const fs::path tapeDir = fs::path(BRIXFALL_SOURCE_DIR) / "tests/e2e/tapes";

struct TapeCase {
    const char* name;  // traces/NAME.keys plays the game, tapes/NAME.bxr is its tape
    std::vector<std::string> options;
    const char* outcome;  // what --verify prints after "matches: " (the game digits pin its identity)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TapeCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const TapeCase& c, std::ostream* out) { *out << c.name; }

const TapeCase tapeCases[] = {
    // Ended with Esc after a pause and the sound switched off and on; earns a name.
    {"classic",
     {"--until", "60"},
     "score 1386, Classic, 12 rows, 36.3 s, 4468 readings, game a70d0d5cb4bba947; not replayed: name Ann"},
    {"hard",
     {"--until", "70"},
     "score 1100, Hard, 4 rows, 38.8 s, 3417 readings, game e92b68a47c47eaca; not replayed: name Anonymous"},
    {"bastard",
     {"--until", "40"},
     "score 678, Bastard!, 1 row, 5.8 s, 1186 readings, game ffba2ef31a9ca50a; not replayed: name Zed"},
    // The speaker's waits in foreground play.
    {"falling-tones",
     {"--until", "40"},
     "score 18, Classic, 0 rows, 9.3 s, 879 readings, game 47da3fea3994aeb8; not replayed: name Al"},
    {"joystick",
     {"--until", "60"},
     "score 60, Classic, 0 rows, 26.2 s, 6635 readings, game d216a031e452fdc7; not replayed: name Anonymous"},
    {"midnight",
     {"--start", "23:59:50", "--until", "60"},
     "score 278, Classic, 2 rows, 20.3 s, 2438 readings, game 3bf8af8fcaa8c47b; not replayed: name Mid"},
};

std::vector<fs::path> keptTapes(const GameFolder& folder) {
    std::vector<fs::path> tapes;
    // The folder appears only once a tape is kept, and a directory_iterator on a path that does
    // not exist throws. No folder therefore means no tapes.
    if (!fs::is_directory(folder.path / "replays")) return tapes;
    for (const auto& entry : fs::directory_iterator(folder.path / "replays")) tapes.push_back(entry.path());
    return tapes;
}

// A tape that cannot be decoded marks the test as failed and yields an empty Tape, so the caller
// goes on. ASSERT macros are no choice here, as they need a function that returns void.
Tape decoded(std::string_view bytes) {
    auto tape = console::decodeTape(bytes);
    if (auto* error = std::get_if<console::TapeError>(&tape)) ADD_FAILURE() << error->message;
    return std::holds_alternative<Tape>(tape) ? std::get<Tape>(tape) : Tape{};
}

// The game the script plays, on the tape the program kept of it.
std::string recordFromScript(const TapeCase& c) {
    GameFolder folder;
    const testing::RunResult run =
        folder.run({.script = readWholeFile(traceDir / (std::string(c.name) + ".keys")),
                    .options = c.options,
                    .finalShot = false});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<fs::path> tapes = keptTapes(folder);
    EXPECT_EQ(tapes.size(), 1u) << c.name;
    // front() on an empty vector is undefined, so a run that kept no tape gives an empty string
    // after the failure reported above.
    return tapes.empty() ? std::string() : readWholeFile(tapes.front());
}

// Judges nothing itself: the exit status and the printed line go back to the caller, which may
// expect a mismatch.
testing::RunResult verify(const GameFolder& folder, const fs::path& tape) {
    return folder.run({.options = {"--replay", tape.string(), "--verify"}, .finalShot = false});
}

class GoldenTapes : public ::testing::TestWithParam<TapeCase> {};

TEST_P(GoldenTapes, ReplayToTheEndTheyRecord) {
    const TapeCase& c = GetParam();
    const fs::path golden = tapeDir / (std::string(c.name) + ".bxr");
    // Any value of the variable counts, even an empty one. The tape is then written instead of
    // checked, and GTEST_SKIP leaves the test.
    if (std::getenv("BRIXFALL_UPDATE_TAPES") != nullptr) {
        fs::create_directories(tapeDir);
        testing::writeWholeFile(golden, recordFromScript(c));
        GTEST_SKIP() << "recorded " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing: record it (see the top of this file)";
    GameFolder folder;
    const testing::RunResult run = verify(folder, golden);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The line starts with the path just as it was given on the command line. As the whole output
    // is compared, any further line fails.
    EXPECT_EQ(run.out, golden.string() + ": matches: " + c.outcome + "\n");
}

// The script still makes the same tape, event for event: recording is part of the behaviour.
TEST_P(GoldenTapes, AreWhatTheScriptsRecordToday) {
    const TapeCase& c = GetParam();
    const fs::path golden = tapeDir / (std::string(c.name) + ".bxr");
    // Only a skip, because the replay test above already fails when the tape is not there.
    if (!fs::exists(golden)) GTEST_SKIP() << "no golden tape yet";
    Tape fresh = decoded(recordFromScript(c));
    const Tape kept = decoded(readWholeFile(golden));
    // Has to come before the next line, which overwrites the value with the kept tape's.
    EXPECT_NE(fresh.header.recordedAt, 0);
    fresh.header.recordedAt = kept.header.recordedAt;  // the only field that is the wall clock's
    // Two empty event lists would compare as equal, so the kept one must hold something.
    EXPECT_FALSE(kept.events.empty());
    EXPECT_EQ(fresh.header, kept.header);
    EXPECT_EQ(fresh.outcome, kept.outcome);
    // Compared as a bool, so that a failure prints the name of the case and not the whole run of
    // event bytes.
    EXPECT_TRUE(fresh.events == kept.events) << c.name << ": the events differ";
}

// GoogleTest allows only letters, digits and underscores in these names, so "falling-tones"
// becomes "falling_tones". Two cases must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Games, GoldenTapes, ::testing::ValuesIn(tapeCases),
                         [](const ::testing::TestParamInfo<TapeCase>& run) {
                             std::string name = run.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Tapes recorded on another backend (tapes/NAME.bxr, with what --verify
// prints after "matches: " in tapes/NAME.expected) replay in the runner to
// the end they record: the page in Chromium records what the runner reads.
TEST(GoldenTapes, RecordedOnOtherBackendsReplayInTheRunner) {
    const char* const recorded[] = {"browser-classic"};
    for (const char* name : recorded) {
        const fs::path tape = tapeDir / (std::string(name) + ".bxr");
        std::string expected = readWholeFile(tapeDir / (std::string(name) + ".expected"));
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
        // An empty file would otherwise be compared as an outcome without text. The loop above has
        // already dropped any LF or CRLF at its end.
        ASSERT_FALSE(expected.empty()) << name;
        const Tape kept = decoded(readWholeFile(tape));
        EXPECT_GT(kept.outcome.score, 0) << name << ": a tape of a game that scored";
        GameFolder folder;
        const testing::RunResult run = verify(folder, tape);
        EXPECT_EQ(run.status, 0) << name << ": " << run.out << run.err;
        EXPECT_EQ(run.out, tape.string() + ": matches: " + expected + "\n");
    }
}

TEST(GoldenTapes, CoverMidnightAndTheJoystick) {
    const Tape midnight = decoded(readWholeFile(tapeDir / "midnight.bxr"));
    constexpr long long ticksADay = 1572480;  // 86400 s of 18.2 ticks
    // The run's clock starts at 23:59:50, which is 10 s or 182 ticks before the day is over, so
    // the game has to begin within that time. Its end tick lies above the day's total, so ticks on
    // a tape count on past midnight and do not return to 0.
    EXPECT_LT(midnight.header.startTick, ticksADay);
    EXPECT_GT(midnight.outcome.endTick, ticksADay);
    const Tape joystick = decoded(readWholeFile(tapeDir / "joystick.bxr"));
    EXPECT_EQ(joystick.header.settings.control, 1);
    // The control setting alone does not show that the stick was used, so the events are searched
    // for a movement of it.
    bool stickMoved = false;
    console::TapeEventReader reader(joystick.events, joystick.header.startTick);
    while (auto event = reader.next())
        stickMoved = stickMoved || event->kind == console::TapeEventKind::StickX;
    EXPECT_TRUE(stickMoved);
}

// ---- Forged and damaged tapes ---------------------------------------------

std::string reencoded(Tape tape) { return console::encodeTape(tape); }

// The events with the first key taken one reading later.
std::string keyMoved(const Tape& tape) {
    std::vector<console::TapeEvent> events;
    console::TapeEventReader reader(tape.events, tape.header.startTick);
    while (auto event = reader.next()) events.push_back(*event);
    // Stops one short of the end, since each key is compared with the event after it. The last
    // event is therefore never moved.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        // The moved key must stay before the next event. With a key at reading 100, a next event
        // at 101 rules it out, while one at 102 lets it move to 101.
        if (events[i].kind == console::TapeEventKind::Key && events[i + 1].reading > events[i].reading + 1) {
            ++events[i].reading;
            // One key is enough to make the game differ. If no key has room, the tape comes back
            // with its events as they were.
            break;
        }
    }
    // Starts from the same tick as the reader above, so the copied events keep their times.
    console::TapeEventWriter writer(tape.header.startTick);
    for (const auto& event : events) writer.add(event);
    Tape moved = tape;
    moved.events = writer.finish();
    return console::encodeTape(moved);
}

// Events can only be read from the front, so this goes through them all. A tape without events
// gives 0.
long long lastEventReading(const Tape& tape) {
    console::TapeEventReader reader(tape.events, tape.header.startTick);
    long long last = 0;
    while (auto event = reader.next()) last = event->reading;
    return last;
}

std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string() + " " +
                     (entry.is_regular_file() ? std::to_string(entry.file_size()) : "dir"));
    return names;
}

// The check refuses a tape that claims more readings than it allows, and
// plays one that claims exactly that many or fewer.
TEST(CheckLimits, RefuseOnlyMoreReadingsThanAllowed) {
    const std::string bytes = readWholeFile(tapeDir / "bastard.bxr");
    const long long readings = decoded(bytes).outcome.readings;
    const struct {
        const char* name;
        long long allowed;
        replay::Verdict verdict;
    } cases[] = {
        {"more than the tape's", readings + 1, replay::Verdict::Matches},
        {"exactly the tape's", readings, replay::Verdict::Matches},
        {"one fewer than the tape's", readings - 1, replay::Verdict::Unreadable},
    };
    for (const auto& c : cases) {
        const replay::CheckResult result = replay::checkTape(bytes, {.maxReadings = c.allowed});
        EXPECT_EQ(result.verdict, c.verdict) << c.name << ": " << result.message;
        if (c.verdict == replay::Verdict::Unreadable) {
            EXPECT_NE(result.message.find("more than a replay allows (" + std::to_string(c.allowed) + ")"),
                      std::string::npos)
                << c.name << ": " << result.message;
        }
    }
}

TEST(ForgedTapes, GetOneLineAndTheirStatusAndTouchNothing) {
    const std::string good = readWholeFile(tapeDir / "classic.bxr");
    const Tape tape = decoded(good);
    ASSERT_FALSE(tape.events.empty());
    const struct {
        const char* name;
        std::string bytes;
        int status;
        const char* says;
    } cases[] = {
        {"as recorded", good, 0, "matches: score 1386"},
        {"score edited",
         [&] {
             Tape t = tape;
             t.outcome.score += 10;
             return reencoded(t);
         }(),
         1, "differs: at the end, the score is 1386, the tape's 1396"},
        {"rows edited",
         [&] {
             Tape t = tape;
             t.outcome.rows = 40;
             return reencoded(t);
         }(),
         1, "differs: at the end, the rows removed is 12, the tape's 40"},
        {"well edited",
         [&] {
             Tape t = tape;
             t.outcome.wellDigest ^= 1;
             return reencoded(t);
         }(),
         1, "the final well differs"},
        {"tones edited",
         [&] {
             Tape t = tape;
             t.outcome.toneDigest ^= 1;
             return reencoded(t);
         }(),
         1, "the tones differ"},
        {"a key moved", keyMoved(tape), 1, "differs: reading "},
        {"the seed edited",
         [&] {
             Tape t = tape;
             t.header.seed ^= 1;
             return reencoded(t);
         }(),
         1, "the random seed is"},
        {"another mode",
         [&] {
             Tape t = tape;
             t.header.settings.gameMode = 2;
             return reencoded(t);
         }(),
         1, "differs: reading "},
        {"the game ends before the tape",
         [&] {
             Tape t = tape;
             t.outcome.readings += 50;
             return reencoded(t);
         }(),
         1, "the program ended its game, the tape goes on"},
        {"the tape ends before the game",
         [&] {
             Tape t = tape;
             t.outcome.readings = lastEventReading(tape) + 1;
             return reencoded(t);
         }(),
         1, "the program reads on past the tape's end"},
        {"from the future",
         [&] {
             std::string b = good;
             b[3] = 2;
             return b;
         }(),
         2, "unreadable: a tape of format version 2, newer than this program reads (1)"},
        {"truncated", good.substr(0, good.size() / 2), 2, "unreadable: the tape is damaged or cut short"},
        {"checksum broken",
         [&] {
             std::string b = good;
             b[b.size() - 1] ^= 0x10;
             return b;
         }(),
         2, "unreadable: the tape is damaged or cut short"},
        {"oversized", good + std::string(console::tapeSizeLimit, '\0'), 2, "unreadable: not a tape: larger"},
        {"not a tape", "BRIXFALL.HOF is not this", 2, "unreadable: not a Brixfall tape"},
        {"readings past the check's limit",
         [&] {
             Tape t = tape;
             t.outcome.readings = 1LL << 36;
             return reencoded(t);
         }(),
         2, "more than a replay allows"},
        // At the limit the tape is played (and the game ends before it); one past, it is not.
        {"readings one below the limit",
         [&] {
             Tape t = tape;
             t.outcome.readings = console::tapeReadingsLimit - 1;
             return reencoded(t);
         }(),
         1, "the program ended its game, the tape goes on to reading 67108863"},
        {"readings at the limit",
         [&] {
             Tape t = tape;
             t.outcome.readings = console::tapeReadingsLimit;
             return reencoded(t);
         }(),
         1, "the program ended its game, the tape goes on to reading 67108864"},
        {"readings one past the limit",
         [&] {
             Tape t = tape;
             t.outcome.readings = console::tapeReadingsLimit + 1;
             return reencoded(t);
         }(),
         2, "unreadable: the tape claims 67108865 readings, more than a replay allows (67108864)"},
    };
    for (const auto& c : cases) {
        GameFolder folder;
        const fs::path file = folder.output("forged.bxr");
        testing::writeWholeFile(file, c.bytes);
        const auto before = listing(folder.path);
        const testing::RunResult run = verify(folder, file);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out << run.err;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.name << ": " << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << c.name << ": " << run.out;
        EXPECT_EQ(listing(folder.path), before) << c.name;
    }
}

// What --verify says of a game it proved, without the name that follows.
std::string provenPart(const std::string& line) {
    const std::size_t from = line.find(": matches: ");
    if (from == std::string::npos) return {};
    return line.substr(from, line.find(';') - from);
}

// A copy of someone's game made to pass as a new one is either the same game
// (the same proven outcome and game digits) or no game at all.
TEST(StolenGames, VerifyAsTheSameGameOrNotAtAll) {
    for (const char* name :
         {"classic", "hard", "bastard", "falling-tones", "joystick", "midnight", "browser-classic"}) {
        const std::string original = readWholeFile(tapeDir / (std::string(name) + ".bxr"));
        GameFolder folder;
        const std::string proven = provenPart(verify(folder, tapeDir / (std::string(name) + ".bxr")).out);
        ASSERT_NE(proven.find(", game "), std::string::npos) << name;
        for (const testing::StolenCopy& copy : testing::stolenCopies(original)) {
            ASSERT_NE(copy.bytes, original) << name << ", " << copy.how;
            const fs::path file = folder.output("copy.bxr");
            testing::writeWholeFile(file, copy.bytes);
            const testing::RunResult run = verify(folder, file);
            const std::string says = std::string(name) + ", " + copy.how + ": " + run.out;
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << says;
            if (run.status == 0) {
                EXPECT_EQ(provenPart(run.out), proven) << says;
            } else {
                EXPECT_TRUE(run.status == 1 || run.status == 2) << says;
            }
            if (copy.replays == testing::StolenCopy::Replays::Same) {
                EXPECT_EQ(run.status, 0) << says;
            }
            if (copy.replays == testing::StolenCopy::Replays::Refused) {
                EXPECT_EQ(run.status, 2) << says;
                EXPECT_NE(run.out.find("unreadable: a tape of another program version than 1.54"),
                          std::string::npos)
                    << says;
            }
        }
    }
}

// A name is shown as text: the control bytes a forged name carries reach the
// terminal escaped, and the rest as the code page's glyphs.
TEST(ForgedTapes, ANamesControlBytesAreShownEscaped) {
    Tape tape = decoded(readWholeFile(tapeDir / "classic.bxr"));
    tape.outcome.name = "\x1b]0;pwn\x07\x1b[2J\x82\x01";
    GameFolder folder;
    const fs::path file = folder.output("named.bxr");
    testing::writeWholeFile(file, reencoded(tape));
    const testing::RunResult run = verify(folder, file);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.ends_with("; not replayed: name \\x1b]0;pwn\\x07\\x1b[2J\u00e9\\x01\n")) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

// ---- Watching ---------------------------------------------------------------

struct Tone {
    double start;
    std::string rest;  // frequency and length
};

// Splits each line at its first blank. The start becomes a number, to be compared with a
// tolerance, and the rest stays text, to be compared exactly. A line that does not begin with a
// number makes std::stod throw.
std::vector<Tone> tones(const std::string& log) {
    std::vector<Tone> out;
    for (const std::string& line : testing::screenLines(log)) {
        const std::size_t blank = line.find(' ');
        out.push_back({std::stod(line.substr(0, blank)), line.substr(blank + 1)});
    }
    return out;
}

// A watch has the bounds of a check: the tape is refused at once, with one line.
TEST(WatchingATape, ATapeOfMoreReadingsThanACheckPlaysIsRefusedAtOnce) {
    const std::string bytes = testing::hangingTape(readWholeFile(tapeDir / "classic.bxr"));
    ASSERT_LT(bytes.size(), 1700u);
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool toOutput;  // --verify prints its line on standard output, a watch on standard error
    } cases[] = {
        {"watched", {"--replay", "TAPE"}, false},
        {"watched with a viewer's script", {"--replay", "TAPE", "--keys", "KEYS"}, false},
        {"checked", {"--replay", "TAPE", "--verify"}, true},
    };
    for (const auto& c : cases) {
        GameFolder folder;
        const fs::path file = folder.output("hanging.bxr");
        testing::writeWholeFile(file, bytes);
        testing::writeWholeFile(folder.output("viewer.keys"), "1 Right\n2 Enter\n");
        std::vector<std::string> options = c.options;
        for (std::string& option : options) {
            if (option == "TAPE") option = file.string();
            if (option == "KEYS") option = folder.output("viewer.keys").string();
        }
        const testing::RunResult run = folder.run({.options = options, .finalShot = false});
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.out << run.err;
        const std::string& line = c.toOutput ? run.out : run.err;
        EXPECT_NE(line.find("claims 1095216660226 readings, more than a replay allows (67108864)"),
                  std::string::npos)
            << c.name << ": " << run.out << run.err;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << c.name << ": " << line;
    }
}

TEST(WatchingATape, ShowsTheSameGameAndStopsOnTheGameOverBox) {
    // The recorded run: its tones from the start of the game, and the screen under the game-over box.
    GameFolder recording;
    const testing::RunResult recorded =
        recording.run({.script = readWholeFile(traceDir / "falling-tones.keys"),
                       .options = {"--until", "40", "--sound", recording.output("sound.log").string(),
                                   "--trace", recording.output("trace.txt").string(), "--shot",
                                   "10=" + recording.output("box").string()},
                       .finalShot = false});
    ASSERT_EQ(recorded.status, 0);
    const std::vector<fs::path> kept = keptTapes(recording);
    ASSERT_EQ(kept.size(), 1u);

    GameFolder watching;
    // No script is given, so nobody presses a key and the watch has to end by itself. Its last
    // screen is read from the trace below.
    const testing::RunResult watched = watching.run(
        {.options = {"--replay", kept.front().string(), "--sound", watching.output("sound.log").string(),
                     "--trace", watching.output("trace.txt").string()}});
    ASSERT_EQ(watched.status, 0) << watched.err;
    EXPECT_FALSE(fs::exists(watching.path / "replays")) << "watching keeps no tape";
    // The tape brings its own settings, and those must not end up in the viewer's file.
    EXPECT_EQ(readWholeFile(watching.path / "BRIXFALL.CFG"),
              readWholeFile(fs::path(BRIXFALL_GAME_DIR) / "BRIXFALL.CFG"));

    // The same tones at the same moments of the game (the watch starts with the game).
    const auto want = tones(readWholeFile(recording.output("sound.log")));
    const auto got = tones(readWholeFile(watching.output("sound.log")));
    ASSERT_FALSE(want.empty());
    // ASSERT, because the loop below uses one index for both lists, and got.front() needs an
    // element.
    ASSERT_EQ(got.size(), want.size());
    // The recorded game began some time into its run, the watched one at once. If the first tones
    // start at 4.5 s and 0.5 s, say, 4.0 s is added to each watched start.
    const double shift = want.front().start - got.front().start;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].rest, want[i].rest) << i;
        // The tolerance is a little more than one clock tick, 1 / 18.2 = 0.055 s.
        EXPECT_NEAR(got[i].start + shift, want[i].start, 0.06) << i;
    }
    // The last screen of the watch is the game-over box as the game showed it.
    auto lineStarting = [](const std::string& text, const std::string& start) {
        // The last matching line wins, and no match leaves this empty.
        std::string found;
        for (const std::string& line : testing::screenLines(text))
            if (line.rfind(start, 0) == 0) found = line;
        return found;
    };
    const std::string boxShot = lineStarting(readWholeFile(recording.output("trace.txt")), "shot 10.000 ");
    const std::string finalShot = lineStarting(readWholeFile(watching.output("trace.txt")), "final ");
    ASSERT_FALSE(boxShot.empty());
    // The labels differ, so both are cut off. In "shot 10.000 " the search from index 6 skips the
    // blank at 4 and finds the one at 11, after the time; in "final " the first blank is already
    // the right one.
    EXPECT_EQ(finalShot.substr(finalShot.find(' ')), boxShot.substr(boxShot.find(' ', 6)));
}

}  // namespace
}  // namespace brixfall

namespace brixfall {
namespace {

// The viewer's keys while the classic tape plays (its Esc comes 34.024 s into the game,
// its last key, the Enter on the game-over box, is held for the viewer).
TEST(WatchingATape, TheViewersKeysPauseSpeedRestartAndLeave) {
    // At normal speed the tape's Esc comes at 34.024. A pause from 5 to 7 makes that 36.024, and a
    // restart at 5 gives 5 + 34.024 = 39.024. Double speed from 5 leaves 29.024 s to play in half
    // the time, so Esc comes at about 19.5. Three steps reach 8x and bring it to about 8.76; the
    // fourth must change nothing. At 1x the Left is ignored, so the Right after it gives 2x again.
    const struct {
        const char* name;
        const char* viewer;    // the script
        // The viewer's own Esc, which leaves the watch, is not among these. The Enter at 100 is,
        // because it closes the game-over box in place of the tape's.
        const char* keysSeen;  // the tape's Esc and Enter as the program took them
        const char* end;
    } cases[] = {
        {"held on the box until a key", "100 Enter\n", "key 34.024 Esc key 100.000 Enter", "end 100.121"},
        {"paused two seconds", "5 Space\n7 char P\n100 Enter\n", "key 36.024 Esc key 100.000 Enter",
         "end 100.121"},
        {"twice as fast from 5 s", "5 Right\n100 Enter\n", "key 19.516 Esc key 100.000 Enter", "end 100.121"},
        {"twice as fast from a pad", "5 pad right\n100 Enter\n", "key 19.516 Esc key 100.000 Enter",
         "end 100.121"},
        {"no faster than 8x", "5 Right\n5.1 Right\n5.2 Right\n5.3 Right\n100 Enter\n",
         "key 8.760 Esc key 100.000 Enter", "end 100.121"},
        {"no slower than 1x", "5 Left\n5 Right\n100 Enter\n", "key 19.516 Esc key 100.000 Enter",
         "end 100.121"},
        {"started again", "5 Home\n100 Enter\n", "key 39.024 Esc key 100.000 Enter", "end 100.121"},
        {"left early", "5 Esc\n", "", "end 5.000"},
        {"started again from the box, left at the box", "40 Home\n80 Esc\n", "key 34.024 Esc key 74.024 Esc",
         "end 80.000"},
    };
    for (const auto& c : cases) {
        GameFolder folder;
        const testing::RunResult run =
            folder.run({.script = c.viewer,
                        .options = {"--replay", (tapeDir / "classic.bxr").string(), "--trace",
                                    folder.output("trace.txt").string()},
                        .finalShot = false});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        std::string keys, end;
        for (const std::string& line : testing::screenLines(readWholeFile(folder.output("trace.txt")))) {
            // The tape's other keys are left out, so the expected text stays short and shows just
            // the times that pausing, speeding and restarting shift.
            if (line.rfind("key ", 0) == 0 && (line.ends_with(" Esc") || line.ends_with(" Enter")))
                keys += (keys.empty() ? "" : " ") + line;
            // Keeps only the time, as in "end 5.000"; the status after it is checked through
            // run.status.
            if (line.rfind("end ", 0) == 0) end = line.substr(0, line.find(" status"));
        }
        EXPECT_EQ(keys, c.keysSeen) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
    }
}

}  // namespace
}  // namespace brixfall
