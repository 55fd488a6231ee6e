// The part of the screen that changed since it was last shown, so the page
// redraws (and the browser composites) only that.
#pragma once

#include "console/render.h"

namespace brixfall::console {

struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelBox&) const = default;
};

// The smallest box holding every pixel that differs; the whole picture when
// the sizes differ; empty when the pictures are the same.
PixelBox changedArea(const RgbImage& before, const RgbImage& after);

// The same, looking only inside `within` (cut to the picture): what was
// redrawn there may have come out as it was.
PixelBox changedArea(const RgbImage& before, const RgbImage& after, const PixelBox& within);

// The smallest box holding both.
PixelBox joined(const PixelBox& a, const PixelBox& b);

}  // namespace brixfall::console
