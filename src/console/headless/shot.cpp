// A rendered screen as a PNG file.
#include "shot.h"

#ifdef BRIXFALL_PNG_SHOTS
#include <png.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

namespace brixfall::console {

#ifndef BRIXFALL_PNG_SHOTS
// A build without libpng (Windows) writes no pictures.
bool writePng(const RgbImage&, const char*) { return false; }
bool writesPng() { return false; }
#else
bool writesPng() { return true; }

bool writePng(const RgbImage& image, const char* path) {
    if (path == nullptr || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return false;
    }
    std::vector<png_byte> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (std::uint32_t p : image.pixels) {
        rgb.push_back(static_cast<png_byte>(p >> 16));
        rgb.push_back(static_cast<png_byte>(p >> 8));
        rgb.push_back(static_cast<png_byte>(p));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;

    // Written beside the target and renamed, so a failed write leaves an older picture whole.
    const std::string part = std::string(path) + ".part";
    const bool written = png_image_write_to_file(&png, part.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    if (!written || std::rename(part.c_str(), path) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

#endif

}  // namespace brixfall::console
