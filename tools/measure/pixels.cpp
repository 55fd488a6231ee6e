/*
 * Finds where two pictures of 32-bit pixels differ, does the rectangle arithmetic on such areas,
 * and saves a picture as a PNG. The latency measurement merges what changedArea finds over several
 * presses with unite, then widens the result with grown. Nothing is kept between calls. An area's
 * right and bottom edges, x + width and y + height, lie just outside it.
 */
#include "pixels.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <png.h>

namespace brixfall::measure {

std::optional<Area> changedArea(const std::uint32_t* before, const std::uint32_t* after, int stride,
                                int width, int height) {
    // Starts as an inside-out box, so the first differing row sets all four edges; `bottom` still
    // at -1 after the loop means that no row differed.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* a = before + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint32_t* b = after + static_cast<std::ptrdiff_t>(y) * stride;
        // Only the colour counts; the byte above it is padding.
        auto differs = [&](int x) { return ((a[x] ^ b[x]) & 0xffffffu) != 0; };
        int first = 0;
        while (first < width && !differs(first)) ++first;
        if (first == width) continue;
        // Needs no check against the left edge: column `first` differs, so the scan stops there at
        // the latest.
        int last = width - 1;
        while (!differs(last)) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0) return std::nullopt;
    // The edges were inclusive until here, hence the + 1: changes in columns 3 to 7 give a width
    // of 5.
    return Area{left, top, right - left + 1, bottom - top + 1};
}

// An empty area is not neutral: its corner still pulls the edges, so start a union from a real
// area.
Area unite(const Area& a, const Area& b) {
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width),
              bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

// With x 5, width 10, margin 8 and bounds 0 to 20, the edges -3 and 23 are cut to 0 and 20. An
// area wholly outside the bounds gets size 0, not a negative one.
Area grown(const Area& area, int margin, const Area& bounds) {
    const int left = std::max(bounds.x, area.x - margin), top = std::max(bounds.y, area.y - margin);
    const int right = std::min(bounds.x + bounds.width, area.x + area.width + margin);
    const int bottom = std::min(bounds.y + bounds.height, area.y + area.height + margin);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

bool writePng(const char* fileName, const std::uint32_t* pixels, int stride, int width, int height) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName, "wb"), std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    // libpng reports errors by jumping back here. `file` and `row` are built before this point, so
    // the return below still destroys both.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(line[x] >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(line[x] >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(line[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a failed close counts as a failed write;
    // release() keeps the unique_ptr from closing the file twice.
    return std::fclose(file.release()) == 0;
}

}  // namespace brixfall::measure
