#include "store/replays.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <system_error>
#include <variant>

#include "console/files.h"
#include "console/screen.h"
#include "console/text.h"

namespace brixfall {

namespace fs = std::filesystem;
namespace con = console;

namespace {

constexpr std::size_t digestDigits = 16;
// A save's new file left by a crash is cleared once it is this old, so that
// another copy's save in progress is never touched.
constexpr auto staleTemporaryAge = std::chrono::hours(1);
constexpr std::string_view temporaryEnding = ".tmp";
constexpr std::size_t everyFile = static_cast<std::size_t>(-1);

using TapeRead = std::variant<con::Tape, con::TapeError>;

struct TapeFile {
    std::string name;
    std::string bytes;
    con::Tape tape;
};

std::string withoutTrailingBlanks(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

bool endsWithTapeExtension(std::string_view name) {
    return name.size() > con::tapeExtension.size() &&
           con::upperCase(name.substr(name.size() - con::tapeExtension.size())) ==
               con::upperCase(con::tapeExtension);
}

bool allOf(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

// Reads a file as a tape; only a regular file is opened (a FIFO would block),
// and with `throughLinks` false a link is refused too.
TapeRead readTapeFile(const fs::path& path, std::string* bytes, bool throughLinks) {
    std::error_code error;
    const fs::file_status status = throughLinks ? fs::status(path, error) : fs::symlink_status(path, error);
    if (!fs::is_regular_file(status)) {
        return con::TapeError{"not a regular file"};
    }
    con::FileContents file = con::readFile(path, con::tapeSizeLimit + 1);
    if (file.outcome != con::ReadOutcome::Read) {
        return con::TapeError{"the file cannot be read"};
    }
    TapeRead read = con::decodeTape(file.bytes);
    if (bytes != nullptr) {
        *bytes = std::move(file.bytes);
    }
    return read;
}

// The names of the entries *.bxr of a folder, sorted; at most `limit`.
std::vector<std::string> tapeFileNames(const fs::path& folder, std::size_t limit) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end && names.size() < limit;
         it.increment(error)) {
        std::string name = con::textOfPath(it->path().filename());
        if (endsWithTapeExtension(name)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The sound tapes among a folder's files, oldest game first.
std::vector<TapeFile> soundTapes(const fs::path& folder, std::size_t limit, bool ownOnly) {
    std::vector<TapeFile> tapes;
    for (std::string& name : tapeFileNames(folder, limit)) {
        if (ownOnly && !isKeptTapeName(name)) {
            continue;
        }
        TapeFile file{std::move(name), {}, {}};
        TapeRead read = readTapeFile(folder / file.name, &file.bytes, !ownOnly);
        if (auto* tape = std::get_if<con::Tape>(&read)) {
            file.tape = std::move(*tape);
            tapes.push_back(std::move(file));
        }
    }
    std::stable_sort(tapes.begin(), tapes.end(), [](const TapeFile& a, const TapeFile& b) {
        return a.tape.header.recordedAt < b.tape.header.recordedAt;
    });
    return tapes;
}

// Our replays/, made when `create` and missing; never a link, which could
// lead the writes anywhere.
std::optional<fs::path> ownFolder(bool create) {
    const fs::path folder = con::resolveName(replaysFolderName);
    std::error_code error;
    if (create && !fs::exists(fs::symlink_status(folder, error))) {
        fs::create_directory(folder, error);
    }
    if (!fs::is_directory(fs::symlink_status(folder, error))) {
        return std::nullopt;
    }
    return folder;
}

// What a kept name says of the game, without the date: "-<seed>-<score>-<digest>.bxr".
std::string_view gameOfName(std::string_view name) {
    return name.substr(std::min(name.find('-'), name.size()));
}

// Whether the folder keeps a sound tape of that game, under any date (a file
// that only bears the name counts for nothing).
bool gameKept(const fs::path& folder, std::string_view name, const con::Tape& tape) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string there = it->path().filename().string();
        if (!isKeptTapeName(there) || gameOfName(there) != gameOfName(name)) {
            continue;
        }
        const TapeRead read = readTapeFile(it->path(), nullptr, false);
        const auto* kept = std::get_if<con::Tape>(&read);
        if (kept != nullptr && con::gameIdentity(*kept) == con::gameIdentity(tape)) {
            return true;
        }
    }
    return false;
}

// Writes a tape's bytes under its name, unless a tape of that game is kept
// already (under another name typed, date or encoding it is the one game).
bool storeTapeBytes(const fs::path& folder, const std::string& name, std::string_view bytes,
                    const con::Tape& tape) {
    const fs::path file = folder / name;
    if (gameKept(folder, name, tape)) {
        return true;
    }
    const std::string stem = name.substr(0, name.size() - con::tapeExtension.size());
    return con::replaceFileContents(file, stem + std::string(temporaryEnding), bytes);
}

// A kept name's stem followed by the temporary ending (and whatever the save
// adds to it).
bool isOurTemporary(std::string_view name) {
    const std::size_t at = name.find(temporaryEnding);
    return at != std::string_view::npos &&
           isKeptTapeName(std::string(name.substr(0, at)) + std::string(con::tapeExtension));
}

void clearStaleTemporaries(const fs::path& folder) {
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        const std::string name = con::textOfPath(it->path().filename());
        if (!isOurTemporary(name) || !fs::is_regular_file(fs::symlink_status(it->path(), statError))) {
            continue;
        }
        const auto written = fs::last_write_time(it->path(), statError);
        if (!statError && now - written > staleTemporaryAge) {
            con::removeEntry(it->path());
        }
    }
}

// The entries a kept tape may be behind: those of `table` and those of the
// file (another copy may have stored its own), each entry as often as the
// one of the two that has it more. nullopt when the file is there but
// cannot be read: then no one can say which tapes are still needed.
std::optional<std::vector<HallOfFameEntry>> entriesNeedingTapes(const HallOfFame& table) {
    std::vector<HallOfFameEntry> needed(table.begin(), table.end());
    const HallOfFameFileRead file = readVerifiedHallOfFame(con::resolveName(hallOfFameFileName));
    if (file.state == HallOfFameFileState::Damaged || file.state == HallOfFameFileState::Unreadable) {
        return std::nullopt;
    }
    const std::vector<HallOfFameEntry> fileOnly = newEntries(table, file.table);
    needed.insert(needed.end(), fileOnly.begin(), fileOnly.end());
    return needed;
}

// For each entry the oldest matching tape not yet claimed (of equal entries
// the older game stands higher, and the later one drops out first).
void claimEntryTapes(const std::vector<TapeFile>& tapes, const std::vector<HallOfFameEntry>& entries,
                     std::vector<bool>& kept) {
    std::vector<bool> claimed(tapes.size(), false);
    for (const HallOfFameEntry& entry : entries) {
        for (std::size_t i = 0; i < tapes.size(); ++i) {
            if (!claimed[i] && tapeMatches(tapes[i].tape, entry)) {
                claimed[i] = true;
                kept[i] = true;
                break;
            }
        }
    }
}

// Removes our own sound tapes that are neither among the newest games nor
// behind an entry. The folder is read before the hall of fame: a merge
// saves the table before it brings the tapes, so a tape seen here has its
// entry in the file read after.
void letGoOfOldTapes(const fs::path& folder, const HallOfFame& table) {
    const std::vector<TapeFile> tapes = soundTapes(folder, everyFile, true);
    const std::optional<std::vector<HallOfFameEntry>> entries = entriesNeedingTapes(table);
    if (!entries) {
        return;
    }
    std::vector<bool> kept(tapes.size(), false);
    const std::size_t recent = std::min(tapes.size(), keptRecentGames);
    std::fill(kept.end() - static_cast<std::ptrdiff_t>(recent), kept.end(), true);
    claimEntryTapes(tapes, *entries, kept);
    for (std::size_t i = 0; i < tapes.size(); ++i) {
        if (!kept[i]) {
            con::removeEntry(folder / tapes[i].name);
        }
    }
    clearStaleTemporaries(folder);
}

std::string modeText(int gameMode) {
    if (gameMode < 0 || gameMode > 2) {
        return "?";
    }
    return withoutTrailingBlanks(modeName(static_cast<GameMode>(gameMode)));
}

std::string padded(std::string text, std::size_t width, bool right) {
    if (text.size() < width) {
        text.insert(right ? 0 : text.size(), width - text.size(), ' ');
    }
    return text;
}

std::string localDateTime(std::int64_t unixSeconds) {
    if (unixSeconds <= 0) {
        return "date unknown";
    }
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    const std::tm* local = std::localtime(&seconds);
    std::array<char, 32> text{};
    if (local == nullptr || std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", local) == 0) {
        return "date unknown";
    }
    return text.data();
}

std::string minutesAndSeconds(double seconds) {
    const long long whole = std::max(0LL, static_cast<long long>(seconds));
    const long long rest = whole % 60;
    return std::to_string(whole / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace

std::string keptTapeName(const con::Tape& tape) {
    const std::int64_t recordedAt = std::max<std::int64_t>(0, tape.header.recordedAt);
    const int score = std::max(0, tape.outcome.score);
    return std::to_string(recordedAt) + "-" + std::to_string(tape.header.seed) + "-" + std::to_string(score) +
           "-" + con::gameIdentityDigits(tape) + std::string(con::tapeExtension);
}

bool isKeptTapeName(std::string_view name) {
    if (name.size() <= con::tapeExtension.size() ||
        name.substr(name.size() - con::tapeExtension.size()) != con::tapeExtension) {
        return false;
    }
    std::string_view stem = name.substr(0, name.size() - con::tapeExtension.size());
    for (int number = 0; number < 3; ++number) {
        const std::size_t dash = stem.find('-');
        if (dash == std::string_view::npos || !allOf(stem.substr(0, dash), "0123456789")) {
            return false;
        }
        stem.remove_prefix(dash + 1);
    }
    return stem.size() == digestDigits && allOf(stem, "0123456789abcdef");
}

bool tapeMatches(const con::Tape& tape, const HallOfFameEntry& entry) {
    const con::TapeOutcome& outcome = tape.outcome;
    return !outcome.name.empty() && outcome.gameMode >= 0 && outcome.gameMode <= 2 &&
           entry.mode == modeName(static_cast<GameMode>(outcome.gameMode)) &&
           entry.score == storedScore(outcome.score) && withoutTrailingBlanks(entry.name) == outcome.name;
}

bool keepTape(const con::Tape& tape, const HallOfFame& table) {
    const std::optional<fs::path> folder = ownFolder(true);
    if (!folder) {
        return false;
    }
    const std::string bytes = con::encodeTape(tape);
    if (!storeTapeBytes(*folder, keptTapeName(tape), bytes, tape)) {
        return false;
    }
    letGoOfOldTapes(*folder, table);
    return true;
}

bool keepTape(const con::Tape& tape) { return keepTape(tape, hallOfFame); }

std::vector<HallOfFameEntry> newEntries(const HallOfFame& before, const HallOfFame& after) {
    std::vector<HallOfFameEntry> pool(before.begin(), before.end());
    std::vector<HallOfFameEntry> added;
    for (const HallOfFameEntry& entry : after) {
        const auto twin = std::find(pool.begin(), pool.end(), entry);
        if (twin != pool.end()) {
            pool.erase(twin);
        } else {
            added.push_back(entry);
        }
    }
    return added;
}

int bringTapes(const fs::path& otherFile, std::span<const HallOfFameEntry> taken) {
    if (taken.empty()) {
        return 0;
    }
    const std::optional<fs::path> otherFolder =
        con::resolvePath(con::textOfPath(otherFile.parent_path() / std::string(replaysFolderName)));
    std::error_code error;
    if (!otherFolder || !fs::is_directory(*otherFolder, error)) {
        return 0;
    }
    const std::vector<TapeFile> tapes = soundTapes(*otherFolder, otherTapesLooked, false);
    std::vector<bool> wanted(tapes.size(), false);
    claimEntryTapes(tapes, std::vector<HallOfFameEntry>(taken.begin(), taken.end()), wanted);
    const std::optional<fs::path> folder =
        std::find(wanted.begin(), wanted.end(), true) == wanted.end() ? std::nullopt : ownFolder(true);
    int copied = 0;
    for (std::size_t i = 0; folder && i < tapes.size(); ++i) {
        if (wanted[i] &&
            storeTapeBytes(*folder, keptTapeName(tapes[i].tape), tapes[i].bytes, tapes[i].tape)) {
            ++copied;
        }
    }
    return copied;
}

std::string listingLine(const std::string& fileName, const con::Tape& tape) {
    const con::TapeOutcome& outcome = tape.outcome;
    return padded(localDateTime(tape.header.recordedAt), 16, false) + "  " +
           padded(modeText(outcome.gameMode), 8, false) + padded(std::to_string(outcome.score), 7, true) +
           "  " + padded(outcome.name.empty() ? "-" : outcome.name, 20, false) + "  " +
           padded(minutesAndSeconds(con::tapeSeconds(tape)), 6, true) + "  " + fileName;
}

std::string damagedLine(const std::string& fileName, std::string_view damage) {
    return "damaged: " + std::string(damage) + "  " + fileName;
}

std::vector<std::string> replayListing() {
    // Only read: a folder behind a link is listed too.
    const fs::path path = con::resolveName(replaysFolderName);
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        return {};
    }
    struct Sound {
        std::int64_t recordedAt;
        std::string line;
    };
    std::vector<Sound> sound;
    std::vector<std::string> damaged;
    for (const std::string& name : tapeFileNames(path, everyFile)) {
        const TapeRead read = readTapeFile(path / name, nullptr, true);
        if (const auto* tape = std::get_if<con::Tape>(&read)) {
            sound.push_back({tape->header.recordedAt, listingLine(name, *tape)});
        } else {
            damaged.push_back(damagedLine(name, std::get<con::TapeError>(read).message));
        }
    }
    std::stable_sort(sound.begin(), sound.end(),
                     [](const Sound& a, const Sound& b) { return a.recordedAt < b.recordedAt; });
    std::vector<std::string> lines;
    for (Sound& s : sound) {
        lines.push_back(std::move(s.line));
    }
    lines.insert(lines.end(), damaged.begin(), damaged.end());
    return lines;
}

void listReplays() {
    const std::vector<std::string> lines = replayListing();
    if (lines.empty()) {
        con::printLine("No replays are kept in " + std::string(replaysFolderName) + "/ yet.");
    }
    for (const std::string& line : lines) {
        con::printLine(line);
    }
}

}  // namespace brixfall
