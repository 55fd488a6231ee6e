#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/files.h"
#include "console/screen.h"
#include "console/text.h"
#include "screens/banner.h"
#include "screens/picture.h"
#include "screens/screen_keys.h"
#include "screens/screens.h"
#include "store/data_file.h"

namespace brixfall {

namespace {

constexpr int boxColumn = 19;

// One row of the box: frame colour 7, `inner` (if any) in colour 15, `tail` in 7.
struct InfoRow {
    int row;
    std::string_view head;
    std::string_view inner;
    std::string_view tail;
};

constexpr std::array<InfoRow, 19> infoRows{{
    {5, "╔══════════════════════════════════════════╗", "", ""},
    {6, "║                -  INFO  -                ║", "", ""},
    {7, "║                                          ║", "", ""},
    {8, "║                                          ║", "", ""},
    {9, "║", " With love, I wrote and dedicate          ", "║"},
    {10, "║", " this game  for the sweetest  girl in the", " ║"},
    {11, "║", " world.. Zorvia \x03", " (Press 'M' to see her!) ║"},
    {12, "║                                          ", "", "║"},
    {13, "║", " Steering:                                ", "║"},
    {14, "║", " Right: Move the falling blocks right     ", "║"},
    {15, "║", " Left : Move the falling blocks left      ", "║"},
    {16, "║", " Up   : Rotate                            ", "║"},
    {17, "║", " Down : Accelerate by one cell            ", "║"},
    {18, "║", " Space: Drop block (Button1 for Joystick) ", "║"},
    {19, "║", " P    : Pause                             ", "║"},
    {20, "║", " S    : Switch sound on/off               ", "║"},
    {21, "║                                          ║", "", ""},
    {22, "║             <Press any key>              ║", "", ""},
    {23, "╚══════════════════════════════════════════╝", "", ""},
}};

void drawInfoBox() {
    using namespace console;
    setTextColour(7, 0);
    for (const InfoRow& line : infoRows) {
        locate(line.row, boxColumn);
        printText(cp437(line.head));
        if (!line.inner.empty()) {
            setTextColour(15);
            // Plain bytes: the heart is code 3 itself.
            printText(line.inner);
            setTextColour(7);
        }
        printText(cp437(line.tail));
    }
}

int signedWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    const int word = bytes[at] + 256 * bytes[at + 1];
    return word >= 32768 ? word - 65536 : word;
}

// Takes the pixel codes one by one and plots their runs; `nextByte` gives
// nullopt at the end of the data, which ends the picture early.
template <class NextByte, class Plot>
void decodeRuns(const PictureWindow& window, NextByte nextByte, Plot plot) {
    int x = window.x0;
    int y = window.y0;
    // The test is made per code, not per pixel: the last run is completed
    // even beyond the bottom row, as the file format's reader always did.
    while (y <= window.y1) {
        const std::optional<std::uint8_t> code = nextByte();
        if (!code) {
            return;
        }
        int run = 1;
        std::uint8_t colour = *code;
        if (*code >= 192) {
            run = *code & 63;
            const std::optional<std::uint8_t> runColour = nextByte();
            if (!runColour) {
                return;
            }
            colour = *runColour;
        }
        for (int i = 0; i < run; ++i) {
            plot(x + pictureShiftX, y, colour);
            if (++x > window.x1) {
                ++y;
                x = window.x0;
            }
        }
    }
}

PaletteEntry paletteEntry(std::span<const std::uint8_t> bytes, std::size_t reg) {
    return {static_cast<std::uint8_t>(bytes[3 * reg] / 4), static_cast<std::uint8_t>(bytes[3 * reg + 1] / 4),
            static_cast<std::uint8_t>(bytes[3 * reg + 2] / 4)};
}

bool onScreen(int x, int y) { return x >= 0 && x < pictureScreenWidth && y >= 0 && y < pictureScreenHeight; }

// The file's pixel data in 512-byte blocks, taken one byte at a time.
class BlockReader {
public:
    explicit BlockReader(console::InputFile& file) : file_(file) {}
    std::optional<std::uint8_t> operator()() {
        if (next_ >= block_.size()) {
            block_ = console::readBytes(file_, pictureBlockSize);
            next_ = 0;
            if (block_.empty()) {
                return std::nullopt;
            }
        }
        return block_[next_++];
    }

private:
    console::InputFile& file_;
    std::vector<std::uint8_t> block_;
    std::size_t next_ = 0;
};

// False when a check failed and nothing was drawn.
bool drawPictureFile() {
    using namespace console;
    std::optional<InputFile> file = openRead("BRIXFALL.DAT");
    if (!file) {
        return false;
    }
    const std::vector<std::uint8_t> stored = readBytes(*file, pictureHeaderSize);
    const PictureHeader header = readPictureHeader(stored);
    if (checkPictureHeader(header) != PictureOutcome::Shown) {
        return false;
    }
    const std::uint64_t length = fileLength(*file);
    if (length < pictureMinimumLength || !seekTo(*file, length - picturePaletteSize - 1)) {
        return false;
    }
    if (readBytes(*file, 1) != std::vector<std::uint8_t>{paletteMarker}) {
        return false;
    }

    locate(13, 13);
    setTextColour(14);
    printText("Please Wait...");

    const std::vector<std::uint8_t> colours = readBytes(*file, picturePaletteSize);
    if (colours.size() < picturePaletteSize) {
        return false;
    }
    for (std::size_t reg = 0; reg < 256; ++reg) {
        const PaletteEntry entry = paletteEntry(colours, reg);
        setPaletteRegister(static_cast<int>(reg), entry.red, entry.green, entry.blue);
    }

    if (!seekTo(*file, pictureHeaderSize)) {
        return false;
    }
    decodeRuns(header.window, BlockReader{*file},
               [](int x, int y, std::uint8_t colour) { setPixel(x, y, colour); });
    return true;
}

}  // namespace

