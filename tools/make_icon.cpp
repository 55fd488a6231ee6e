// Draws the game's icon and writes BRIXFALL.ICO: a 16x16 and a 32x32 image,
// each a 32-bit BGRA bitmap with its AND mask, as icon files hold them.
// The desktop's icons are drawn from the same design.
//
//   make_icon OUTPUT          writes the file
//   make_icon --check FILE    exit 0 when FILE holds exactly what it would write
//   make_icon --png SIZE FILE the image as PNG, 16, 24, 32, 48, 64, 128, 192, 256 or 512 pixels
//   make_icon --maskable SIZE FILE  the same as a full square for a web app's
//                             masked icon: the design inside the middle circle
//                             every mask keeps (192 or 512 pixels)
//   make_icon --svg FILE      the design as a scalable SVG
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "delivered_file.h"

#include <png.h>

namespace {

// A corner of the well: a T piece falling onto a stack. One letter a cell.
constexpr std::array<std::string_view, 4> design{
    ".RRR",
    "..R.",
    "B..Y",
    "BGGY",
};

struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

constexpr Rgba well{18, 22, 56, 255};
constexpr Rgba clear{0, 0, 0, 0};

Rgba cellColour(char letter) {
    switch (letter) {
    case 'R': return {224, 48, 56, 255};
    case 'B': return {56, 96, 232, 255};
    case 'Y': return {240, 200, 40, 255};
    case 'G': return {48, 184, 88, 255};
    default: return well;
    }
}

Rgba scaled(Rgba colour, int percent) {
    auto part = [&](std::uint8_t value) {
        const int v = value * percent / 100;
        return static_cast<std::uint8_t>(v > 255 ? 255 : v);
    };
    return {part(colour.red), part(colour.green), part(colour.blue), colour.alpha};
}

// The rounded corners of the well are see-through.
bool inCorner(int x, int y, int size) {
    const int radius = size / 8;
    const int cx = x < radius ? radius : (x >= size - radius ? size - 1 - radius : x);
    const int cy = y < radius ? radius : (y >= size - radius ? size - 1 - radius : y);
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy > radius * radius;
}

Rgba pixelAt(int x, int y, int size) {
    if (inCorner(x, y, size)) {
        return clear;
    }
    const int cell = size / 4;
    const char letter = design[static_cast<std::size_t>(y / cell)][static_cast<std::size_t>(x / cell)];
    if (letter == '.') {
        return well;
    }
    const int bevel = size / 16;
    const int inX = x % cell, inY = y % cell;
    if (inX < bevel || inY < bevel) {
        return scaled(cellColour(letter), 150);
    }
    if (inX >= cell - bevel || inY >= cell - bevel) {
        return scaled(cellColour(letter), 55);
    }
    return cellColour(letter);
}

// A platform's mask may cut away all but the middle circle of 80 % of the
// side: the design goes in the largest square inside it, on the well's colour.
Rgba maskablePixelAt(int x, int y, int size) {
    const int inner = size * 9 / 16;
    const int inset = (size - inner) / 2;
    const bool inside = x >= inset && y >= inset && x < inset + inner && y < inset + inner;
    if (!inside) {
        return well;
    }
    const Rgba p = pixelAt(x - inset, y - inset, inner);
    return p.alpha == 0 ? well : p;
}

void putWord(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void putLong(std::vector<std::uint8_t>& out, unsigned value) {
    putWord(out, value & 0xFFFF);
    putWord(out, value >> 16);
}

// BITMAPINFOHEADER with the doubled height of icon images, BGRA rows from
// the bottom up, then the AND mask (1 = see-through), rows padded to 4 bytes.
std::vector<std::uint8_t> iconImage(int size) {
    std::vector<std::uint8_t> out;
    const unsigned maskRow = static_cast<unsigned>((size + 31) / 32 * 4);
    const unsigned pixelBytes = static_cast<unsigned>(size * size * 4);
    putLong(out, 40);
    putLong(out, static_cast<unsigned>(size));
    putLong(out, static_cast<unsigned>(size * 2));
    putWord(out, 1);   // planes
    putWord(out, 32);  // bits per pixel
    putLong(out, 0);   // no compression
    putLong(out, pixelBytes + maskRow * static_cast<unsigned>(size));
    for (int i = 0; i < 4; ++i) {
        putLong(out, 0);
    }
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const Rgba p = pixelAt(x, y, size);
            out.insert(out.end(), {p.blue, p.green, p.red, p.alpha});
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskRow, 0);
        for (int x = 0; x < size; ++x) {
            if (pixelAt(x, y, size).alpha == 0) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<std::uint8_t> makeFile() {
    constexpr std::array<int, 2> sizes{16, 32};
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : sizes) {
        images.push_back(iconImage(size));
    }
    std::vector<std::uint8_t> out;
    putWord(out, 0);  // reserved
    putWord(out, 1);  // icon
    putWord(out, static_cast<unsigned>(sizes.size()));
    unsigned offset = static_cast<unsigned>(6 + 16 * sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(sizes[i]));
        out.push_back(static_cast<std::uint8_t>(sizes[i]));
        out.push_back(0);  // no colour table
        out.push_back(0);
        putWord(out, 1);
        putWord(out, 32);
        putLong(out, static_cast<unsigned>(images[i].size()));
        putLong(out, offset);
        offset += static_cast<unsigned>(images[i].size());
    }
    for (const auto& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

using PixelFunction = std::function<Rgba(int, int, int)>;

bool writePngImage(int size, const char* name, const PixelFunction& pixel) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<std::size_t>(size) * 4);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Rgba p = pixel(x, y, size);
                const std::size_t at = static_cast<std::size_t>(x) * 4;
                row[at] = p.red, row[at + 1] = p.green, row[at + 2] = p.blue, row[at + 3] = p.alpha;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

// The pixel images at their own grid, as vectors: a rounded well, each
// cell lit along its top and left and shaded along its bottom and right.
std::string svgImage() {
    constexpr int size = 256, cell = size / 4, bevel = size / 16;
    auto hex = [](Rgba c) {
        std::array<char, 8> text{};
        std::snprintf(text.data(), text.size(), "#%02x%02x%02x", c.red, c.green, c.blue);
        return std::string(text.data());
    };
    auto rect = [](int x, int y, int width, int height, const std::string& fill) {
        return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"" + fill +
               "\"/>\n";
    };
    std::string out =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        "<clipPath id=\"well\"><rect width=\"256\" height=\"256\" rx=\"" +
        std::to_string(size / 8) + "\"/></clipPath>\n<g clip-path=\"url(#well)\">\n" +
        rect(0, 0, size, size, hex(well));
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const char letter = design[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            if (letter == '.') continue;
            const int x = column * cell, y = row * cell;
            out += rect(x, y, cell, cell, hex(scaled(cellColour(letter), 55)));
            out += rect(x, y, cell, bevel, hex(scaled(cellColour(letter), 150)));
            out += rect(x, y, bevel, cell, hex(scaled(cellColour(letter), 150)));
            out += rect(x + bevel, y + bevel, cell - 2 * bevel, cell - 2 * bevel, hex(cellColour(letter)));
        }
    }
    return out + "</g>\n</svg>\n";
}

constexpr std::array<int, 9> pngSizes{16, 24, 32, 48, 64, 128, 192, 256, 512};
constexpr std::array<int, 2> maskableSizes{192, 512};

// The size named on the command line, when it is one of `sizes`.
template <std::size_t N>
int sizeNamed(std::string_view name, const std::array<int, N>& sizes) {
    const auto found =
        std::find_if(sizes.begin(), sizes.end(), [&](int s) { return std::to_string(s) == name; });
    return found == sizes.end() ? 0 : *found;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::uint8_t> file = makeFile();
    if (argc == 3 && std::string_view(argv[1]) == "--check") {
        return brixfall::tools::checkFile(argv[2], file, "icon");
    }
    if (argc == 4 && std::string_view(argv[1]) == "--png") {
        const int size = sizeNamed(argv[2], pngSizes);
        if (size == 0) {
            std::fprintf(stderr,
                         "make_icon: the icon comes in 16, 24, 32, 48, 64, 128, 192, 256 and 512 pixels\n");
            return 2;
        }
        return writePngImage(size, argv[3], pixelAt) ? 0 : 1;
    }
    if (argc == 4 && std::string_view(argv[1]) == "--maskable") {
        const int size = sizeNamed(argv[2], maskableSizes);
        if (size == 0) {
            std::fprintf(stderr, "make_icon: the maskable icon comes in 192 and 512 pixels\n");
            return 2;
        }
        return writePngImage(size, argv[3], maskablePixelAt) ? 0 : 1;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--svg") {
        const std::string svg = svgImage();
        return brixfall::tools::writeFile(argv[2], std::vector<std::uint8_t>(svg.begin(), svg.end()));
    }
    if (argc != 2) {
        std::fprintf(
            stderr,
            "usage: make_icon OUTPUT | --check FILE | --png SIZE FILE | --maskable SIZE FILE | --svg FILE\n");
        return 2;
    }
    return brixfall::tools::writeFile(argv[1], file);
}
