// The command line of a merge as any bytes may make it (NUL between the
// arguments, as the system hands them over): the text, the file name taken
// from it, the name found without regard to case, and the whole merge run in
// a folder of copies whose outcome is known.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/startup.h"
#include "console/backend.h"
#include "console/files.h"
#include "console/headless/headless.h"
#include "console/program.h"
#include "console/reset.h"
#include "fuzz_support.h"
#include "store/hall_of_fame.h"
#include "store/merge.h"

namespace brixfall::fuzz {

namespace {

namespace fs = std::filesystem;

HallOfFame tableOf(std::string_view who, std::string_view mode, int best, int step) {
    HallOfFame table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::string name = std::string(who) + " " + std::to_string(i);
        name.resize(entryNameLength, ' ');
        table[i] = {name, std::string(mode), static_cast<std::int16_t>(best - step * static_cast<int>(i))};
    }
    return table;
}

// The game folder with its own file, and other files a name may lead to.
struct MergeFolder {
    ScratchFolder scratch{"merge"};
    fs::path game = scratch.path() / "game";
    HallOfFame own = tableOf("Own", "Classic ", 1000, 50);
    HallOfFame other = tableOf("Other", "Hard    ", 1200, 100);
    HallOfFame copy = tableOf("Copy", "Bastard!", 975, 10);
    std::string ownBytes = hallOfFameFileBytes(own);
    std::vector<std::pair<fs::path, std::string>> untouchable;  // only ever read
    fs::path otherFile = game / "OTHER.HOF";
    fs::path copyFile = game / "Sub" / "Copy.Hof";

    MergeFolder() {
        fs::create_directories(game / "Sub");
        fs::create_directory(game / "DIR.HOF");
        std::string bad = hallOfFameFileBytes(other);
        bad.back() = static_cast<char>(bad.back() + 1);
        untouchable = {{otherFile, hallOfFameFileBytes(other)},
                       {copyFile, hallOfFameFileBytes(copy)},
                       {game / "BAD.HOF", bad},
                       {game / "SHORT.HOF", hallOfFameFileBytes(other).substr(0, 100)}};
        for (const auto& [path, bytes] : untouchable) writeBytes(path, bytes);
    }

    bool inside(const fs::path& path) const {
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(path, error);
        if (error) return false;
        const std::string root = fs::weakly_canonical(scratch.path(), error).string();
        return !error && canonical.string().starts_with(root);
    }

    bool same(const fs::path& a, const fs::path& b) const {
        std::error_code error;
        return fs::equivalent(a, b, error);
    }
};

std::vector<std::string> argumentsOf(Input data) {
    std::vector<std::string> arguments(1);
    for (std::uint8_t byte : data) {
        if (byte == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(byte);
        }
    }
    return arguments;
}

void checkCommandLine(const std::string& line, const std::vector<std::string>& arguments) {
    std::size_t joined = arguments.size() - 1;
    for (const std::string& argument : arguments) joined += argument.size();
    check(line.size() <= joined, "the command line is no longer than its arguments");
    check(line.empty() || line.front() != ' ', "the command line has no leading blank");
    check(std::none_of(line.begin(), line.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || c == '\r' || c == '\0'; }),
          "the command line is upper-cased and ends before CR or NUL");
}

HallOfFame merged(HallOfFame own, const HallOfFame& other) {
    mergeTables(own, other);
    return own;
}

// Runs the merge as start-up does, with the own table loaded; the status it ended with.
int runMerge(const MergeFolder& folder, const std::string& line) {
    console::resetDevices();
    console::useHeadlessBackend({});
    writeBytes(folder.game / hallOfFameFileName, folder.ownBytes);
    hallOfFame = folder.own;
    int status = -1;
    try {
        mergeHallOfFame(line);
    } catch (const console::ProgramEnd& end) {
        status = end.status;
    }
    console::resetDevices();
    return status;
}

}  // namespace

int mergeNameInput(Input data) {
    static const MergeFolder folder;
    const InsideFolder inside(folder.game);

    const std::vector<std::string> arguments = argumentsOf(data);
    console::setArguments(arguments);
    const std::string line = console::readCommandLine();
    checkCommandLine(line, arguments);
    if (!isMergeCommand(line)) return 0;

    const std::string name = mergeFileName(line);
    check(name.empty() || (name.front() != ' ' && name.back() != ' '),
          "the file name has no blanks at its ends");
    check(name.empty() || line.find(name, 7) != std::string::npos, "the file name comes from after the word");

    // A name may be "found" and still lead nowhere ("OTHER.HOF/.." goes through
    // a file); the merge then answers as for a missing file, which the outcome shows.
    const std::optional<fs::path> found = console::resolvePath(name);
    if (found && !folder.inside(*found)) return 0;  // never merge files from elsewhere on this machine

    check(runMerge(folder, line) == 0, "the merge ends the program with status 0");
    const fs::path ownFile = folder.game / hallOfFameFileName;
    check(verifyHallOfFameFile(ownFile), "the own file passes verification after any merge");
    const HallOfFame result = readHallOfFameFile(ownFile).value_or(HallOfFame{});
    const bool wild = name.find_first_of("?*") != std::string::npos;
    HallOfFame expected = folder.own;
    if (found && !wild && folder.same(*found, folder.otherFile)) expected = merged(folder.own, folder.other);
    if (found && !wild && folder.same(*found, folder.copyFile)) expected = merged(folder.own, folder.copy);
    check(result == expected, "the own table takes exactly the entries of the file the name leads to");
    for (const auto& [path, bytes] : folder.untouchable) {
        check(readBytes(path) == bytes, "the other files are only read");
    }
    check(!fs::exists(folder.game / hallOfFameTemporaryName), "no temporary file is left behind");
    return 0;
}

}  // namespace brixfall::fuzz
