// BRIXFALL.DAT: one 320x200 picture, run-length coded with 256 colours, whose
// 128-byte header is stored scrambled. The decoder is a plain function over
// bytes so that tests and the fuzzer can feed it anything.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brixfall {

inline constexpr int pictureScreenWidth = 320;
inline constexpr int pictureScreenHeight = 200;
inline constexpr int pictureShiftX = 66;  // the picture sits this far right of its header's window
inline constexpr std::size_t pictureHeaderSize = 128;
inline constexpr std::size_t picturePaletteSize = 768;
inline constexpr std::size_t pictureBlockSize = 512;
inline constexpr std::uint8_t paletteMarker = 12;
// Header, pixel data at least up to the marker, marker and palette.
inline constexpr std::size_t pictureMinimumLength = pictureHeaderSize + 1 + picturePaletteSize;

enum class PictureOutcome { Shown, TooShort, BadVersion, BadWindow, BadMarker };

struct PictureWindow {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
    bool operator==(const PictureWindow&) const = default;
};

struct PictureHeader {
    int version = 0;
    PictureWindow window;
};

// The header as stored: unscrambled, then its version and window read.
PictureHeader readPictureHeader(std::span<const std::uint8_t> stored);
// Shown when version and window pass, else what failed.
PictureOutcome checkPictureHeader(const PictureHeader& header);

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
