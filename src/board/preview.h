// The next-piece preview in its box to the right of the well.
#pragma once

namespace brixfall {

// Shows kind 1 to 7 (turn 0) of set 0 or 1 in the preview box; the well is
// the current viewport again afterwards. Leaves the Playfield alone.
void drawPreview(int kind, int set);

}  // namespace brixfall
