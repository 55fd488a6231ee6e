// What changed between two pictures, so that only that part is drawn again.
#pragma once

#include "console/display_rules.h"
#include "console/render.h"

namespace brixfall::console {

bool isEmpty(const PictureRect& area);

// The smallest area holding every pixel that differs between two pictures
// of the same size, looking only inside `within` (all of them when not
// given); empty when they are the same there.
PictureRect changedArea(const RgbImage& before, const RgbImage& after);
PictureRect changedArea(const RgbImage& before, const RgbImage& after, const PictureRect& within);

// Copies `area` of one picture into another of the same size.
void copyArea(const RgbImage& from, RgbImage& to, const PictureRect& area);

}  // namespace brixfall::console
