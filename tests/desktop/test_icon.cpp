/*
 * Builds small ICO files byte by byte in memory and checks what the parser makes of them. The
 * image builder writes one bitmap with its mask, and the file builder puts the directory in front
 * and works out where each image starts. Tests then parse the result whole, cut short, or with a
 * few bytes overwritten. Since the layout is fixed, the damage tests can name plain byte offsets,
 * and these must move along with any change to the builders.
 */
#include "console/sdl/icon.h"

#include <gtest/gtest.h>

#include <vector>

namespace brixfall::console {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as ICO and BMP store their numbers: 32 becomes 20 00 in hex. The higher half of
// the value is dropped.
void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A 32-bit BMP image as an ICO holds it: the info header, the colour rows
// bottom-up in BGRA, then the AND mask. Pixel (x, y) from the top gets the
// colour `colour(x, y)`; the mask marks the pixels `masked(x, y)`.
template <typename Colour, typename Masked>
Bytes bmpImage(int size, Colour colour, Masked masked) {
    Bytes out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(size));
    // The header counts the colour rows and the mask rows together, so a 32 by 32 image states a
    // height of 64.
    put32(out, static_cast<std::uint32_t>(2 * size));
    put16(out, 1);
    put16(out, 32);
    // Six zero fields of four bytes fill the header up to the 40 bytes stated at its start; the
    // first of them, zero, means uncompressed.
    for (int i = 0; i < 6; ++i) put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        // A colour is 0xAARRGGBB, so writing it low byte first gives the order blue, green, red,
        // alpha.
        for (int x = 0; x < size; ++x) put32(out, colour(x, y));
    }
    // Mask rows have one bit a pixel and are padded to a multiple of 4 bytes: 16 pixels need 2
    // bytes but take 4, and 32 pixels take exactly 4.
    const int maskRow = (size + 31) / 32 * 4;
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(maskRow), 0);
        for (int x = 0; x < size; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 3 sets 0x10 in byte 0.
            if (masked(x, y))
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes icoFile(const std::vector<std::pair<int, Bytes>>& images) {
    Bytes out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(images.size()));
    // Image data begins after the 6-byte header and one 16-byte entry per image, so with two
    // images the first starts at 38. The directory comes before the data, which is why offsets are
    // summed up ahead of writing it.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (const auto& [size, data] : images) {
        out.push_back(static_cast<std::uint8_t>(size));
        out.push_back(static_cast<std::uint8_t>(size));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<std::uint32_t>(data.size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(data.size());
    }
    for (const auto& image : images) out.insert(out.end(), image.second.begin(), image.second.end());
    return out;
}

// Red in the top-left pixel, blue in the bottom-right one, the rest half
// transparent green.
std::uint32_t corners(int x, int y, int size) {
    // The two marked corners differ from each other and from the rest, so a picture flipped or
    // read in the wrong row order shows up in its first or last pixel.
    if (x == 0 && y == 0) return 0xFFFF0000u;
    if (x == size - 1 && y == size - 1) return 0xFF0000FFu;
    return 0x8000FF00u;
}

// The smaller image comes first, so a parser that simply took the first entry would fail the size
// check.
Bytes deliveredIcon() {
    auto none = [](int, int) { return false; };
    return icoFile({{16, bmpImage(
                             16, [](int x, int y) { return corners(x, y, 16); }, none)},
                    {32, bmpImage(
                             32, [](int x, int y) { return corners(x, y, 32); }, none)}});
}

TEST(IconFile, GivesThe32By32ImageTopRowFirst) {
    const auto icon = parseIcon(deliveredIcon());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    ASSERT_EQ(icon->pixels.size(), 32u * 32u);
    EXPECT_EQ(icon->pixels.front(), 0xFFFF0000u);
    EXPECT_EQ(icon->pixels.back(), 0xFF0000FFu);
    EXPECT_EQ(icon->pixels[5 * 32 + 7], 0x8000FF00u);
}

