// The screen memory as the VGA card puts it on the monitor.
#include "render.h"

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

void renderCell(RgbImage& image, const ScreenMemory& memory, int row, int column) {
    const TextCell& cell = memory.pages[0][static_cast<std::size_t>(row * textColumns + column)];
    const std::uint32_t ink = packed(memory.palette[cell.foreground & 15u]);
    const std::uint32_t paper = packed(memory.palette[cell.background & 7u]);
    const auto& glyph = glyphs8x16[cell.character];
    for (int y = 0; y < cellHeight; ++y) {
        const unsigned bits = glyph[static_cast<std::size_t>(y)];
        const unsigned ninth = ninthDotRepeats(cell.character) ? bits & 1u : 0u;
        const unsigned dots = (bits << 1) | ninth;  // bit 8 is the leftmost dot
        std::uint32_t* out =
            &image
                 .pixels[static_cast<std::size_t>((row * cellHeight + y) * image.width + column * cellWidth)];
        for (int x = 0; x < cellWidth; ++x) out[x] = (dots & (0x100u >> x)) != 0 ? ink : paper;
    }
}

RgbImage renderText(const ScreenMemory& memory) {
    RgbImage image{textColumns * cellWidth, textRows * cellHeight, {}};
    image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) renderCell(image, memory, row, column);
    }
    return image;
}

RgbImage renderPixels(const ScreenMemory& memory) {
    RgbImage image{memory.width, memory.height, {}};
    const auto count = static_cast<std::size_t>(memory.width * memory.height);
    image.pixels.resize(count);
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = packed(memory.palette[i]);
    for (std::size_t i = 0; i < count && i < memory.pixels.size(); ++i)
        image.pixels[i] = colours[memory.pixels[i]];
    return image;
}

void appendHexDigit(std::string& out, unsigned value) { out += "0123456789abcdef"[value & 15u]; }

}  // namespace

RgbImage renderScreen(const ScreenMemory& memory) {
    if (memory.mode == Mode::TextMode || memory.width <= 0 || memory.height <= 0) return renderText(memory);
    return renderPixels(memory);
}

std::string textDump(const ScreenMemory& memory) {
    std::string out;
    for (int row = 0; row < textRows; ++row) {
        std::string line;
        for (int column = 0; column < textColumns; ++column) {
            line += static_cast<char>(
                memory.pages[0][static_cast<std::size_t>(row * textColumns + column)].character);
        }
        out += cp437ToUtf8(line);
        out += '\n';
    }
    return out;
}

std::string attributeDump(const ScreenMemory& memory) {
    std::string out;
    out.reserve(static_cast<std::size_t>(textRows * (textColumns * 2 + 1)));
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) {
            const TextCell& cell = memory.pages[0][static_cast<std::size_t>(row * textColumns + column)];
            appendHexDigit(out, cell.foreground);
            appendHexDigit(out, cell.background & 7u);
        }
        out += '\n';
    }
    return out;
}

}  // namespace brixfall::console
