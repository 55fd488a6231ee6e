// Test helper: small BRIXFALL.DAT files made to order.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "screens/picture.h"

namespace brixfall::testing {

// Made by a call: gcc 12 takes a list in a member's initializer for a
// read of uninitialised memory once the struct is copied.
inline std::vector<std::uint8_t> plainPixels() { return {1, 2, 3, 4, 5, 6, 7, 8}; }

struct PictureLayout {
    int version = 5;
    PictureWindow window{0, 0, 3, 1};
    std::vector<std::uint8_t> pixelData = plainPixels();  // the coded pixels, as stored
    std::uint8_t marker = paletteMarker;
    // Register r is stored as (r, 255 - r, 4r + 3 mod 256) unless set.
    std::vector<std::uint8_t> palette;
};

inline std::vector<std::uint8_t> pictureFile(const PictureLayout& layout) {
    std::vector<std::uint8_t> header(pictureHeaderSize, 0);
    header[0] = 10;
    header[1] = static_cast<std::uint8_t>(layout.version);
    header[2] = 1;
    header[3] = 8;
    const auto word = [&](std::size_t at, int value) {
        header[at] = static_cast<std::uint8_t>(value & 0xFF);
        header[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    };
    word(4, layout.window.x0);
    word(6, layout.window.y0);
    word(8, layout.window.x1);
    word(10, layout.window.y1);
    std::vector<std::uint8_t> file;
    for (std::uint8_t byte : header) file.push_back(static_cast<std::uint8_t>(byte - pictureHeaderScramble));
    file.insert(file.end(), layout.pixelData.begin(), layout.pixelData.end());
    file.push_back(layout.marker);
    if (layout.palette.empty()) {
        for (int r = 0; r < 256; ++r) {
            file.push_back(static_cast<std::uint8_t>(r));
            file.push_back(static_cast<std::uint8_t>(255 - r));
            file.push_back(static_cast<std::uint8_t>((4 * r + 3) & 0xFF));
        }
    } else {
        file.insert(file.end(), layout.palette.begin(), layout.palette.end());
    }
    return file;
}

inline void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pictures that differ from the plain one in one point.
inline PictureLayout withWindow(PictureWindow window) {
    PictureLayout layout;
    layout.window = window;
    return layout;
}

inline PictureLayout withVersion(int version) {
    PictureLayout layout;
    layout.version = version;
    return layout;
}

inline PictureLayout withMarker(std::uint8_t marker) {
    PictureLayout layout;
    layout.marker = marker;
    return layout;
}

// Where the decoded screen has drawn (x, y), or -1.
inline int drawnAt(const DecodedPicture& picture, int x, int y) {
    return picture.pixels.at(static_cast<std::size_t>(y * pictureScreenWidth + x));
}

}  // namespace brixfall::testing
