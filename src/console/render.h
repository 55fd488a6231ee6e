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

// A rectangle of the rendered picture, in its pixels.
struct PictureArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PictureArea&) const = default;
};

// The whole picture renderScreen makes.
PictureArea pictureArea(const ScreenMemory& memory);

// The areas of the picture the changes touch, as a few rectangles (nearby
// rows and columns joined); the whole picture when the changes are whole.
std::vector<PictureArea> changedAreas(const ScreenMemory& memory, const ScreenChanges& changes);

// Renders `area` into `picture`, which has the size of the whole picture;
// the rest of `picture` stays as it was.
void renderArea(const ScreenMemory& memory, const PictureArea& area, RgbImage& picture);

// Text dumps of the visible text page: 25 lines of 80 characters as UTF-8,
// and 25 lines of 80 two-digit hexadecimal colour pairs (foreground, background).
std::string textDump(const ScreenMemory& memory);
std::string attributeDump(const ScreenMemory& memory);

}  // namespace brixfall::console
