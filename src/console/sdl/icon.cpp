/*
 * Picks one picture out of an ICO file: parseIcon checks the header and the directory, hands each
 * entry to parseImage and keeps the result whose width is nearest 32. An entry that cannot be used
 * is skipped, so one bad image does not spoil the others. The number reads in Reader check no
 * bounds themselves, so has must cover a range before it is read.
 */
#include "console/sdl/icon.h"

#include <cstdlib>

namespace brixfall::console {

namespace {

constexpr std::size_t directorySize = 6;
constexpr std::size_t entrySize = 16;
constexpr std::size_t infoHeaderSize = 40;
constexpr int largestSide = 256;

// Little-endian reads that fail instead of reading past the end.
struct Reader {
    std::span<const std::uint8_t> bytes;

    // Subtracts instead of adding at and count, whose sum could wrap round and seem to fit.
    bool has(std::size_t at, std::size_t count) const {
        return at <= bytes.size() && count <= bytes.size() - at;
    }
    std::uint32_t u16(std::size_t at) const {
        return bytes[at] | static_cast<std::uint32_t>(bytes[at + 1]) << 8;
    }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::int32_t s32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
};

struct Entry {
    std::size_t offset = 0, size = 0;
};

std::optional<IconImage> parseImage(const Reader& file, Entry entry) {
    if (!file.has(entry.offset, entry.size) || entry.size < infoHeaderSize) return std::nullopt;
    const Reader image{file.bytes.subspan(entry.offset, entry.size)};
    if (image.u32(0) != infoHeaderSize) return std::nullopt;  // also rules out PNG images
    std::int32_t const width = image.s32(4);
    std::int32_t const doubleHeight = image.s32(8);  // the colour image and the mask
    if (width <= 0 || width > largestSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
        doubleHeight / 2 > largestSide) {
        return std::nullopt;
    }
    if (image.u16(12) != 1 || image.u16(14) != 32 || image.u32(16) != 0) return std::nullopt;
    const int height = doubleHeight / 2;
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::size_t const colourBytes = w * h * 4;
    // Mask rows hold one bit a pixel, padded to four bytes: a width of 48 gives (48 + 31) / 32 = 2
    // words, so 8 bytes.
    std::size_t const maskRow = (w + 31) / 32 * 4;
    if (!image.has(infoHeaderSize, colourBytes)) return std::nullopt;
    // A missing or short mask is no error; without alpha the whole picture then becomes opaque.
    const bool hasMask = image.has(infoHeaderSize + colourBytes, maskRow * h);

    IconImage icon{width, height, std::vector<std::uint32_t>(w * h)};
    bool anyAlpha = false;
    for (std::size_t row = 0; row < h; ++row) {
        std::size_t const from = infoHeaderSize + (h - 1 - row) * w * 4;  // bottom-up
        for (std::size_t column = 0; column < w; ++column) {
            std::uint32_t const bgra = image.u32(from + column * 4);
            anyAlpha = anyAlpha || (bgra >> 24) != 0;
            icon.pixels[row * w + column] = bgra;  // BGRA bytes read little-endian are 0xAARRGGBB
        }
    }
    // Old icons leave alpha at 0 and mark transparency in the mask alone.
    if (!anyAlpha) {
        for (std::size_t row = 0; row < h; ++row) {
            std::size_t const from = infoHeaderSize + colourBytes + (h - 1 - row) * maskRow;
            for (std::size_t column = 0; column < w; ++column) {
                // The highest bit is the leftmost pixel: column 10 is in byte 1, shifted right by
                // 5.
                const bool transparent =
                    hasMask && ((image.bytes[from + column / 8] >> (7 - column % 8)) & 1) != 0;
                if (!transparent) icon.pixels[row * w + column] |= 0xFF000000u;
            }
        }
    }
    return icon;
}

}  // namespace

std::optional<IconImage> parseIcon(std::span<const std::uint8_t> bytes) {
    const Reader file{bytes};
    if (!file.has(0, directorySize) || file.u16(0) != 0 || file.u16(2) != 1) return std::nullopt;
    std::size_t const count = file.u16(4);
    if (!file.has(directorySize, count * entrySize)) return std::nullopt;
    std::optional<IconImage> best;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t const at = directorySize + i * entrySize;
        // The directory stores the size at 8 before the offset at 12, while Entry takes the offset
        // first.
        auto image = parseImage(file, {file.u32(at + 12), file.u32(at + 8)});
        if (!image) continue;
        // Only the width counts, and on a tie the earlier image stays: 24 followed by 40 keeps 24.
        if (!best || std::abs(image->width - 32) < std::abs(best->width - 32)) best = std::move(image);
    }
    return best;
}

}  // namespace brixfall::console
