// The screen memory as an RGB picture, the way the VGA shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "screen.h"

namespace brixfall::console {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
};

// TextMode: 720 by 400, 9-dot cells (codes 192 to 223 repeat their eighth
// column in the ninth); graphics modes: their own size.
RgbImage renderScreen(const ScreenMemory& memory);

// Text dumps of the visible text page: 25 lines of 80 characters as UTF-8,
// and 25 lines of 80 two-digit hexadecimal colour pairs (foreground, background).
std::string textDump(const ScreenMemory& memory);
std::string attributeDump(const ScreenMemory& memory);

}  // namespace brixfall::console
