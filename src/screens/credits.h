// The game's own credit texts: the title banner, the usage text and the farewell.
#pragma once

#include <array>
#include <string_view>

namespace brixfall {

inline constexpr std::string_view versionText = "1.54";
// After "Brixfall v1.54" on the usage text and the farewell.
inline constexpr std::string_view creditNotice = " - (c) 1996 the Brixfall team, freeware";
// Columns 29 to 67 of the title line: exactly 39 characters.
inline constexpr std::string_view titleCredit = "  -  a falling blocks game, freeware   ";
static_assert(titleCredit.size() == 39);

// The last lines the player sees.
inline constexpr std::array<std::string_view, 3> farewellCredits{
    "Thanks for playing! Brixfall is freeware: copy it and share it with friends.",
    "Written with love and too much coffee, for Zorvia and for every stacker.",
    "Till the next game... may your rows always be full!",
};
// A line of the full 80 columns would leave the cursor a row further down.
static_assert(farewellCredits[0].size() < 80 && farewellCredits[1].size() < 80 &&
              farewellCredits[2].size() < 80);

}  // namespace brixfall
