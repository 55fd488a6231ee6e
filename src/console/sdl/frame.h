// Drawing the screen's picture into the window: nearest-neighbour scaling
// into the 4:3 area, and only the part that changed.
#pragma once

#include <cstdint>
#include <span>

#include "console/render.h"
#include "console/sdl/presentation.h"

namespace brixfall::console {

bool isEmpty(const PictureRect& area);

// The smallest area holding every pixel that differs between two pictures
// of the same size, looking only inside `within` (all of them when not
// given); empty when they are the same there.
PictureRect changedArea(const RgbImage& before, const RgbImage& after);
PictureRect changedArea(const RgbImage& before, const RgbImage& after, const PictureRect& within);

// Copies `area` of one picture into another of the same size.
void copyArea(const RgbImage& from, RgbImage& to, const PictureRect& area);

// The window pixels that show the picture's `area` while the whole picture
// is shown in `place`.
PictureRect shownArea(const PictureRect& place, int pictureWidth, int pictureHeight, const PictureRect& area);

// The window pixels of `shown` (inside `place`), row by row into `out`
// (0x00RRGGBB), each row `outStride` pixels after the one before (0: packed,
// shown.width).
void scaleArea(const RgbImage& picture, const PictureRect& place, const PictureRect& shown,
               std::span<std::uint32_t> out, std::size_t outStride = 0);

}  // namespace brixfall::console
