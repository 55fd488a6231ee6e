// What changed between two pictures, so that only that part is drawn again.
#pragma once

#include "console/display_rules.h"
#include "console/render.h"

namespace brixfall::console {

bool isEmpty(const PictureRect& area);

// The smallest area holding every pixel that differs between two pictures
// of the same size; empty when they are the same.
PictureRect changedArea(const RgbImage& before, const RgbImage& after);

}  // namespace brixfall::console