// Icons without alpha mark their transparent pixels in the mask only.
TEST(IconFile, TakesTransparencyFromTheMaskWhenAlphaIsUnused) {
    // Alpha is 0 in each pixel here, which read literally would make the whole icon invisible. The
    // expected result is full alpha for unmasked pixels and 0 for the masked one at (3, 1), with
    // the colour kept.
    const Bytes file = icoFile(
        {{32, bmpImage(
                  32, [](int, int) { return 0x00112233u; }, [](int x, int y) { return x == 3 && y == 1; })}});
    const auto icon = parseIcon(file);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixels[1 * 32 + 3], 0x00112233u);
    EXPECT_EQ(icon->pixels[1 * 32 + 4], 0xFF112233u);
    EXPECT_EQ(icon->pixels[0], 0xFF112233u);
}

// Every cut through the file is refused cleanly, never read past.
TEST(IconFile, RefusesEveryTruncation) {
    const Bytes whole = icoFile(
        {{32, bmpImage(
                  32, [](int x, int y) { return corners(x, y, 32); }, [](int, int) { return false; })}});
    std::size_t const colourEnd = 6 + 16 + 40 + 32 * 32 * 4;
    // Lengths run from the empty file to one byte short of the last colour byte: 6 + 16 + 40 +
    // 4096 = 4158. The 128 mask bytes behind that are outside the loop.
    for (std::size_t length = 0; length < colourEnd; ++length) {
        EXPECT_FALSE(parseIcon(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length))))
            << length;
    }
}

// One way to spoil a good file: the bytes to write and the offset where they go. For example, 63
// at offset 30 replaces the height of 64, which then no longer splits evenly into colour and mask
// rows.
struct Damage {
    const char* name;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
};

class DamagedIcon : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedIcon, IsRefused) {
    Bytes file =
        icoFile({{32, bmpImage(
                          32, [](int, int) { return 0xFF000000u; }, [](int, int) { return false; })}});
    const Damage& damage = GetParam();
    // Overwrites in place without growing the file, so offset plus byte count must stay within it.
    std::copy(damage.bytes.begin(), damage.bytes.end(),
              file.begin() + static_cast<std::ptrdiff_t>(damage.at));
    EXPECT_FALSE(parseIcon(file)) << damage.name;
}

// Offsets: directory 0, entry 6 (size at 14, offset at 18), image 22.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedIcon,
    ::testing::Values(Damage{"CursorFileType", 2, {2, 0}}, Damage{"NotAnIcon", 0, {'B', 'M'}},
                      Damage{"HugeImageCount", 4, {0xFF, 0xFF}},
                      Damage{"OffsetPastTheEnd", 18, {0xFF, 0xFF, 0xFF, 0x7F}},
                      Damage{"SizeWrapsAround", 14, {0xFF, 0xFF, 0xFF, 0xFF}},
                      Damage{"PngImage", 22, {0x89, 'P', 'N', 'G'}}, Damage{"ZeroWidth", 26, {0, 0, 0, 0}},
                      Damage{"NegativeWidth", 26, {0xFF, 0xFF, 0xFF, 0xFF}},
                      Damage{"HugeWidth", 26, {0, 0, 1, 0}}, Damage{"OddHeight", 30, {63, 0, 0, 0}},
                      Damage{"EightBitColours", 36, {8, 0}}, Damage{"Compressed", 38, {3, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<Damage>& p) { return std::string(p.param.name); });

TEST(IconFile, SkipsADamagedImageAndTakesAnotherOne) {
    Bytes file = deliveredIcon();
    // Point the 32 by 32 entry past the end; the 16 by 16 one still serves.
    std::size_t const entry = 6 + 16;
    // Bytes 12 to 15 of an entry hold the image offset. Setting the low two turns 1166 into 65535,
    // far beyond the file's 5430 bytes.
    file[entry + 12] = 0xFF;
    file[entry + 13] = 0xFF;
    const auto icon = parseIcon(file);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 16);
}

}  // namespace
}  // namespace brixfall::console
