#include "store/merge.h"

#include <algorithm>
#include <optional>

#include "console/files.h"
#include "console/program.h"
#include "console/screen.h"
#include "store/safe_file.h"

namespace brixfall {

namespace {

constexpr std::size_t wordLength = 7;  // "/addhof"

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool alreadyThere(const HallOfFame& own, const HallOfFameEntry& entry) {
    return std::any_of(own.begin(), own.end(), [&](const HallOfFameEntry& k) {
        return k.name == entry.name && k.mode == entry.mode && k.score >= entry.score;
    });
}

[[noreturn]] void endWith(std::string_view message) {
    console::printLine(message);
    console::endProgram();
}

// The other file as a regular file, found without regard to case.
std::optional<std::filesystem::path> findOtherFile(std::string_view name) {
    std::optional<std::filesystem::path> path = console::resolvePath(name);
    if (!path || !console::openReadPath(*path)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

int mergeTables(HallOfFame& own, const HallOfFame& other) {
    int taken = 0;
    for (const HallOfFameEntry& entry : other) {
        if (!rankingPlace(own, entry.score) || alreadyThere(own, entry)) {
            continue;
        }
        insertEntry(own, entry);
        ++taken;
    }
    return taken;
}

std::string mergeFileName(std::string_view commandLine) {
    return std::string(trimmed(commandLine.substr(std::min(wordLength, commandLine.size()))));
}

void mergeHallOfFame(std::string_view commandLine) {
    if (trimmed(commandLine).size() < wordLength + 2) {
        endWith("Please specify a *.HOF file!");
    }
    const std::string name = mergeFileName(commandLine);
    if (name.find_first_of("?*") != std::string::npos) {
        endWith("Please specify a valid filename!");
    }
    const std::optional<std::filesystem::path> path = findOtherFile(name);
    // A file that fails verification gets the same answer as a missing one.
    if (!path || !verifyHallOfFameFile(*path)) {
        endWith("Specified file don't exist!");
    }
    console::printLine("Opening '" + name + "'...");
    const std::optional<HallOfFame> other = readHallOfFameFile(*path);
    if (!other) {
        endWith("Specified file don't exist!");  // vanished since it was verified
    }
    HallOfFame merged = hallOfFame;
    mergeTables(merged, *other);
    if (!saveHallOfFameTable(merged)) {
        // Not "the job is done" when nothing could be written.
        endWith(readOnlyMessage);
    }
    hallOfFame = merged;
    console::printLine("Both 'Hall of Fame' files were compared. The job is done. Enjoy!");
    console::printLine();
    console::endProgram();
}

}  // namespace brixfall
