// The hall of fame: twelve best results of all modes, and BRIXFALL.HOF.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "store/settings.h"

namespace brixfall {

struct HallOfFameEntry {
    std::string name = std::string(20, ' ');  // exactly 20 code page 437 bytes
    std::string mode = std::string(8, ' ');   // exactly 8: "Classic ", "Hard    ", "Bastard!"
    std::int16_t score = 0;
    bool operator==(const HallOfFameEntry&) const = default;
};

using HallOfFame = std::array<HallOfFameEntry, 12>;

extern HallOfFame hallOfFame;
// Set when the table changed since it was last saved: by name entry; the
// save right after name entry clears it again when it succeeds.
extern bool hallOfFameChanged;
// Set by start-up when BRIXFALL.HOF is there but could not be read: the file
// is kept as it is, and no save of this run writes over it.
extern bool hallOfFameFileUnreadable;

// The 8-character mode name stored with an entry.
std::string modeName(GameMode gameMode);

// The first place (1 to 12) whose score is strictly lower, or nullopt.
std::optional<int> rankingPlace(const HallOfFame& table, long long score);

// A game score as the table stores it: above 32767 it is 32767.
std::int16_t storedScore(long long score);

// Stores the table in memory (storeHallOfFame): afterwards it holds what
// other copies saved too. False when the file could not be written.
bool saveHallOfFame();

// The file: 480 scrambled bytes (the 12 names, then 12 records of mode and
// right-aligned score text) and one checksum byte over what is stored.
inline constexpr std::string_view hallOfFameFileName = "BRIXFALL.HOF";
inline constexpr std::string_view hallOfFameTemporaryName = "BRIXFALL.TMP";
inline constexpr std::size_t entryNameLength = 20;
inline constexpr std::size_t entryModeLength = 8;
inline constexpr std::size_t scoreFieldLength = 12;
inline constexpr std::size_t entryRecordLength = entryModeLength + scoreFieldLength;
inline constexpr std::size_t hallOfFameStoredLength = 480;
inline constexpr std::size_t hallOfFameFileLength = hallOfFameStoredLength + 1;

// The scrambler: every byte 0 to 255 comes back, because scrambleBase plus
// the largest key stays below the wrap value.
inline constexpr int scrambleBase = 87;   // B
inline constexpr int scrambleWrap = 256;  // W
inline constexpr int keyPeriod = 13;      // P
static_assert(scrambleWrap == 256 && scrambleBase + keyPeriod <= 255);

// The checksum (shared with the data-file test): a running sum folded by
// checksumFold whenever it passes checksumThreshold, so it stays in 16 bits.
inline constexpr int checksumThreshold = 30000;  // T
inline constexpr int checksumFold = 256;         // F: any single-byte change shows
static_assert(checksumThreshold + 255 <= 32767 && checksumFold <= 256);

// n counts from 1 over the 480 scrambled bytes, names and records alike.
int positionKey(int n);
std::uint8_t scrambleByte(std::uint8_t plain, int n);
std::uint8_t unscrambleByte(std::uint8_t stored, int n);

// One step of the running sum, and its end: the sum modulo checksumFold.
int addToChecksum(int sum, std::uint8_t byte);
int finishChecksum(int sum);
std::uint8_t hallOfFameChecksum(std::string_view stored);

std::string plainHallOfFameBytes(const HallOfFame& table);  // the 480 bytes before scrambling
std::string hallOfFameFileBytes(const HallOfFame& table);   // the whole 481-byte file
// The table from 480 stored bytes (missing ones read as blanks); fields that are not numbers read as 0.
HallOfFame tableFromStoredBytes(std::string_view stored);
// The score field's text: blanks ignored, an optional minus, digits; else 0.
std::int16_t readScoreText(std::string_view text);

// BRIXFALL.HOF of 480 scrambled blanks: 12 empty entries, where the file is
// missing or fails verification (behind a link, the file it leads to is
// replaced). Decided under the folder's lock, so a table another copy saved
// meanwhile is kept. False when it could not be written.
bool writeBlankHallOfFameFile();
std::string blankHallOfFameFileBytes();

// At least 481 bytes whose byte 481 is the checksum of the 480 before it, and
// whose fields are ones the game writes: each mode one of the three or eight
// blanks, each score field blanks or a whole number of the 16-bit range.
// Garbage can match a one-byte checksum (481 zero bytes do); it fails here.
bool hallOfFameBytesPass(std::string_view bytes);

// A hall-of-fame file read once: verified and decoded from the same bytes, so
// a file changed between two openings can never be taken unverified.
enum class HallOfFameFileState {
    Sound,       // passed; `table` holds it
    Damaged,     // read whole, failed verification: the only kind start-up replaces
    Missing,     // not there
    Unreadable,  // there, but it could not be read: kept
};
struct HallOfFameFileRead {
    HallOfFameFileState state = HallOfFameFileState::Missing;
    HallOfFame table{};
};
HallOfFameFileRead readVerifiedHallOfFame(const std::filesystem::path& path);

bool verifyHallOfFameFile(const std::filesystem::path& path);
// nullopt when the file cannot be read or is too short; not verified.
std::optional<HallOfFame> readHallOfFameFile(const std::filesystem::path& path);
// Saves `table` to BRIXFALL.HOF: under the folder's lock the file is read
// again and what another copy stored since is merged into `table` by the
// merge's rules (our own entries, read at start, meet their twins there and
// are not doubled), then the whole is written through a temporary file.
// Refused when start-up could not read the file, or when it cannot be read
// now; `table` is then as it was.
bool storeHallOfFame(HallOfFame& table);
// The same for a copy of `table`.
bool saveHallOfFameTable(const HallOfFame& table);

// Puts `entry` at `place` (1 to 12); the entries from there move down one
// place and the one in place 12 drops out.
void insertAt(HallOfFame& table, int place, const HallOfFameEntry& entry);

// Places `entry` in front of the first strictly lower score; entry 12 drops
// out. False (and no change) when no score is lower.
bool insertEntry(HallOfFame& table, const HallOfFameEntry& entry);

}  // namespace brixfall
