// The title banner behind every text screen, kept on text page 1.
#pragma once

namespace brixfall {

// Page 1 holds a valid copy of the banner; cleared by every switch to a
// graphics mode.
extern bool bannerDrawn;

void drawTitleBanner();

}  // namespace brixfall
