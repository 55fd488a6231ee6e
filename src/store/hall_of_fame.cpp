/*
 * Keeps the table of best results in memory and converts it to and from its scrambled file.
 * Writing lays out the plain text, scrambles each byte by its position and appends a checksum of
 * the scrambled bytes; reading tests that checksum first, then unscrambles and checks the fields
 * before decoding them. Both ways of writing take the folder's lock and read the file again before
 * replacing it, so a sound table found there is kept or merged. A file that cannot be read stops
 * them, and so does the flag hallOfFameFileUnreadable.
 */
#include "store/hall_of_fame.h"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>
#include <utility>

#include "console/files.h"
#include "console/text.h"
#include "store/merge.h"
#include "store/safe_file.h"

namespace brixfall {

HallOfFame hallOfFame{};
bool hallOfFameChanged = false;
bool hallOfFameFileUnreadable = false;

namespace {

// Indexed by the value of GameMode. writtenMode compares stored fields with these exact eight
// characters, so changing a name makes files that hold the old one fail verification.
constexpr std::array<std::string_view, 3> modeNames{"Classic ", "Hard    ", "Bastard!"};

// A 16-bit score has at most six characters (-32768), so the count of blanks cannot go below zero;
// -5 becomes ten blanks and the two characters.
std::string scoreField(std::int16_t score) {
    std::string digits = std::to_string(score);
    return std::string(scoreFieldLength - digits.size(), ' ') + digits;
}

std::optional<std::string> readStoredBytes(const std::filesystem::path& path) {
    console::FileContents file = console::readFile(path, hallOfFameFileLength);
    if (file.outcome != console::ReadOutcome::Read || file.bytes.size() < hallOfFameFileLength) {
        return std::nullopt;
    }
    return std::move(file.bytes);
}

// The 480 plain bytes of what is stored; missing ones read as blanks.
std::string plainFromStored(std::string_view stored) {
    std::string plain(stored.substr(0, hallOfFameStoredLength));
    for (std::size_t i = 0; i < plain.size(); ++i) {
        plain[i] =
            static_cast<char>(unscrambleByte(static_cast<std::uint8_t>(plain[i]), static_cast<int>(i) + 1));
    }
    // Filled up after the loop, because the added blanks are already plain and must not be
    // unscrambled.
    plain.resize(hallOfFameStoredLength, ' ');
    return plain;
}

constexpr std::size_t entryCount = std::tuple_size_v<HallOfFame>;

// Entry i's mode and score text, after the names.
std::string_view recordAt(std::string_view plain, std::size_t i) {
    // The names take 12 * 20 = 240 bytes, so record i starts at 240 + 20 * i: the third entry's (i
    // = 2) at 280.
    return plain.substr(entryCount * entryNameLength + i * entryRecordLength, entryRecordLength);
}

bool writtenMode(std::string_view mode) {
    return mode.find_first_not_of(' ') == std::string_view::npos ||
           std::find(modeNames.begin(), modeNames.end(), mode) != modeNames.end();
}

// Blanks, or blanks then a minus or not and up to five digits, in 16 bits.
bool writtenScore(std::string_view field) {
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return true;  // the blank file's
    }
    // From the first non-blank on, only the sign and digits may follow, so a blank after or
    // between digits fails here although readScoreText would skip it.
    std::string_view digits = field.substr(first);
    const bool negative = digits.front() == '-';
    digits.remove_prefix(negative ? 1 : 0);
    // Five digits at most keep the value below within an int; the 16-bit range is tested at the
    // end, where -32768 passes and 32768 does not.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return negative ? -value >= std::numeric_limits<std::int16_t>::min()
                    : value <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace

std::string modeName(GameMode gameMode) {
    // A mode outside 0 to 2 takes the nearest name instead of reading past the array.
    return std::string(modeNames[static_cast<std::size_t>(std::clamp(static_cast<int>(gameMode), 0, 2))]);
}

std::int16_t storedScore(long long score) {
    return static_cast<std::int16_t>(std::clamp<long long>(score, std::numeric_limits<std::int16_t>::min(),
                                                           std::numeric_limits<std::int16_t>::max()));
}

// The game's own score is compared, so a game above 32767 still beats a
// stored 32767 and enters above it (stored as 32767 too).
std::optional<int> rankingPlace(const HallOfFame& table, long long score) {
    // Relies on the table being in descending order. An equal score stays ahead: 300 against 500,
    // 300, 300, 100 gets place 4. In an empty table, whose scores are 0, a game of 0 points gets
    // no place.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].score < score) {
            return static_cast<int>(i) + 1;
        }
    }
    return std::nullopt;
}

