/*
 * Builds the 256-entry colour table a display mode starts with. defaultPalette picks it by mode:
 * the full register set for PictureGraphics, one white entry on black for MonoGraphics, the 16
 * fixed colours otherwise. The register set is worked out from 6-bit levels, and its greys and
 * rings pass through the same rgbOf6Bit that other code can call for a single register.
 */
#include "palette.h"

#include <algorithm>
#include <cstdint>

namespace brixfall::console {
namespace {

// The index is made of bits: 1 adds blue, 2 green, 4 red, and 8 raises every component by 0x55.
// Entry 6 breaks the pattern, its green halved to 0x55, which gives brown instead of dark yellow.
constexpr std::array<Rgb, 16> standard = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

std::uint8_t eightBits(int sixBits) {
    // The top two bits are repeated at the bottom so that the range reaches both ends: 63 gives
    // 252 | 3 = 255, where a plain shift would stop at 252.
    const int v = std::clamp(sixBits, 0, 63);
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// The 256-colour mode's registers at start, in 6-bit components: the 16
// colours, 16 greys, then nine rings of 24 hues (three brightnesses, each in
// three saturations), then 8 blacks.
std::array<Rgb, 256> pictureDefaults() {
    std::array<Rgb, 256> palette{};
    std::copy(standard.begin(), standard.end(), palette.begin());
    constexpr std::array<int, 16> greys = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (std::size_t i = 0; i < greys.size(); ++i) palette[16 + i] = rgbOf6Bit(greys[i], greys[i], greys[i]);

    // Levels from the ring's low to its high component.
    constexpr std::array<std::array<int, 5>, 9> rings = {{
        {0, 16, 31, 47, 63},
        {31, 39, 47, 55, 63},
        {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},
        {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},
        {8, 10, 12, 14, 16},
        {11, 12, 13, 15, 16},
    }};
    // The rings follow the 16 colours and 16 greys; nine rings of 24 take the index from 32 to
    // 248.
    std::size_t next = 32;
    for (const auto& level : rings) {
        const int lo = level[0], hi = level[4];
        const auto add = [&](int r, int g, int b) { palette[next++] = rgbOf6Bit(r, g, b); };
        // Blue, towards magenta, red, yellow, green, cyan and back to blue.
        for (int i = 0; i < 4; ++i) add(level[static_cast<std::size_t>(i)], lo, hi);
        // Rising runs use levels 0 to 3 and falling runs 4 to 1, so each corner of the ring
        // appears once: six runs of four make 24.
        for (int i = 4; i > 0; --i) add(hi, lo, level[static_cast<std::size_t>(i)]);
        for (int i = 0; i < 4; ++i) add(hi, level[static_cast<std::size_t>(i)], lo);
        for (int i = 4; i > 0; --i) add(level[static_cast<std::size_t>(i)], hi, lo);
        for (int i = 0; i < 4; ++i) add(lo, hi, level[static_cast<std::size_t>(i)]);
        for (int i = 4; i > 0; --i) add(lo, level[static_cast<std::size_t>(i)], hi);
    }
    return palette;  // 248 to 255 stay black
}

}  // namespace

Rgb rgbOf6Bit(int red, int green, int blue) { return {eightBits(red), eightBits(green), eightBits(blue)}; }

std::array<Rgb, 256> defaultPalette(Mode mode) {
    if (mode == Mode::PictureGraphics) {
        // Worked out at the first request only; callers get a copy.
        static const std::array<Rgb, 256> defaults = pictureDefaults();
        return defaults;
    }
    std::array<Rgb, 256> palette{};
    if (mode == Mode::MonoGraphics) {
        palette[1] = {0xFF, 0xFF, 0xFF};
    } else {
        std::copy(standard.begin(), standard.end(), palette.begin());
    }
    return palette;
}

}  // namespace brixfall::console