PictureHeader readPictureHeader(std::span<const std::uint8_t> stored) {
    if (stored.size() < pictureHeaderSize) {
        return {};
    }
    std::array<std::uint8_t, pictureHeaderSize> header{};
    for (std::size_t i = 0; i < pictureHeaderSize; ++i) {
        header[i] = static_cast<std::uint8_t>(stored[i] + pictureHeaderScramble);
    }
    return {header[1],
            {signedWord(header, 4), signedWord(header, 6), signedWord(header, 8), signedWord(header, 10)}};
}

// All four edges must lie on the 320x200 screen.
PictureOutcome checkPictureHeader(const PictureHeader& header) {
    if (header.version != 5) {
        return PictureOutcome::BadVersion;
    }
    const PictureWindow& w = header.window;
    const auto inRange = [](int value, int last) { return value >= 0 && value <= last; };
    if (!inRange(w.x0, 319) || !inRange(w.x1, 319) || !inRange(w.y0, 199) || !inRange(w.y1, 199)) {
        return PictureOutcome::BadWindow;
    }
    return PictureOutcome::Shown;
}

DecodedPicture decodePicture(std::span<const std::uint8_t> file) {
    DecodedPicture picture;
    if (file.size() < pictureHeaderSize) {
        picture.outcome = PictureOutcome::TooShort;
        return picture;
    }
    const PictureHeader header = readPictureHeader(file.first(pictureHeaderSize));
    picture.window = header.window;
    picture.outcome = checkPictureHeader(header);
    if (picture.outcome != PictureOutcome::Shown) {
        return picture;
    }
    if (file.size() < pictureMinimumLength) {
        picture.outcome = PictureOutcome::TooShort;
        return picture;
    }
    const std::size_t markerAt = file.size() - picturePaletteSize - 1;
    if (file[markerAt] != paletteMarker) {
        picture.outcome = PictureOutcome::BadMarker;
        return picture;
    }
    const std::span<const std::uint8_t> colours = file.subspan(markerAt + 1);
    for (std::size_t reg = 0; reg < 256; ++reg) {
        picture.palette[reg] = paletteEntry(colours, reg);
    }

    picture.pixels.assign(static_cast<std::size_t>(pictureScreenWidth * pictureScreenHeight), -1);
    std::size_t next = pictureHeaderSize;
    const auto nextByte = [&]() -> std::optional<std::uint8_t> {
        if (next >= file.size()) {
            return std::nullopt;
        }
        return file[next++];
    };
    decodeRuns(header.window, nextByte, [&](int x, int y, std::uint8_t colour) {
        if (onScreen(x, y)) {
            picture.pixels[static_cast<std::size_t>(y * pictureScreenWidth + x)] = colour;
        }
    });
    return picture;
}

void showPicture() {
    console::setMode(console::Mode::PictureGraphics);
    bannerDrawn = false;
    // A failed check shows nothing; the key still brings the menu back.
    drawPictureFile();
    waitForAnyKey();
    console::setMode(console::Mode::TextMode);
    bannerDrawn = false;
}

NextScreen infoScreen() {
    drawInfoBox();
    if (console::upperCase(waitForAnyKey()) == "M") {
        showPicture();
    }
    return MainMenu{};
}

}  // namespace brixfall
