// The kept tapes in the game folder's replays/: the last games played and
// the game behind each entry of the hall of fame.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/tape.h"
#include "store/hall_of_fame.h"

namespace brixfall {

inline constexpr std::string_view replaysFolderName = "replays";
// The newest games kept whatever their score.
inline constexpr std::size_t keptRecentGames = 20;
// At most this many files are looked at in another copy's replays/.
inline constexpr std::size_t otherTapesLooked = 1000;

// The name a tape is kept under, made of numbers only, so that nothing a
// tape holds reaches a path: <recordedAt>-<seed>-<score>-<digest>.bxr, the
// digest the game's identity digits (console::gameIdentityDigits). Two copies
// that save different games at once never pick one name; a game is kept once
// whatever its name typed, date or encoding.
std::string keptTapeName(const console::Tape& tape);
// Whether a file name is one keptTapeName gives: only such files are ever
// removed.
bool isKeptTapeName(std::string_view name);

// Whether the tape is the game behind the entry: the same name (the
// entry's without its trailing blanks), mode and stored score.
bool tapeMatches(const console::Tape& tape, const HallOfFameEntry& entry);

// Keeps the tape in replays/ (made when missing), then lets go of the kept
// tapes that are neither among the newest games nor behind an entry of
// `table` or of BRIXFALL.HOF as it is now. False when the tape could not be
// kept (a read-only folder, a full disk, replays/ not a folder); the game
// and its files are never touched.
bool keepTape(const console::Tape& tape, const HallOfFame& table);
bool keepTape(const console::Tape& tape);  // with the program's table

// The entries of `after` that `before` lacks, once for each time.
std::vector<HallOfFameEntry> newEntries(const HallOfFame& before, const HallOfFame& after);

// After a merge took `taken` from the hall of fame file `otherFile`: the
// tapes of those entries found in the replays/ beside that file are copied
// into ours. Returns how many were copied.
int bringTapes(const std::filesystem::path& otherFile, std::span<const HallOfFameEntry> taken);

// One line for each file *.bxr in replays/, oldest game first, damaged
// files last: date and time of the start (local time), mode, score, name,
// length (m:ss), file name.
std::vector<std::string> replayListing();
// One line of the listing: a sound tape's, and a damaged file's.
std::string listingLine(const std::string& fileName, const console::Tape& tape);
std::string damagedLine(const std::string& fileName, std::string_view damage);

// "/replays": prints the listing on standard output.
void listReplays();

}  // namespace brixfall
