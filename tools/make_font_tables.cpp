// Build-time generator of the code page 437 glyph tables.
//
//   make_font_tables OUT.cpp --16 FONT... --8 [--cp857] FONT...
//
// Reads console fonts as distributions install them, gzipped or not: PSF1
// (console-data), PSF2 (kbd's .psfu) and raw bitmaps of 256 glyphs without
// a header (kbd's cp857.08, alt-8x8). For every code of the code page the
// glyph is taken from the first font of its size that has it: a font with a
// Unicode table is searched for the code's character, a font without one
// gives the glyph at the code's own position. --cp857 before a font says
// that its glyphs lie in code page 857 order, which stands in for a table
// the file lacks. When no font has the character, the first font's glyph at
// that position is used.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cp437.h"

namespace {

struct Font {
    std::string path;
    int height = 0;
    int glyphCount = 0;
    std::vector<unsigned char> bitmaps;        // glyphCount * height
    std::map<char32_t, int> glyphOfCharacter;  // empty without a Unicode table
    bool hasTable = false;
};

using Bytes = std::vector<unsigned char>;

// Codes 128 to 255 of code page 857; 0 where the code page has no character.
// Codes 32 to 126 are ASCII; the control codes below get no character, as in
// console-data's table for the same font.
constexpr std::array<char32_t, 128> cp857High{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x0131, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x0130, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x015E, 0x015F, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x011E,
    0x011F, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00BA, 0x00AA, 0x00CA, 0x00CB, 0x00C8, 0,      0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0,
    0x00D7, 0x00DA, 0x00DB, 0x00D9, 0x00EC, 0x00FF, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0,      0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

void placeByCp857(Font& font) {
    for (int code = 32; code < 127; ++code) font.glyphOfCharacter.emplace(static_cast<char32_t>(code), code);
    for (int code = 128; code < 256; ++code) {
        const char32_t character = cp857High[static_cast<std::size_t>(code - 128)];
        if (character != 0) font.glyphOfCharacter.emplace(character, code);
    }
    font.hasTable = true;
}

// gzread passes a file that is not gzipped through as it is.
std::optional<Bytes> readFile(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    Bytes data;
    std::array<unsigned char, 4096> buffer{};
    int got = 0;
    while ((got = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        data.insert(data.end(), buffer.begin(), buffer.begin() + got);
    }
    const bool failed = got < 0;
    gzclose(file);
    if (failed) return std::nullopt;
    return data;
}

std::uint32_t word32(const Bytes& data, std::size_t at) {
    return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) |
           (static_cast<std::uint32_t>(data[at + 3]) << 24);
}

bool takeBitmaps(Font& font, const Bytes& data, std::size_t start, std::string& error) {
    const std::size_t bitmapBytes = static_cast<std::size_t>(font.glyphCount * font.height);
    if (font.height == 0 || font.glyphCount == 0 || data.size() < start + bitmapBytes) {
        error = font.path + " is cut short";
        return false;
    }
    font.bitmaps.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                        data.begin() + static_cast<std::ptrdiff_t>(start + bitmapBytes));
    return true;
}

// PSF1: per glyph, 16-bit characters; 0xFFFE starts sequences, 0xFFFF ends the glyph.
void readPsf1Table(Font& font, const Bytes& data, std::size_t pos) {
    for (int glyph = 0; glyph < font.glyphCount && pos + 1 < data.size(); ++glyph) {
        bool inSequence = false;
        while (pos + 1 < data.size()) {
            const auto value = static_cast<char32_t>(data[pos] | (data[pos + 1] << 8));
            pos += 2;
            if (value == 0xFFFF) break;
            if (value == 0xFFFE) {
                inSequence = true;
                continue;
            }
            if (!inSequence) font.glyphOfCharacter.emplace(value, glyph);
        }
    }
}

// PSF2: per glyph, UTF-8 characters; 0xFE starts sequences, 0xFF ends the glyph.
void readPsf2Table(Font& font, const Bytes& data, std::size_t pos) {
    for (int glyph = 0; glyph < font.glyphCount && pos < data.size(); ++glyph) {
        bool inSequence = false;
        while (pos < data.size()) {
            const unsigned char lead = data[pos++];
            if (lead == 0xFF) break;
            if (lead == 0xFE) {
                inSequence = true;
                continue;
            }
            const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            char32_t value = more == 0 ? lead : lead & (0x3F >> more);
            for (int i = 0; i < more && pos < data.size(); ++i) value = (value << 6) | (data[pos++] & 0x3F);
            if (!inSequence) font.glyphOfCharacter.emplace(value, glyph);
        }
    }
}

std::optional<Font> readFont(const std::string& path, int wantedHeight, std::string& error) {
    const auto data = readFile(path);
    if (!data) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    Font font;
    font.path = path;
    if (data->size() >= 4 && (*data)[0] == 0x36 && (*data)[1] == 0x04) {
        const unsigned char mode = (*data)[2];
        font.height = (*data)[3];
        font.glyphCount = (mode & 0x01) != 0 ? 512 : 256;
        font.hasTable = (mode & 0x06) != 0;
        if (!takeBitmaps(font, *data, 4, error)) return std::nullopt;
        if (font.hasTable) readPsf1Table(font, *data, 4 + font.bitmaps.size());
        return font;
    }
    if (data->size() >= 32 && word32(*data, 0) == 0x864AB572) {
        const std::uint32_t headerBytes = word32(*data, 8), glyphCount = word32(*data, 16);
        const std::uint32_t glyphBytes = word32(*data, 20), height = word32(*data, 24),
                            width = word32(*data, 28);
        if (width != 8 || glyphBytes != height || height > 64 || glyphCount > 1024) {
            error = path + " is not a font 8 pixels wide";
            return std::nullopt;
        }
        font.height = static_cast<int>(height);
        font.glyphCount = static_cast<int>(glyphCount);
        font.hasTable = (word32(*data, 12) & 0x01) != 0;
        if (!takeBitmaps(font, *data, headerBytes, error)) return std::nullopt;
        if (font.hasTable) readPsf2Table(font, *data, headerBytes + font.bitmaps.size());
        return font;
    }
    if (data->size() == static_cast<std::size_t>(256 * wantedHeight)) {
        font.height = wantedHeight;
        font.glyphCount = 256;
        takeBitmaps(font, *data, 0, error);
        return font;
    }
    error = path + " is neither a PSF font nor a raw font of 256 glyphs";
    return std::nullopt;
}

std::vector<unsigned char> glyphFor(const std::vector<Font>& fonts, int code, int& misses) {
    const char32_t character = brixfall::console::cp437ToUnicode(static_cast<unsigned char>(code));
    for (const Font& font : fonts) {
        int glyph = -1;
        if (font.hasTable) {
            const auto found = font.glyphOfCharacter.find(character);
            if (found != font.glyphOfCharacter.end()) glyph = found->second;
        } else {
            glyph = code;
        }
        if (glyph >= 0) {
            const auto start = font.bitmaps.begin() + glyph * font.height;
            return {start, start + font.height};
        }
    }
    ++misses;
    const auto start = fonts.front().bitmaps.begin() + code * fonts.front().height;
    return {start, start + fonts.front().height};
}

void writeTable(std::ofstream& out, const std::vector<Font>& fonts, int height, const char* name) {
    int misses = 0;
    out << "const std::array<std::array<std::uint8_t, " << height << ">, 256> " << name << " = {{\n";
    for (int code = 0; code < 256; ++code) {
        const auto rows = glyphFor(fonts, code, misses);
        out << "    {{";
        for (int row = 0; row < height; ++row) {
            std::array<char, 8> hex{};
            std::snprintf(hex.data(), hex.size(), "0x%02X", rows[static_cast<std::size_t>(row)]);
            out << (row == 0 ? "" : ", ") << hex.data();
        }
        out << "}},  // " << code << "\n";
    }
    out << "}};\n\n";
    if (misses > 0)
        std::fprintf(stderr, "make_font_tables: %d glyphs of %s taken by position\n", misses, name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_font_tables OUT.cpp --16 FONT... --8 [--cp857] FONT...\n");
        return 2;
    }
    std::map<int, std::vector<Font>> fontsOfHeight;
    int wanted = 0;
    bool inCp857 = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--16" || arg == "--8") {
            wanted = arg == "--16" ? 16 : 8;
            continue;
        }
        if (arg == "--cp857") {
            inCp857 = true;
            continue;
        }
        std::string error;
        auto font = wanted == 0 ? std::nullopt : readFont(argv[i], wanted, error);
        if (!font) {
            std::fprintf(stderr, "make_font_tables: %s\n",
                         wanted == 0 ? "--16 or --8 comes first" : error.c_str());
            return 1;
        }
        if (font->height != wanted) {
            std::fprintf(stderr, "make_font_tables: %s has glyphs %d rows high, expected %d\n", argv[i],
                         font->height, wanted);
            return 1;
        }
        if (inCp857 && !font->hasTable) placeByCp857(*font);
        inCp857 = false;
        fontsOfHeight[wanted].push_back(std::move(*font));
    }
    if (fontsOfHeight[16].empty() || fontsOfHeight[8].empty()) {
        std::fprintf(stderr, "make_font_tables: need an 8x16 and an 8x8 font\n");
        return 2;
    }

    const std::string outPath = argv[1];
    const std::string tempPath = outPath + ".part";
    {
        std::ofstream out(tempPath);
        out << "// Generated by make_font_tables from the console fonts; do not edit.\n"
               "#include \"console/font.h\"\n\nnamespace brixfall::console {\n\n";
        writeTable(out, fontsOfHeight[16], 16, "glyphs8x16");
        writeTable(out, fontsOfHeight[8], 8, "glyphs8x8");
        out << "}  // namespace brixfall::console\n";
        if (!out.flush()) {
            std::fprintf(stderr, "make_font_tables: cannot write %s\n", tempPath.c_str());
            return 1;
        }
    }
    if (std::rename(tempPath.c_str(), outPath.c_str()) != 0) {
        std::fprintf(stderr, "make_font_tables: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}