void insertAt(HallOfFame& table, int place, const HallOfFameEntry& entry) {
    const auto at = table.begin() + (std::clamp(place, 1, static_cast<int>(table.size())) - 1);
    // Moves from the back because the ranges overlap; the last entry is overwritten first and so
    // drops out. For place 12 the range is empty. `entry` must not refer to an element of `table`,
    // since the move comes before it is copied.
    std::move_backward(at, table.end() - 1, table.end());
    *at = entry;
}

bool insertEntry(HallOfFame& table, const HallOfFameEntry& entry) {
    // Compares the score already cut to 16 bits, so an entry stored as 32767 finds no place above
    // another 32767.
    const std::optional<int> place = rankingPlace(table, entry.score);
    if (!place) {
        return false;
    }
    insertAt(table, *place, entry);
    return true;
}

// Runs 1 to 13 and starts over: n = 13 gives 13, n = 14 gives 1. n must be at least 1.
int positionKey(int n) { return ((n - 1) % keyPeriod) + 1; }

std::uint8_t scrambleByte(std::uint8_t plain, int n) {
    // The largest sum is 255 + 87 + 13 = 355, so one subtraction is enough. Byte 250 with key 13
    // gives 350, stored as 94.
    int s = plain + scrambleBase + positionKey(n);
    if (s > 255) {
        s -= scrambleWrap;
    }
    return static_cast<std::uint8_t>(s);
}

std::uint8_t unscrambleByte(std::uint8_t stored, int n) {
    // The inverse with the same n: 94 with key 13 gives -6, which wraps back to 250.
    int p = stored - scrambleBase - positionKey(n);
    if (p < 0) {
        p += scrambleWrap;
    }
    return static_cast<std::uint8_t>(p);
}

int addToChecksum(int sum, std::uint8_t byte) {
    sum += byte;
    // Taking off the fold amount leaves the remainder modulo checksumFold as it was, so folding on
    // the way does not alter the final checksum.
    if (sum > checksumThreshold) {
        sum -= checksumFold;
    }
    return sum;
}

int finishChecksum(int sum) {
    // Goes one step below zero and then adds that step back: 600 runs through 344 and 88 to -168
    // and returns 88. An exact multiple returns 0, so the result fits in a byte.
    while (sum >= 0) {
        sum -= checksumFold;
    }
    return sum + checksumFold;
}

std::uint8_t hallOfFameChecksum(std::string_view stored) {
    int sum = 0;
    // Stops before the checksum byte, so storedFile can pass the bytes without it and
    // hallOfFameBytesPass the whole file.
    for (char byte : stored.substr(0, hallOfFameStoredLength)) {
        sum = addToChecksum(sum, static_cast<std::uint8_t>(byte));
    }
    return static_cast<std::uint8_t>(finishChecksum(sum));
}

std::string plainHallOfFameBytes(const HallOfFame& table) {
    std::string bytes;
    bytes.reserve(hallOfFameStoredLength);
    for (const HallOfFameEntry& entry : table) {
        bytes += console::padded(entry.name, entryNameLength);
    }
    for (const HallOfFameEntry& entry : table) {
        bytes += console::padded(entry.mode, entryModeLength) + scoreField(entry.score);
    }
    return bytes;
}

namespace {

std::string storedFile(std::string bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] =
            static_cast<char>(scrambleByte(static_cast<std::uint8_t>(bytes[i]), static_cast<int>(i) + 1));
    }
    // Must follow the scrambling, as the sum is taken over the stored bytes; the checksum byte
    // itself is not scrambled.
    bytes += static_cast<char>(hallOfFameChecksum(bytes));
    return bytes;
}

}  // namespace

std::string hallOfFameFileBytes(const HallOfFame& table) { return storedFile(plainHallOfFameBytes(table)); }

std::int16_t readScoreText(std::string_view text) {
    std::string compact;
    std::copy_if(text.begin(), text.end(), std::back_inserter(compact), [](char c) { return c != ' '; });
    const bool negative = !compact.empty() && compact.front() == '-';
    const std::string_view digits = std::string_view(compact).substr(negative ? 1 : 0);
    if (digits.empty()) {
        return 0;  // a field of blanks, or a lone minus
    }
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;  // garbage that passed the one-byte checksum by chance
        }
        // Capped so that a long run of digits cannot overflow; 100000 is still beyond 16 bits, so
        // storedScore turns it into the limit.
        value = std::min(value * 10 + (c - '0'), 100000LL);
    }
    return storedScore(negative ? -value : value);
}

