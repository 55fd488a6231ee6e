// The hall of fame: twelve best results of all modes, and BRIXFALL.HOF.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace brixfall {

struct HallOfFameEntry {
    std::string name = std::string(20, ' ');  // exactly 20 code page 437 bytes
    std::string mode = std::string(8, ' ');   // exactly 8: "Classic ", "Hard    ", "Bastard!"
    std::int16_t score = 0;
    bool operator==(const HallOfFameEntry&) const = default;
};

using HallOfFame = std::array<HallOfFameEntry, 12>;

extern HallOfFame hallOfFame;
extern bool hallOfFameChanged;

// The 8-character mode name stored with an entry.
std::string modeName(int gameMode);

// The first place (1 to 12) whose score is strictly lower, or nullopt.
std::optional<int> rankingPlace(const HallOfFame& table, long long score);

// A game score as the table stores it: above 32767 it is 32767.
std::int16_t storedScore(long long score);

bool saveHallOfFame();  // false when the file could not be written

}  // namespace brixfall
