// Small hall-of-fame tables for tests: entries written as short texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "store/hall_of_fame.h"

namespace brixfall::testing {

inline std::string padTo(std::string_view text, std::size_t width) {
    std::string padded(text.substr(0, width));
    padded.resize(width, ' ');
    return padded;
}

// Name and mode padded with blanks as the table holds them.
inline HallOfFameEntry entry(std::string_view name, std::string_view mode, int score) {
    return {padTo(name, entryNameLength), padTo(mode, entryModeLength), static_cast<std::int16_t>(score)};
}

// The given entries from place 1 on, empty entries after them.
inline HallOfFame table(std::initializer_list<HallOfFameEntry> entries) {
    HallOfFame result{};
    std::size_t place = 0;
    for (const HallOfFameEntry& e : entries) {
        result.at(place++) = e;
    }
    return result;
}

// Twelve entries with the scores given, best first.
inline HallOfFame tableOfScores(std::initializer_list<int> scores) {
    HallOfFame result{};
    std::size_t place = 0;
    for (int score : scores) {
        result.at(place) = entry("Player " + std::to_string(place + 1), "Classic", score);
        ++place;
    }
    return result;
}

}  // namespace brixfall::testing
