// BRIXFALL.DAT: one picture for the 320x200 screen, run-length coded with 256
// colours, whose 128-byte header is stored scrambled. The format is defined
// here once, for the screen that shows it and the tool that makes it. The
// decoder is a plain function over bytes, so that the screen, the tests and
// the fuzzer all run the same code.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brixfall {

inline constexpr int pictureScreenWidth = 320;
inline constexpr int pictureScreenHeight = 200;
inline constexpr int pictureShiftX = 66;  // the picture sits this far right of its header's window

// The header: version at byte 1, the window as four little-endian signed
// words (x0, y0, x1, y1) from byte 4. Each byte is stored as the true byte
// minus the scramble amount, wrapping in 8 bits.
inline constexpr std::size_t pictureHeaderSize = 128;
inline constexpr std::uint8_t pictureHeaderScramble = 0x5A;
inline constexpr int pictureVersion = 5;
inline constexpr std::size_t pictureVersionAt = 1;
inline constexpr std::size_t pictureWindowAt = 4;

// The pixel codes: a byte below pictureRunCode is one pixel of that colour;
// pictureRunCode + n (n up to pictureLongestRun) is n pixels of the colour in
// the next byte.
inline constexpr std::uint8_t pictureRunCode = 192;
inline constexpr int pictureLongestRun = 63;

// The last 769 bytes: the marker, then 256 colours of three 8-bit values.
inline constexpr std::uint8_t paletteMarker = 12;
inline constexpr std::size_t picturePaletteSize = 768;
// Header, pixel data at least up to the marker, marker and palette.
inline constexpr std::size_t pictureMinimumLength = pictureHeaderSize + 1 + picturePaletteSize;

enum class PictureOutcome { Shown, TooShort, BadVersion, BadWindow, BadMarker };

struct PictureWindow {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
    bool operator==(const PictureWindow&) const = default;
};

struct PaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0;  // 0 to 63
    bool operator==(const PaletteEntry&) const = default;
};

struct DecodedPicture {
    PictureOutcome outcome = PictureOutcome::TooShort;
    PictureWindow window;
    std::array<PaletteEntry, 256> palette{};
    // The 320x200 screen, row by row: the colour drawn at each pixel, or -1
    // where the picture drew nothing. Empty unless the outcome is Shown.
    std::vector<std::int16_t> pixels;
};

// The whole file in, the screen the picture leaves out.
DecodedPicture decodePicture(std::span<const std::uint8_t> file);

// The picture from BRIXFALL.DAT in the 256-colour mode, until a key; then
// back to the text screen with the banner to be drawn afresh.
void showPicture();

}  // namespace brixfall
