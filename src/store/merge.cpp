#include "store/merge.h"

#include <algorithm>
#include <optional>

#include "console/files.h"
#include "console/program.h"
#include "console/screen.h"
#include "console/text.h"
#include "store/safe_file.h"

namespace brixfall {

namespace {

constexpr std::size_t wordLength = 7;  // "/addhof"

bool alreadyThere(const HallOfFame& own, const HallOfFameEntry& entry) {
    return std::any_of(own.begin(), own.end(), [&](const HallOfFameEntry& k) {
        return k.name == entry.name && k.mode == entry.mode && k.score >= entry.score;
    });
}

[[noreturn]] void endWith(std::string_view message) {
    console::printLine(message);
    console::endProgram();
}

// The other file, found without regard to case, read once: what is merged
// is what was verified, whatever happens to the file afterwards.
std::optional<HallOfFame> readOtherFile(std::string_view name) {
    const std::optional<std::filesystem::path> path = console::resolvePath(name);
    if (!path) {
        return std::nullopt;
    }
    const HallOfFameFileRead other = readVerifiedHallOfFame(*path);
    if (other.state != HallOfFameFileState::Sound) {
        return std::nullopt;
    }
    return other.table;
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
    return std::string(console::trimmed(commandLine.substr(std::min(wordLength, commandLine.size()))));
}

void mergeHallOfFame(std::string_view commandLine) {
    if (console::trimmed(commandLine).size() < wordLength + 2) {
        endWith("Please specify a *.HOF file!");
    }
    const std::string name = mergeFileName(commandLine);
    if (name.find_first_of("?*") != std::string::npos) {
        endWith("Please specify a valid filename!");
    }
    // A file that cannot be read or fails verification gets the same answer as a missing one.
    const std::optional<HallOfFame> other = readOtherFile(name);
    if (!other) {
        endWith("Specified file don't exist!");
    }
    console::printLine("Opening '" + name + "'...");
    HallOfFame merged = hallOfFame;
    mergeTables(merged, *other);
    if (!storeHallOfFame(merged)) {
        // Not "the job is done" when nothing could be written.
        endWith(readOnlyMessage);
    }
    hallOfFame = merged;
    console::printLine("Both 'Hall of Fame' files were compared. The job is done. Enjoy!");
    console::printLine();
    console::endProgram();
}

}  // namespace brixfall
