// Whole runs against recorded traces: every clock reading, key, tone and shot
// as the program saw them, the end, and what the run left behind. A change to
// how the backends let time pass must leave these exactly as they are.
//
// After a deliberate change of behaviour, record them again with
//   BRIXFALL_UPDATE_TRACES=1 build/tests/e2e/test_e2e --gtest_filter='Traces*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/game_folder.h"

namespace brixfall {
namespace {

namespace fs = std::filesystem;
using testing::GameFolder;
using testing::readWholeFile;
using testing::RunResult;

const fs::path traceDir = fs::path(BRIXFALL_SOURCE_DIR) / "tests/e2e/traces";

// Both fields stay text: the time goes unparsed before the "=" of a --shot option, and the name
// becomes the file that the shot is written to.
struct ShotAt {
    const char* time;
    const char* name;
};

// The name does three jobs: it finds the script, finds the record and, with each "-" turned into
// "_", names the test, so it must be unique among the rows.
struct TraceCase {
    const char* name;  // traces/NAME.keys is the script (when there is one), traces/NAME.trace the record
    std::vector<std::string> options;
    std::vector<ShotAt> shots = {};
    std::vector<std::string> arguments = {};
};

// GoogleTest finds this overload through the argument's namespace and prints the case name;
// without it, a failure would show the struct as raw bytes.
void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }

// Rows are filled by position, which is why "usage" gives an empty list of shots to reach its
// arguments. A new row fails until its trace has been recorded.
const TraceCase traceCases[] = {
    {"screens", {"--until", "40"}, {{"2", "table"}, {"7", "picture"}, {"10", "info"}}},
    {"options", {"--until", "30"}, {{"4.5", "box"}}},
    {"classic", {"--until", "60"}, {{"20", "game"}, {"32", "pause"}, {"38", "wipe"}, {"43", "table"}}},
    {"hard", {"--until", "70"}, {{"20", "game"}}},
    {"bastard", {"--until", "40"}, {{"5", "game"}}},
    {"falling-tones", {"--until", "40"}, {{"10", "box"}}},
    {"joystick", {"--until", "60"}, {{"15", "game"}}},
    {"untouched", {"--until", "100"}, {{"30", "game"}}},
    {"midnight", {"--start", "23:59:50", "--until", "60"}, {{"11", "game"}}},
    {"close", {"--until", "30"}},
    {"usage", {"--until", "30"}, {}, {"x"}},
};

// This is 64-bit FNV-1a: xor in a byte, then multiply, with overflow wrapping modulo 2^64. Records
// hold these digests, so changing a constant or the order of the two steps would invalidate them.
// Empty input gives the starting value, cbf29ce484222325.
std::string hexDigest(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        // Where char is signed, a byte such as 0x80 would otherwise be sign-extended and flip the
        // upper bits of the hash too, giving another digest.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen digits and the final NUL need 17 bytes; the zero padding keeps each digest the same
    // width.
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The trace, then the status, what the program printed and the files it left
// (the delivered ones by name only: the program never writes them).
std::string record(const GameFolder& folder, const RunResult& run) {
    std::string out = readWholeFile(folder.output("trace.txt"));
    out += "--- status " + std::to_string(run.status) + "\n";
    out += "--- standard output\n" + run.out;
    out += "--- files\n";
    // A directory is listed in no defined order, so the set sorts the names; otherwise the same
    // run could give different records.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path)) names.insert(entry.path().filename());
    for (const std::string& name : names) {
        out += name;
        if (name == "BRIXFALL.CFG" || name == "BRIXFALL.HOF" || name == "BRIXFALL.TMP") {
            const std::string bytes = folder.read(name);
            out += " " + std::to_string(bytes.size()) + " bytes " + hexDigest(bytes);
        }
        out += "\n";
    }
    // The digest above shows only that the settings changed; the full text lets the failure
    // message show which line did.
    if (folder.has("BRIXFALL.CFG")) out += "--- BRIXFALL.CFG\n" + folder.read("BRIXFALL.CFG");
    return out;
}

// The first line where the two differ, with both versions.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    const auto want = testing::screenLines(expected);
    const auto got = testing::screenLines(actual);
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string a = i < want.size() ? want[i] : "<none>";
        const std::string b = i < got.size() ? got[i] : "<none>";
        if (a != b) return "line " + std::to_string(i + 1) + ": expected '" + a + "', got '" + b + "'";
    }
    // The test calls this only for unequal texts, so this answer means that they differ in
    // something the split into lines does not keep.
    return "no line differs";
}

class Traces : public ::testing::TestWithParam<TraceCase> {};

TEST_P(Traces, RunAsRecorded) {
    const TraceCase& c = GetParam();
    GameFolder folder;
    testing::Run request{.options = c.options, .finalShot = false};
    const fs::path keys = traceDir / (std::string(c.name) + ".keys");
    // A case without a .keys file is allowed and leaves the script at its default.
    if (fs::exists(keys)) request.script = readWholeFile(keys);
    request.arguments = c.arguments;
    // The trace goes to the path that record() reads back, so this option must be in place before
    // the run.
    request.options.insert(request.options.end(), {"--trace", folder.output("trace.txt").string()});
    for (const ShotAt& shot : c.shots)
        request.options.insert(request.options.end(),
                               {"--shot", std::string(shot.time) + "=" + folder.output(shot.name).string()});
    const RunResult run = folder.run(request);
    const std::string actual = record(folder, run);

    const fs::path golden = traceDir / (std::string(c.name) + ".trace");
    // Being set is enough, whatever the value, even empty. The run is stored as the new record
    // before any comparison, and the skip ends the test there, so recording is never reported as a
    // pass.
    if (std::getenv("BRIXFALL_UPDATE_TRACES") != nullptr) {
        testing::writeWholeFile(golden, actual);
        GTEST_SKIP() << "recorded " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing: record it (see the top of this file)";
    const std::string expected = readWholeFile(golden);
    if (expected != actual) {
        // The failing run goes to the build tree and the golden record stays as it was. Nothing
        // here deletes the copy after a later pass, so an old one may remain.
        const fs::path kept =
            fs::path(BRIXFALL_BINARY_DIR) / "trace-differences" / (std::string(c.name) + ".trace");
        fs::create_directories(kept.parent_path());
        testing::writeWholeFile(kept, actual);
        FAIL() << c.name << ": " << firstDifference(expected, actual) << "\n(the whole run is in " << kept
               << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Traces, ::testing::ValuesIn(traceCases),
                         [](const ::testing::TestParamInfo<TraceCase>& run) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "falling-tones" runs as "falling_tones" while its files
                             // keep the dash.
                             std::string name = run.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace brixfall
