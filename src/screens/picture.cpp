#include "screens/picture.h"

#include <optional>

#include "console/files.h"
#include "console/screen.h"
#include "screens/banner.h"
#include "screens/screen_keys.h"
#include "store/data_file.h"

namespace brixfall {

namespace {

// Far beyond any picture of 320 by 200: a larger file is not read into memory.
constexpr std::uint64_t largestPictureFile = 16 * 1024 * 1024;

int signedWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    const int word = bytes[at] + 256 * bytes[at + 1];
    return word >= 32768 ? word - 65536 : word;
}

PaletteEntry paletteEntry(std::span<const std::uint8_t> bytes, std::size_t reg) {
    return {static_cast<std::uint8_t>(bytes[3 * reg] / 4), static_cast<std::uint8_t>(bytes[3 * reg + 1] / 4),
            static_cast<std::uint8_t>(bytes[3 * reg + 2] / 4)};
}

bool onScreen(int x, int y) { return x >= 0 && x < pictureScreenWidth && y >= 0 && y < pictureScreenHeight; }

// Takes the pixel codes that follow the header and plots their runs; the end of the
// bytes ends the picture early.
void decodeRuns(const PictureWindow& window, std::span<const std::uint8_t> file, DecodedPicture& picture) {
    std::size_t next = pictureHeaderSize;
    int x = window.x0;
    int y = window.y0;
    // The test is made per code, not per pixel: the last run is completed
    // even beyond the bottom row, as the file format's reader always did.
    while (y <= window.y1 && next < file.size()) {
        const std::uint8_t code = file[next++];
        int run = 1;
        std::uint8_t colour = code;
        if (code >= pictureRunCode) {
            if (next >= file.size()) {
                return;
            }
            run = code & pictureLongestRun;
            colour = file[next++];
        }
        for (int i = 0; i < run; ++i) {
            const int screenX = x + pictureShiftX;
            if (onScreen(screenX, y)) {
                picture.pixels[static_cast<std::size_t>(y * pictureScreenWidth + screenX)] = colour;
            }
            if (++x > window.x1) {
                ++y;
                x = window.x0;
            }
        }
    }
}

struct PictureHeader {
    int version = 0;
    PictureWindow window;
};

// The header as stored: unscrambled, then its version and window read.
PictureHeader readPictureHeader(std::span<const std::uint8_t> stored) {
    if (stored.size() < pictureHeaderSize) {
        return {};
    }
    std::array<std::uint8_t, pictureHeaderSize> header{};
    for (std::size_t i = 0; i < pictureHeaderSize; ++i) {
        header[i] = static_cast<std::uint8_t>(stored[i] + pictureHeaderScramble);
    }
    constexpr std::size_t w = pictureWindowAt;
    return {header[pictureVersionAt],
            {signedWord(header, w), signedWord(header, w + 2), signedWord(header, w + 4),
             signedWord(header, w + 6)}};
}

// Shown when version and window pass, else what failed. All four edges
// must lie on the 320x200 screen.
PictureOutcome checkPictureHeader(const PictureHeader& header) {
    if (header.version != pictureVersion) {
        return PictureOutcome::BadVersion;
    }
    const PictureWindow& w = header.window;
    const auto inRange = [](int value, int last) { return value >= 0 && value <= last; };
    constexpr int right = pictureScreenWidth - 1, bottom = pictureScreenHeight - 1;
    if (!inRange(w.x0, right) || !inRange(w.x1, right) || !inRange(w.y0, bottom) || !inRange(w.y1, bottom)) {
        return PictureOutcome::BadWindow;
    }
    return PictureOutcome::Shown;
}

std::size_t markerAt(std::span<const std::uint8_t> file) { return file.size() - picturePaletteSize - 1; }

// Header, length and marker in this order, the header read from the file.
PictureOutcome checkPictureFile(std::span<const std::uint8_t> file, const PictureHeader& header) {
    if (file.size() < pictureHeaderSize) {
        return PictureOutcome::TooShort;
    }
    if (const PictureOutcome outcome = checkPictureHeader(header); outcome != PictureOutcome::Shown) {
        return outcome;
    }
    if (file.size() < pictureMinimumLength) {
        return PictureOutcome::TooShort;
    }
    return file[markerAt(file)] == paletteMarker ? PictureOutcome::Shown : PictureOutcome::BadMarker;
}

// The whole of BRIXFALL.DAT; nothing when it cannot be read.
std::vector<std::uint8_t> readPictureFile() {
    std::optional<console::InputFile> file = console::openRead(dataFileName);
    if (!file) {
        return {};
    }
    const std::uint64_t length = console::fileLength(*file);
    if (length > largestPictureFile) {
        return {};
    }
    return console::readBytes(*file, static_cast<std::size_t>(length));
}

void drawPicture(const DecodedPicture& picture) {
    using namespace console;
    locate(13, 13);
    setTextColour(14);
    printText("Please Wait...");
    for (std::size_t reg = 0; reg < picture.palette.size(); ++reg) {
        const PaletteEntry& entry = picture.palette[reg];
        setPaletteRegister(static_cast<int>(reg), entry.red, entry.green, entry.blue);
    }
    for (int y = 0; y < pictureScreenHeight; ++y) {
        for (int x = 0; x < pictureScreenWidth; ++x) {
            const int colour = picture.pixels[static_cast<std::size_t>(y * pictureScreenWidth + x)];
            if (colour >= 0) {
                setPixel(x, y, colour);
            }
        }
    }
}

}  // namespace

DecodedPicture decodePicture(std::span<const std::uint8_t> file) {
    DecodedPicture picture;
    const PictureHeader header = readPictureHeader(file);
    picture.window = header.window;
    picture.outcome = checkPictureFile(file, header);
    if (picture.outcome != PictureOutcome::Shown) {
        return picture;
    }
    const std::span<const std::uint8_t> colours = file.subspan(markerAt(file) + 1);
    for (std::size_t reg = 0; reg < picture.palette.size(); ++reg) {
        picture.palette[reg] = paletteEntry(colours, reg);
    }
    picture.pixels.assign(static_cast<std::size_t>(pictureScreenWidth * pictureScreenHeight), -1);
    decodeRuns(header.window, file, picture);
    return picture;
}

void showPicture() {
    console::setMode(console::Mode::PictureGraphics);
    forgetBanner();
    // A failed check shows nothing; the key still brings the menu back.
    const DecodedPicture picture = decodePicture(readPictureFile());
    if (picture.outcome == PictureOutcome::Shown) {
        drawPicture(picture);
    }
    waitForAnyKey();
    console::setMode(console::Mode::TextMode);
}

}  // namespace brixfall
