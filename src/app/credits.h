// The game's own credit texts.
#pragma once

#include <string_view>

namespace brixfall {

inline constexpr std::string_view versionText = "1.54";
// After "Brixfall v1.54" on the usage text and the farewell.
inline constexpr std::string_view creditNotice = " - (c) 1996 the Brixfall team, freeware";
// Columns 29 to 67 of the title line: exactly 39 characters.
inline constexpr std::string_view titleCredit = "  -  a falling blocks game, freeware   ";
static_assert(titleCredit.size() == 39);

}  // namespace brixfall
