// The files delivered beside the program, in the order start-up tests them.
// The one list: the data build and the installation read it too (CMake picks
// the quoted names out of this file), and the tests copy these files.
#pragma once

#include <array>
#include <string_view>

namespace brixfall {

inline constexpr std::array<std::string_view, 4> deliveredFiles{
    "BRIXFALL.DAT",
    "BRIXFALL.CFG",
    "BRIXFALL.TXT",
    "BRIXFALL.ICO",
};

}  // namespace brixfall
