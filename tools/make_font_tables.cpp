// Build-time generator of the code page 437 glyph tables.
//
//   make_font_tables OUT.cpp --16 FONT.psf.gz... --8 FONT.psf.gz...
//
// Reads PSF1 console fonts (gzip). For every code of the code page the glyph
// is taken from the first font of its size that has it: a font with a
// Unicode table is searched for the code's character, a font without one
// gives the glyph at the code's own position. When no font has the
// character, the first font's glyph at that position is used.
#include <zlib.h>

#include <array>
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

std::optional<std::vector<unsigned char>> readGzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::vector<unsigned char> data;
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

std::optional<Font> readPsf1(const std::string& path, std::string& error) {
    const auto data = readGzip(path);
    if (!data) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    if (data->size() < 4 || (*data)[0] != 0x36 || (*data)[1] != 0x04) {
        error = path + " is not a PSF1 font";
        return std::nullopt;
    }
    Font font;
    font.path = path;
    const unsigned char mode = (*data)[2];
    font.height = (*data)[3];
    font.glyphCount = (mode & 0x01) != 0 ? 512 : 256;
    font.hasTable = (mode & 0x06) != 0;
    const std::size_t bitmapBytes = static_cast<std::size_t>(font.glyphCount * font.height);
    if (font.height == 0 || data->size() < 4 + bitmapBytes) {
        error = path + " is cut short";
        return std::nullopt;
    }
    font.bitmaps.assign(data->begin() + 4, data->begin() + 4 + static_cast<std::ptrdiff_t>(bitmapBytes));
    if (!font.hasTable) return font;

    // The table: per glyph, 16-bit characters, 0xFFFE starts sequences, 0xFFFF ends the glyph.
    std::size_t pos = 4 + bitmapBytes;
    for (int glyph = 0; glyph < font.glyphCount && pos + 1 < data->size(); ++glyph) {
        bool inSequence = false;
        while (pos + 1 < data->size()) {
            const auto value = static_cast<char32_t>((*data)[pos] | ((*data)[pos + 1] << 8));
            pos += 2;
            if (value == 0xFFFF) break;
            if (value == 0xFFFE) {
                inSequence = true;
                continue;
            }
            if (!inSequence) font.glyphOfCharacter.emplace(value, glyph);
        }
    }
    return font;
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
        std::fprintf(stderr, "usage: make_font_tables OUT.cpp --16 FONT... --8 FONT...\n");
        return 2;
    }
    std::map<int, std::vector<Font>> fontsOfHeight;
    int wanted = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--16" || arg == "--8") {
            wanted = arg == "--16" ? 16 : 8;
            continue;
        }
        std::string error;
        auto font = readPsf1(argv[i], error);
        if (!font) {
            std::fprintf(stderr, "make_font_tables: %s\n", error.c_str());
            return 1;
        }
        if (font->height != wanted) {
            std::fprintf(stderr, "make_font_tables: %s has glyphs %d rows high, expected %d\n", argv[i],
                         font->height, wanted);
            return 1;
        }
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
