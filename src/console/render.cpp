// The screen memory as the VGA card puts it on the monitor.
#include "render.h"

#include <algorithm>
#include <string>

#include "cp437.h"
#include "font.h"

namespace brixfall::console {
namespace {

constexpr int cellWidth = 9;  // the text mode's character clock
constexpr int cellHeight = 16;

std::uint32_t packed(Rgb c) {
    return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | std::uint32_t{c.blue};
}

// Line-drawing characters 192 to 223 run on through the ninth dot; the rest leave it blank.
bool ninthDotRepeats(unsigned char code) { return code >= 192 && code <= 223; }

// Draws one whole cell from page 0. The caller keeps row and column inside the grid and the image
// at full picture size, as nothing is checked here.
void renderCell(RgbImage& image, const ScreenMemory& memory, int row, int column) {
    const TextCell& cell = memory.pages[0][static_cast<std::size_t>(row * textColumns + column)];
    const std::uint32_t ink = packed(memory.palette[cell.foreground & 15u]);
    const std::uint32_t paper = packed(memory.palette[cell.background & 7u]);
    const auto& glyph = glyphs8x16[cell.character];
    for (int y = 0; y < cellHeight; ++y) {
        const unsigned bits = glyph[static_cast<std::size_t>(y)];
        const unsigned ninth = ninthDotRepeats(cell.character) ? bits & 1u : 0u;
        // With glyph bits 0x81, code 192 gives 0x103, so the ninth dot is inked; a letter gives
        // 0x102 and its ninth dot takes the paper colour.
        const unsigned dots = (bits << 1) | ninth;  // bit 8 is the leftmost dot
        std::uint32_t* out =
            &image
                 .pixels[static_cast<std::size_t>((row * cellHeight + y) * image.width + column * cellWidth)];
        for (int x = 0; x < cellWidth; ++x) out[x] = (dots & (0x100u >> x)) != 0 ? ink : paper;
    }
}

bool isText(const ScreenMemory& memory) {
    // A graphics mode without a size counts as text too, so the pixel path only runs with a
    // positive width and height.
    return memory.mode == Mode::TextMode || memory.width <= 0 || memory.height <= 0;
}

// The cells an area of the picture shows.
void renderTextArea(const ScreenMemory& memory, const PictureArea& area, RgbImage& image) {
    // The last cell is found from the last pixel inside the area, not the one after it: y 10 with
    // height 10 ends at 19, so rows 0 and 1 are drawn. Cells are drawn whole, even where the area
    // cuts through them.
    const int lastRow = std::min((area.y + area.height - 1) / cellHeight, textRows - 1);
    const int lastColumn = std::min((area.x + area.width - 1) / cellWidth, textColumns - 1);
    for (int row = std::max(area.y / cellHeight, 0); row <= lastRow; ++row)
        for (int column = std::max(area.x / cellWidth, 0); column <= lastColumn; ++column)
            renderCell(image, memory, row, column);
}

void renderPixelArea(const ScreenMemory& memory, const PictureArea& area, RgbImage& image) {
    std::array<std::uint32_t, 256> colours{};
    // The palette is packed once, so that the loop below needs one lookup per pixel.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = packed(memory.palette[i]);
    // A pixel buffer shorter than the mode's size would be read past its end; the picture stays as
    // it was instead.
    if (memory.pixels.size() <
        static_cast<std::size_t>(memory.width) * static_cast<std::size_t>(memory.height))
        return;
    for (int y = area.y; y < area.y + area.height; ++y) {
        // One offset serves both buffers, because renderArea has checked that the image is as wide
        // as the screen.
        const std::size_t start = static_cast<std::size_t>(y) * static_cast<std::size_t>(memory.width);
        for (int x = area.x; x < area.x + area.width; ++x)
            image.pixels[start + static_cast<std::size_t>(x)] =
                colours[memory.pixels[start + static_cast<std::size_t>(x)]];
    }
}

// Takes `whole` to start at 0, 0. The far edges are computed before x and y move, so x -5 with
// width 20 becomes x 0 with width 15. An area wholly outside gets a width or height of 0.
PictureArea clipped(PictureArea area, const PictureArea& whole) {
    const int x2 = std::min(area.x + area.width, whole.width),
              y2 = std::min(area.y + area.height, whole.height);
    area.x = std::max(area.x, 0);
    area.y = std::max(area.y, 0);
    area.width = std::max(x2 - area.x, 0);
    area.height = std::max(y2 - area.y, 0);
    return area;
}

// Rows whose spans lie this close side by side join one rectangle; beyond
// this many rectangles they all join one.
constexpr int joinGap = 32;
constexpr std::size_t mostAreas = 16;

// The list must not be empty. The far edges are taken before x and y change, since the widths
// depend on the old corner.
PictureArea bounding(const std::vector<PictureArea>& areas) {
    PictureArea all = areas.front();
    for (const PictureArea& a : areas) {
        const int x2 = std::max(all.x + all.width, a.x + a.width),
                  y2 = std::max(all.y + all.height, a.y + a.height);
        all.x = std::min(all.x, a.x);
        all.y = std::min(all.y, a.y);
        all.width = x2 - all.x;
        all.height = y2 - all.y;
    }
    return all;
}

void appendHexDigit(std::string& out, unsigned value) { out += "0123456789abcdef"[value & 15u]; }

}  // namespace

PictureArea pictureArea(const ScreenMemory& memory) {
    if (isText(memory)) return {0, 0, textColumns * cellWidth, textRows * cellHeight};
    return {0, 0, memory.width, memory.height};
}

void renderArea(const ScreenMemory& memory, const PictureArea& area, RgbImage& picture) {
    const PictureArea whole = pictureArea(memory);
    // A picture of another size is left untouched, since the renderers index it without further
    // checks.
    if (picture.width != whole.width || picture.height != whole.height ||
        picture.pixels.size() !=
            static_cast<std::size_t>(whole.width) * static_cast<std::size_t>(whole.height))
        return;
    const PictureArea inside = clipped(area, whole);
    if (inside.width <= 0 || inside.height <= 0) return;
    if (isText(memory))
        renderTextArea(memory, inside, picture);
    else
        renderPixelArea(memory, inside, picture);
}

RgbImage renderScreen(const ScreenMemory& memory) {
    const PictureArea whole = pictureArea(memory);
    RgbImage image{whole.width, whole.height, {}};
    // The new pixels are zero, so whatever renderArea leaves out is black.
    image.pixels.resize(static_cast<std::size_t>(whole.width) * static_cast<std::size_t>(whole.height));
    renderArea(memory, whole, image);
    return image;
}

// Each span is compared only with the newest rectangle, so joining relies on spans in ascending
// row order, as takeScreenChanges delivers them. Columns 0 to 9 of text rows 3 and 4 give {0, 48,
// 90, 16} and {0, 64, 90, 16}, which join as {0, 48, 90, 32}.
std::vector<PictureArea> changedAreas(const ScreenMemory& memory, const ScreenChanges& changes) {
    const PictureArea whole = pictureArea(memory);
    if (changes.whole) return {whole};
    const bool text = isText(memory);
    std::vector<PictureArea> areas;
    for (const ChangedSpan& span : changes.spans) {
        // Spans include their last column, hence the 1 added to each width.
        const PictureArea piece =
            clipped(text ? PictureArea{span.first * cellWidth, span.row * cellHeight,
                                       (span.last - span.first + 1) * cellWidth, cellHeight}
                         : PictureArea{span.first, span.row, span.last - span.first + 1, 1},
                    whole);
        if (piece.width <= 0 || piece.height <= 0) continue;
        if (!areas.empty()) {
            PictureArea& last = areas.back();
            // Only a piece that starts exactly where the last rectangle ends can join it; one
            // unchanged row between them begins a new rectangle.
            const bool below = piece.y == last.y + last.height;
            const bool beside =
                piece.x <= last.x + last.width + joinGap && last.x <= piece.x + piece.width + joinGap;
            if (below && beside) {
                // The joined rectangle may take in unchanged pixels, which are simply drawn again.
                last = bounding({last, piece});
                continue;
            }
        }
        areas.push_back(piece);
    }
    // One large area can cover much that did not change, but it bounds the number of separate
    // draws.
    if (areas.size() > mostAreas) return {bounding(areas)};
    return areas;
}

std::string textDump(const ScreenMemory& memory) {
    std::string out;
    for (int row = 0; row < textRows; ++row) {
        std::string line;
        for (int column = 0; column < textColumns; ++column) {
            line += static_cast<char>(
                memory.pages[0][static_cast<std::size_t>(row * textColumns + column)].character);
        }
        // The row is converted as a whole. A character may take several bytes in UTF-8, so a line
        // can be longer than 80 bytes.
        out += cp437ToUtf8(line);
        out += '\n';
    }
    return out;
}

std::string attributeDump(const ScreenMemory& memory) {
    std::string out;
    // Two digits per cell and a line end make 161 characters a row, 4025 in all.
    out.reserve(static_cast<std::size_t>(textRows * (textColumns * 2 + 1)));
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) {
            const TextCell& cell = memory.pages[0][static_cast<std::size_t>(row * textColumns + column)];
            // Bright white on blue, 15 on 1, is written as f1. The masks match those of
            // renderCell, so the dump shows the colours that are drawn.
            appendHexDigit(out, cell.foreground);
            appendHexDigit(out, cell.background & 7u);
        }
        out += '\n';
    }
    return out;
}

}  // namespace brixfall::console
