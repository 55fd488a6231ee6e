// The title banner behind every text screen, kept on text page 1.
#pragma once

namespace brixfall {

// Whether text page 1 holds the bare banner, so that drawing it is one page
// copy. Set by drawing it in full; read-only elsewhere.
extern bool bannerDrawn;

void drawTitleBanner();

// A mode switch empties the saved page: every switch to a graphics mode (a
// game, through the dispatcher; the picture) and the start of a run call this.
void forgetBanner();

}  // namespace brixfall
