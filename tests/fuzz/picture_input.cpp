// BRIXFALL.DAT as any file may hold it, decoded as the info screen draws it.
// The decoder is compared with a plain reading of the format: header
// unscrambled, runs of up to 63 pixels, rows not padded, the test for the
// bottom row made once per code.
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "screens/picture.h"

namespace brixfall::fuzz {

namespace {

constexpr int screenPixels = pictureScreenWidth * pictureScreenHeight;

// Two header bytes, low byte first, read as a signed 16-bit number. The casts wrap each sum to one
// byte, so the unscrambling works modulo 256. Unscrambled bytes 255 and 255 give 65535, which
// becomes -1.
int word(Input data, std::size_t at) {
    const int low = static_cast<std::uint8_t>(data[at] + pictureHeaderScramble);
    const int high = static_cast<std::uint8_t>(data[at + 1] + pictureHeaderScramble);
    const int value = low + 256 * high;
    return value >= 32768 ? value - 65536 : value;
}

// Pixels no run reaches stay -1. Colours take all of 0 to 255, so the wider signed type is needed
// to tell unpainted from painted.
std::vector<std::int16_t> referencePixels(Input data, const PictureWindow& w) {
    std::vector<std::int16_t> screen(screenPixels, -1);
    std::size_t next = pictureHeaderSize;
    int x = w.x0;
    int y = w.y0;
    // A run that starts on row y1 is still finished below it, as y is tested here once per code.
    // Marker and palette bytes are not held back: if the window is not yet full, they are read as
    // codes too.
    while (y <= w.y1 && next < data.size()) {
        int run = 1;
        std::uint8_t colour = data[next++];
        // 197 means the next byte repeated 197 & 63 = 5 times. 192 is a run of 0: it uses up its
        // colour byte and paints nothing.
        if (colour >= 192) {
            if (next >= data.size()) break;
            run = colour & 63;
            colour = data[next++];
        }
        for (; run > 0; --run) {
            const int sx = x + pictureShiftX;
            if (sx < pictureScreenWidth && y < pictureScreenHeight)
                screen[static_cast<std::size_t>(y * pictureScreenWidth + sx)] = colour;
            // With x0 beyond x1 this holds after each pixel, so the picture runs down one column.
            if (++x > w.x1) {
                x = w.x0;
                ++y;
            }
        }
    }
    return screen;
}

}  // namespace

int pictureInput(Input data) {
    const DecodedPicture picture = decodePicture(data);
    if (data.size() < pictureHeaderSize) {
        check(picture.outcome == PictureOutcome::TooShort, "a file without a whole header is too short");
    }
    if (picture.outcome != PictureOutcome::Shown) {
        check(picture.pixels.empty(), "a picture that is not shown draws nothing");
        return 0;
    }
    // Stands before the reads of data[1] and of the marker, whose index counts back from the end
    // and would wrap on a short file.
    check(data.size() >= pictureMinimumLength, "a shown picture has its header, marker and palette");
    check(static_cast<std::uint8_t>(data[1] + pictureHeaderScramble) == 5, "a shown picture is of version 5");
    const PictureWindow expected{word(data, 4), word(data, 6), word(data, 8), word(data, 10)};
    check(picture.window == expected, "the window is read from header bytes 4 to 11");
    const PictureWindow& w = picture.window;
    // Both corners are tested separately, so x0 may exceed x1. referencePixels relies on this
    // check, as it compares with the right and bottom screen edges only.
    check(w.x0 >= 0 && w.x1 <= 319 && w.y0 >= 0 && w.y1 <= 199 && w.x1 >= 0 && w.x0 <= 319 && w.y1 >= 0 &&
              w.y0 <= 199,
          "a shown picture's window lies on the screen");
    check(data[data.size() - picturePaletteSize - 1] == paletteMarker,
          "a shown picture has its palette marker");
    for (const PaletteEntry& entry : picture.palette) {
        check(entry.red <= 63 && entry.green <= 63 && entry.blue <= 63, "palette values are 6-bit");
    }
    check(picture.pixels.size() == static_cast<std::size_t>(screenPixels), "the screen is 320 by 200");
    check(picture.pixels == referencePixels(data, w), "the pixels are those of the format's runs");
    return 0;
}

}  // namespace brixfall::fuzz