HallOfFame tableFromStoredBytes(std::string_view stored) {
    const std::string plain = plainFromStored(stored);
    HallOfFame table{};
    const std::string_view bytes = plain;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string_view record = recordAt(bytes, i);
        table[i].name = std::string(bytes.substr(i * entryNameLength, entryNameLength));
        table[i].mode = std::string(record.substr(0, entryModeLength));
        table[i].score = readScoreText(record.substr(entryModeLength));
    }
    return table;
}

// All blanks, score fields too: unlike a saved empty table, whose scores read "0".
std::string blankHallOfFameFileBytes() { return storedFile(std::string(hallOfFameStoredLength, ' ')); }

namespace {

// Both callers hold the folder's lock here; the temporary name is fixed, so two copies saving at
// once would use the same one.
bool writeHallOfFameAt(const std::filesystem::path& file, std::string_view bytes) {
    return console::replaceFileContents(file, hallOfFameTemporaryName, bytes, saveStepHook);
}

}  // namespace

bool writeBlankHallOfFameFile() {
    const std::optional<std::filesystem::path> file = console::saveTarget(hallOfFameFileName);
    if (hallOfFameFileUnreadable || !file) {
        return false;
    }
    const console::FolderLock lock(*file, lockPatience);
    // Looked at only once the lock is requested, since another copy may have written a table after
    // the caller decided that a blank one was needed.
    switch (readVerifiedHallOfFame(*file).state) {
    case HallOfFameFileState::Sound: return true;        // another copy's, written meanwhile
    case HallOfFameFileState::Unreadable: return false;  // kept as it is
    case HallOfFameFileState::Missing:
    case HallOfFameFileState::Damaged: break;
    }
    return writeHallOfFameAt(*file, blankHallOfFameFileBytes());
}

bool hallOfFameBytesPass(std::string_view bytes) {
    if (bytes.size() < hallOfFameFileLength ||
        static_cast<std::uint8_t>(bytes[hallOfFameStoredLength]) != hallOfFameChecksum(bytes)) {
        return false;
    }
    // The names are not checked, as they may hold any bytes. In 481 zero bytes the first mode byte
    // (n = 241, key 7) unscrambles to 162, which is in no mode name.
    const std::string plain = plainFromStored(bytes);
    for (std::size_t i = 0; i < entryCount; ++i) {
        const std::string_view record = recordAt(plain, i);
        if (!writtenMode(record.substr(0, entryModeLength)) ||
            !writtenScore(record.substr(entryModeLength))) {
            return false;
        }
    }
    return true;
}

HallOfFameFileRead readVerifiedHallOfFame(const std::filesystem::path& path) {
    const console::FileContents file = console::readFile(path, hallOfFameFileLength);
    switch (file.outcome) {
    case console::ReadOutcome::Missing: return {HallOfFameFileState::Missing};
    case console::ReadOutcome::Unreadable: return {HallOfFameFileState::Unreadable};
    case console::ReadOutcome::Read: break;
    }
    if (!hallOfFameBytesPass(file.bytes)) {
        return {HallOfFameFileState::Damaged};
    }
    return {HallOfFameFileState::Sound, tableFromStoredBytes(file.bytes)};
}

bool verifyHallOfFameFile(const std::filesystem::path& path) {
    return readVerifiedHallOfFame(path).state == HallOfFameFileState::Sound;
}

std::optional<HallOfFame> readHallOfFameFile(const std::filesystem::path& path) {
    const std::optional<std::string> bytes = readStoredBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return tableFromStoredBytes(*bytes);
}

bool storeHallOfFame(HallOfFame& table) {
    const std::optional<std::filesystem::path> file = console::saveTarget(hallOfFameFileName);
    if (hallOfFameFileUnreadable || !file) {
        return false;
    }
    const console::FolderLock lock(*file, lockPatience);
    const HallOfFameFileRead now = readVerifiedHallOfFame(*file);
    if (now.state == HallOfFameFileState::Unreadable) {
        return false;
    }
    // Merged in a copy, so a failed write leaves the caller's table untouched. A missing or
    // damaged file adds nothing and is replaced.
    HallOfFame merged = table;
    if (now.state == HallOfFameFileState::Sound) {
        mergeTables(merged, now.table);
    }
    if (!writeHallOfFameAt(*file, hallOfFameFileBytes(merged))) {
        return false;
    }
    table = merged;
    return true;
}

// What the merge brings in reaches the file but not the caller's table.
bool saveHallOfFameTable(const HallOfFame& table) {
    HallOfFame copy = table;
    return storeHallOfFame(copy);
}

// Does not touch hallOfFameChanged; clearing it after a success is up to the caller.
bool saveHallOfFame() { return storeHallOfFame(hallOfFame); }

}  // namespace brixfall
