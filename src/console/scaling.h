// Drawing the screen's picture at the size a display plan gives, and only
// the part that changed: the same pixels whether drawn whole or in parts.
#pragma once

#include <cstdint>
#include <span>

#include "display_rules.h"
#include "render.h"

namespace brixfall::console {

// The output pixels that show the picture's `area` while the whole picture
// is drawn as `plan` says (with smoothing, those it blends into too).
PictureRect shownArea(const DisplayPlan& plan, int pictureWidth, int pictureHeight, const PictureRect& area);

// The output pixels of `shown` (inside the plan's target), row by row into
// `out` (0x00RRGGBB), each row `outStride` pixels after the one before (0:
// packed, shown.width), so that they can go straight into an output's own
// pixels. Nothing is written when `shown` reaches outside the target or
// `out` is too small.
void drawPictureArea(const RgbImage& picture, const DisplayPlan& plan, const PictureRect& shown,
                     std::span<std::uint32_t> out, std::size_t outStride = 0);

}  // namespace brixfall::console
