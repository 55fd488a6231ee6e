// Code page 437 glyphs, generated at build time from the console fonts.
#pragma once

#include <array>
#include <cstdint>

namespace brixfall::console {

// Row r of glyph c: bit 7 is the leftmost pixel.
extern const std::array<std::array<std::uint8_t, 16>, 256> glyphs8x16;
extern const std::array<std::array<std::uint8_t, 8>, 256> glyphs8x8;

}  // namespace brixfall::console
