// "/addhof FILE": brings the results of another copy's hall of fame into ours.
#pragma once

#include <string>
#include <string_view>

#include "store/hall_of_fame.h"

namespace brixfall {

// Takes each entry of `other` in turn that beats some own score and is not
// already there with the same name and mode at an equal or higher score.
// Returns how many were taken.
int mergeTables(HallOfFame& own, const HallOfFame& other);

// The file name of a merge command line: after the word, blanks trimmed.
std::string mergeFileName(std::string_view commandLine);

// Tests, reads, merges and saves, printing its lines; always ends the program.
[[noreturn]] void mergeHallOfFame(std::string_view commandLine);

}  // namespace brixfall
