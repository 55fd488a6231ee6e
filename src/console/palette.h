// The colours the VGA card starts each display mode with.
#pragma once

#include <array>

#include "screen.h"

namespace brixfall::console {

// A DAC register's 6-bit components as 8-bit colour; values outside 0 to 63 are cut to it.
Rgb rgbOf6Bit(int red, int green, int blue);

// Colours of the pixel values when a mode starts: the 16 standard colours,
// black and white for MonoGraphics, the 256 default registers for PictureGraphics.
std::array<Rgb, 256> defaultPalette(Mode mode);

}  // namespace brixfall::console
