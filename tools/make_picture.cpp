// Draws the dedication picture of the info screen and writes BRIXFALL.DAT:
// a PCX version 5 file (run-length coded, 8 bits per pixel, 256-colour
// palette behind marker 12) whose 128-byte header is stored scrambled.
//
//   make_picture OUTPUT          writes the file
//   make_picture --check FILE    exit 0 when FILE holds exactly what it would write
//   make_picture --describe      prints the length and reduced byte sum
//
// Only whole-number arithmetic and plain floating-point operations, so the
// same bytes come out on every run and every machine.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "delivered_file.h"

#include "screens/picture.h"
#include "store/data_file.h"

namespace {

using brixfall::pictureHeaderSize;
using brixfall::pictureLongestRun;
using brixfall::pictureRunCode;

constexpr int width = 188;  // even, as PCX rows want; centred on 320 with the info screen's shift
constexpr int height = brixfall::pictureScreenHeight;  // the whole screen's height
constexpr std::size_t lengthMultiple =
    brixfall::dataFileBlockSize;  // so the start-up test reads whole blocks

// Channels are ints so that blend can take negative differences; makeFile narrows them to bytes
// when it writes the palette.
struct Colour {
    int red, green, blue;
};

// Palette layout: ramps of 32 (sky 64) between two end colours.
constexpr int skyFirst = 0, skyCount = 64;
// The ramps must not overlap: 160 + 32 ends the last one at 191, just below eyeWhite, and
// clampRamp keeps shading inside its own ramp.
constexpr int skinFirst = 64, hairFirst = 96, dressFirst = 128, pinkFirst = 160, rampCount = 32;
constexpr int eyeWhite = 192, iris = 193, irisLight = 194, pupil = 195, lash = 196, lip = 197, lipDark = 198,
              gold = 199, goldLight = 200, star = 201, cellFace = 202, cellLight = 203, cellDark = 204,
              petal = 205, petalDark = 206;

// Step 0 gives `a` and step `steps - 1` gives `b` exactly, so `steps` must be at least 2. The
// sky's red goes from 28 to 252 in 64 steps: step 1 is 28 + 224 * 1 / 63 = 31.
Colour blend(Colour a, Colour b, int step, int steps) {
    return {a.red + (b.red - a.red) * step / (steps - 1), a.green + (b.green - a.green) * step / (steps - 1),
            a.blue + (b.blue - a.blue) * step / (steps - 1)};
}

// Fills all 256 entries without overlap: ramps 0 to 191, the single colours 192 to 206, greys 207
// to 255.
std::array<Colour, 256> makePalette() {
    std::array<Colour, 256> palette{};
    auto ramp = [&](int first, int count, Colour from, Colour to) {
        for (int i = 0; i < count; ++i) {
            palette[static_cast<std::size_t>(first + i)] = blend(from, to, i, count);
        }
    };
    ramp(skyFirst, skyCount, {28, 12, 64}, {252, 150, 96});
    ramp(skinFirst, rampCount, {132, 72, 52}, {255, 226, 200});
    ramp(hairFirst, rampCount, {34, 12, 8}, {196, 92, 44});
    ramp(dressFirst, rampCount, {8, 52, 64}, {96, 212, 196});
    ramp(pinkFirst, rampCount, {120, 16, 60}, {255, 188, 214});
    const std::array<std::pair<int, Colour>, 15> singles{{
        {eyeWhite, {246, 244, 240}},
        {iris, {40, 120, 72}},
        {irisLight, {110, 190, 120}},
        {pupil, {12, 10, 14}},
        {lash, {30, 14, 12}},
        {lip, {204, 52, 76}},
        {lipDark, {132, 24, 44}},
        {gold, {200, 150, 40}},
        {goldLight, {255, 228, 120}},
        {star, {255, 252, 232}},
        {cellFace, {64, 108, 224}},
        {cellLight, {156, 188, 255}},
        {cellDark, {24, 40, 120}},
        {petal, {255, 236, 244}},
        {petalDark, {236, 150, 190}},
    }};
    for (const auto& [index, colour] : singles) {
        palette[static_cast<std::size_t>(index)] = colour;
    }
    for (int i = 207; i < 256; ++i) {  // a grey ramp fills the rest
        // 48 is 255 - 207, so the ramp runs from 0 at entry 207 to 255 at entry 255; entry 231
        // gets 24 * 255 / 48 = 127.
        const int v = (i - 207) * 255 / 48;
        palette[static_cast<std::size_t>(i)] = {v, v, v};
    }
    return palette;
}

// Shapes, in pixel units with y growing downwards.
bool inEllipse(int x, int y, int cx, int cy, int rx, int ry) {
    // The test (dx/rx)² + (dy/ry)² <= 1 multiplied through by rx² * ry², which avoids division and
    // rounding. Points exactly on the edge count as inside.
    const long long dx = x - cx, dy = y - cy;
    return dx * dx * ry * ry + dy * dy * rx * rx <= 1LL * rx * rx * ry * ry;
}

// How far inside an ellipse, 0 at the edge to 1000 at the centre.
int ellipseDepth(int x, int y, int cx, int cy, int rx, int ry) {
    const long long dx = x - cx, dy = y - cy;
    const long long outer = 1LL * rx * rx * ry * ry;
    // The depth falls with the square of the distance: halfway from the centre to the edge along
    // an axis, `at` is a quarter of `outer` and the result is 750. Points outside give 0 too, so
    // this cannot tell them from the edge.
    const long long at = dx * dx * ry * ry + dy * dy * rx * rx;
    return at >= outer ? 0 : static_cast<int>(1000 - at * 1000 / outer);
}

// Uses the curve (u² + v² - 1)³ = u²v³, with v turned to grow upwards. On the centre column the
// notch lies `size` above the centre and the tip `size` below; the lobes reach somewhat further,
// so callers scan a box larger than `size`.
bool inHeart(int x, int y, int cx, int cy, int size) {
    const double u = static_cast<double>(x - cx) / size;
    const double v = static_cast<double>(cy - y) / size;
    const double a = u * u + v * v - 1.0;
    return a * a * a - u * u * v * v * v <= 0.0;
}

// Without the clamp an overbright step would take a colour from the next ramp: hair step 35 would
// be entry 131, a dress colour, but is held at 127.
int clampRamp(int first, int count, int step) { return first + std::clamp(step, 0, count - 1); }

// The 4x4 ordered dither, to soften the steps of the ramps.
int dither(int x, int y) {
    // Holds each value from 0 to 15 once, repeated every four pixels both ways. x and y must not
    // be negative, or the remainders would index before the table. Callers scale the result: / 8
    // gives 0 or 1, / 6 gives 0 to 2.
    constexpr std::array<int, 16> bayer{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    return bayer[static_cast<std::size_t>((y % 4) * 4 + x % 4)];
}

// Palette indices row by row, top row first. at() does not check bounds, so a shape must either be
// clipped, as in drawHeart, or be placed where it fits.
struct Picture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(width * height);
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

void drawSky(Picture& picture) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The ramp position in sixteenths of a step, with the dither added before rounding
            // down. Where the exact position is 10.5, pixels with a dither of 8 or more become 11
            // and the others 10, an even mix.
            const int step = (y * (skyCount - 1) * 16 + dither(x, y) * height) / (height * 16);
            picture.at(x, y) = static_cast<std::uint8_t>(clampRamp(skyFirst, skyCount, step));
        }
    }
    // A fixed scatter of stars in the dark upper sky.
    std::uint32_t seed = 1996;
    // The fixed seed and the wrapping 32-bit arithmetic give the same stars on every run. Shifting
    // by 8 drops the low bits, which repeat quickly in this kind of generator. x is drawn before
    // y; swapping them would move the stars.
    for (int i = 0; i < 40; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>((seed >> 8) % width);
        seed = seed * 1103515245u + 12345u;
        const int y = static_cast<int>((seed >> 8) % 70);
        picture.at(x, y) = star;
    }
}

void drawHeart(Picture& picture, int cx, int cy, int size) {
    // Twice `size` on each side is enough for the whole heart, and the box is clipped to the
    // picture, so a heart may be placed near or over an edge.
    for (int y = std::max(0, cy - 2 * size); y < std::min(height, cy + 2 * size); ++y) {
        for (int x = std::max(0, cx - 2 * size); x < std::min(width, cx + 2 * size); ++x) {
            if (inHeart(x, y, cx, cy, size)) {
                // Lit from the upper left.
                const int light = 24 - ((x - cx) + (y - cy)) * 10 / size + dither(x, y) / 8;
                // The light is 24 at the centre and changes by 10 over a distance of `size`. With
                // size 11, the pixel 11 to the left gets 34, clamped to the ramp's last step 31,
                // and the one 11 to the right gets 14.
                picture.at(x, y) = static_cast<std::uint8_t>(clampRamp(pinkFirst, rampCount, light));
            }
        }
    }
}

// One falling-block cell with a bevel, a nod to the game.
void drawCell(Picture& picture, int left, int top, int size) {
    for (int y = top; y < top + size; ++y) {
        for (int x = left; x < left + size; ++x) {
            const int fromLeft = x - left, fromTop = y - top;
            const int fromRight = left + size - 1 - x, fromBottom = top + size - 1 - y;
            std::uint8_t colour = cellFace;
            if (fromTop < 2 || fromLeft < 2) {
                colour = cellLight;
            }
            // Tested after the light edges, so the top right and bottom left corners, which belong
            // to both, come out dark.
            if (fromBottom < 2 || fromRight < 2) {
                colour = cellDark;
            }
            picture.at(x, y) = colour;
        }
    }
}

void drawFallingPieces(Picture& picture) {
    constexpr int cell = 9;
    // A T piece up left, an L piece coming down on the right.
    for (auto [c, r] : std::array<std::pair<int, int>, 4>{{{0, 0}, {1, 0}, {2, 0}, {1, 1}}}) {
        // The pairs are column and row in cells. The T covers 27 by 18 pixels from (10, 96), the L
        // below 18 by 27 from (160, 70).
        drawCell(picture, 10 + c * cell, 96 + r * cell, cell);
    }
    for (auto [c, r] : std::array<std::pair<int, int>, 4>{{{0, 0}, {0, 1}, {0, 2}, {1, 2}}}) {
        drawCell(picture, 160 + c * cell, 70 + r * cell, cell);
    }
}

// The middle of the 188-pixel width. Eyes, brows, nose, mouth and flower follow both values, but
// the dress, neck, pendant, fringe line and hair ends use fixed rows, so changing headY alone
// would pull the figure apart.
constexpr int headX = 94, headY = 96;

bool inLongHair(int x, int y) {
    if (inEllipse(x, y, headX, headY - 4, 50, 58)) {
        return true;
    }
    // Straight fall of hair down to the shoulders, ending in soft points.
    const int half = 50 - std::max(0, y - 120) / 5;
    // Repeats every 12 columns from -6 to 5; the 200 keeps the remainder from going negative. The
    // hair ends above row 164 where `strand` is 0 and above row 176 where it is -6, which makes
    // the points.
    const int strand = ((x + 200) % 12) - 6;
    const int bottom = 176 - (36 - strand * strand) / 3;
    return y >= headY - 4 && y < bottom && x > headX - half && x < headX + half;
}

void drawHair(Picture& picture, int top, int bottom) {
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!inLongHair(x, y)) {
                continue;
            }
            // Strands: a light band that wavers across the hair, and lit from the left.
            const int band = ((x * 5 + y * 2) / 9) % 6;
            // Before band and dither, the light falls from 23 at the left edge of the hair (x =
            // 44) to 7 at the right (x = 144). The band adds 0 to 5 in slanting stripes.
            const int light = 22 - (x - headX + 40) / 6 + band + dither(x, y) / 6;
            picture.at(x, y) = static_cast<std::uint8_t>(clampRamp(hairFirst, rampCount, light));
        }
    }
}

void drawDress(Picture& picture) {
    for (int y = 150; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The top of the dress is at row 164 (236 - 72); the sides curve away from there as
            // shoulders.
            if (inEllipse(x, y, headX, 236, 88, 72)) {
                const int light = 20 - (x - headX + 20) / 8 + dither(x, y) / 6 - (y - 170) / 10;
                picture.at(x, y) = static_cast<std::uint8_t>(clampRamp(dressFirst, rampCount, light));
            }
        }
    }
    // Neckline.
    for (int y = 150; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Painted over the dress in skin colours. The ellipse starts at row 142, but the loop
            // takes it from row 150 down to its end at 174.
            if (inEllipse(x, y, headX, 158, 24, 16)) {
                picture.at(x, y) =
                    static_cast<std::uint8_t>(clampRamp(skinFirst, rampCount, 14 + dither(x, y) / 8));
            }
        }
    }
}

void drawNeck(Picture& picture) {
    for (int y = 120; y < 166; ++y) {
        for (int x = headX - 13; x <= headX + 13; ++x) {
            // 14 is also the neckline's base shade, with the same dither, so the lower neck runs
            // into it without a seam. The upper part is partly covered by the face, drawn
            // afterwards.
            const int shade = y < 138 ? 9 : 14;  // in the shadow of the chin
            picture.at(x, y) =
                static_cast<std::uint8_t>(clampRamp(skinFirst, rampCount, shade + dither(x, y) / 8));
        }
    }
}

void drawFace(Picture& picture) {
    for (int y = 40; y < 150; ++y) {
        for (int x = headX - 40; x <= headX + 40; ++x) {
            if (!inEllipse(x, y, headX, headY + 4, 34, 44)) {
                continue;
            }
            // Measured in a second ellipse, centred 8 pixels left of and 10 above the face's
            // outline, which puts the brightest skin at the upper left. The light runs from 6 to
            // 30, and the dither can add 1, reaching exactly the ramp's last step.
            const int depth = ellipseDepth(x, y, headX - 8, headY - 6, 46, 56);
            int light = 6 + depth * 24 / 1000 + dither(x, y) / 8;
            // Rosy cheeks.
            if (inEllipse(x, y, headX - 20, headY + 16, 8, 5) ||
                inEllipse(x, y, headX + 20, headY + 16, 8, 5)) {
                picture.at(x, y) =
                    static_cast<std::uint8_t>(clampRamp(pinkFirst, rampCount, 20 + dither(x, y) / 8));
                // Keeps the skin colour below from overwriting the cheek.
                continue;
            }
            picture.at(x, y) = static_cast<std::uint8_t>(clampRamp(skinFirst, rampCount, light));
        }
    }
}

void drawEye(Picture& picture, int cx, int cy) {
    for (int y = cy - 6; y <= cy + 6; ++y) {
        for (int x = cx - 10; x <= cx + 10; ++x) {
            if (!inEllipse(x, y, cx, cy, 8, 4)) {
                continue;
            }
            std::uint8_t colour = eyeWhite;
            const int dx = x - cx, dy = y - cy;
            // The later tests override the earlier ones: a disc of radius 4, as tall as the eye
            // itself, then a pupil of 3 by 3 pixels, as 1 + 1 = 2 passes the limit of 3 but 2 * 2
            // = 4 does not.
            if (dx * dx + dy * dy <= 16) {
                colour = dy > 0 ? irisLight : iris;
            }
            if (dx * dx + dy * dy <= 3) {
                colour = pupil;
            }
            picture.at(x, y) = colour;
        }
    }
    picture.at(cx - 1, cy - 2) = star;  // the glint
    // Upper lid and lashes.
    for (int x = cx - 9; x <= cx + 9; ++x) {
        const int dx = x - cx;
        // The lid sits on the eye's top row in the middle and curves down to the level of its
        // centre at the ends, where 81 / 20 = 4. It is two pixels thick and drawn after the
        // eyeball to cover its upper edge.
        const int y = cy - 4 + dx * dx / 20;
        picture.at(x, y) = lash;
        picture.at(x, y - 1) = lash;
    }
    picture.at(cx + 9, cy - 3) = lash;
    picture.at(cx + 10, cy - 4) = lash;
    picture.at(cx - 9, cy - 3) = lash;
}

void drawBrow(Picture& picture, int cx, int cy) {
    for (int x = cx - 8; x <= cx + 8; ++x) {
        const int dx = x - cx;
        // The ends hang two rows below the middle, as 64 / 24 = 2.
        const int y = cy + dx * dx / 24;
        picture.at(x, y) = static_cast<std::uint8_t>(hairFirst + 4);
        picture.at(x, y - 1) = static_cast<std::uint8_t>(hairFirst + 8);
    }
}

void drawNoseAndMouth(Picture& picture) {
    for (int y = headY + 4; y <= headY + 18; ++y) {
        picture.at(headX + 2, y) = static_cast<std::uint8_t>(skinFirst + 10);
    }
    picture.at(headX - 2, headY + 19) = static_cast<std::uint8_t>(skinFirst + 8);
    picture.at(headX + 4, headY + 19) = static_cast<std::uint8_t>(skinFirst + 8);
    picture.at(headX + 1, headY + 20) = static_cast<std::uint8_t>(skinFirst + 12);
    const int mouthY = headY + 30;
    for (int y = mouthY - 5; y <= mouthY + 5; ++y) {
        for (int x = headX - 12; x <= headX + 12; ++x) {
            if (inEllipse(x, y, headX, mouthY, 11, 4)) {
                picture.at(x, y) = y < mouthY ? lipDark : lip;
            }
        }
    }
    // The smile between the lips, turning up at the corners.
    for (int x = headX - 11; x <= headX + 11; ++x) {
        const int dx = x - headX;
        // Columns 9 to 11 away from the middle on either side are one row higher, since 9 * 9
        // exceeds 64.
        picture.at(x, mouthY - 1 + (dx * dx > 64 ? -1 : 0)) = lipDark;
    }
    picture.at(headX - 3, mouthY + 2) = star;
}

// Bangs over the forehead, scalloped, and the side locks framing the face.
void drawFringe(Picture& picture) {
    for (int y = 36; y < 130; ++y) {
        for (int x = headX - 46; x <= headX + 46; ++x) {
            if (!inEllipse(x, y, headX, headY - 6, 40, 52)) {
                continue;
            }
            // Runs from -8 to 7 in scallops 16 columns wide; the 64 keeps the remainder from going
            // negative. At x = headX, t is -8 and the fringe ends at row 64; at headX + 8, t is 0
            // and it ends at 64 + 10 + 1 = 75. The last term of fringeBottom slants the whole line
            // down to the right.
            const int t = ((x - headX + 64) % 16) - 8;
            const int fringeBottom = 64 + (64 - t * t) / 6 + (x - headX) / 8;
            // More than 30 columns from the middle the hair runs down to row 127, over the edges
            // of the face, whose outline is 34 wide on each side.
            const bool side = (x < headX - 30 || x > headX + 30) && y < 128;
            if (y < fringeBottom || side) {
                const int light = 24 - (x - headX + 40) / 5 + ((x * 3 + y) / 7) % 5 + dither(x, y) / 6;
                picture.at(x, y) = static_cast<std::uint8_t>(clampRamp(hairFirst, rampCount, light));
            }
        }
    }
}

void drawFlower(Picture& picture, int cx, int cy) {
    constexpr std::array<std::pair<int, int>, 5> petals{{{0, -6}, {6, -2}, {4, 5}, {-4, 5}, {-6, -2}}};
    for (auto [px, py] : petals) {
        for (int y = cy + py - 4; y <= cy + py + 4; ++y) {
            for (int x = cx + px - 4; x <= cx + px + 4; ++x) {
                const int dx = x - cx - px, dy = y - cy - py;
                if (dx * dx + dy * dy <= 16) {
                    // Each petal is a disc of radius 4 with a darker rim from a squared distance
                    // of 10. Later petals overlap earlier ones.
                    picture.at(x, y) = dx * dx + dy * dy >= 10 ? petalDark : petal;
                }
            }
        }
    }
    for (int y = cy - 2; y <= cy + 2; ++y) {
        for (int x = cx - 2; x <= cx + 2; ++x) {
            // A 5 by 5 square with a bright plus of five pixels, drawn last to cover the inner
            // ends of the petals.
            picture.at(x, y) = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 1 ? goldLight : gold;
        }
    }
}

void drawPendant(Picture& picture) {
    for (int x = headX - 20; x <= headX + 20; ++x) {  // the chain
        const int dx = x - headX;
        picture.at(x, 156 + dx * dx / 40) = gold;
    }
    for (int y = 160; y < 180; ++y) {
        for (int x = headX - 8; x <= headX + 8; ++x) {
            if (inHeart(x, y, headX, 168, 5)) {
                // The upper left part is brighter, matching the light on the large hearts.
                picture.at(x, y) = (x < headX && y < 167) ? goldLight : gold;
            }
        }
    }
}

// Paints from back to front, each shape overwriting what lies beneath, so the order matters. The
// long hair must come before the neck and face, the fringe after the face, the flower after the
// fringe, and the pendant after the dress and neck.
Picture drawPicture() {
    Picture picture;
    drawSky(picture);
    drawHeart(picture, 26, 40, 11);
    drawHeart(picture, 164, 30, 8);
    drawHeart(picture, 166, 136, 12);
    drawHeart(picture, 20, 150, 9);
    drawHeart(picture, 60, 16, 5);
    drawFallingPieces(picture);
    drawHair(picture, 30, height);
    drawDress(picture);
    drawNeck(picture);
    drawFace(picture);
    drawEye(picture, headX - 16, headY + 2);
    drawEye(picture, headX + 16, headY + 2);
    drawBrow(picture, headX - 16, headY - 9);
    drawBrow(picture, headX + 16, headY - 9);
    drawNoseAndMouth(picture);
    drawFringe(picture);
    drawFlower(picture, headX + 30, headY - 36);
    drawPendant(picture);
    return picture;
}

// Low byte first, as PCX stores words: 187 becomes BB 00. Overwrites two bytes in place, so
// `bytes` must already reach `at + 1`.
void putWord(std::vector<std::uint8_t>& bytes, std::size_t at, int value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::vector<std::uint8_t> pcxHeader() {
    std::vector<std::uint8_t> header(pictureHeaderSize, 0);
    header[0] = 10;  // ZSoft
    header[brixfall::pictureVersionAt] = brixfall::pictureVersion;
    header[2] = 1;  // run-length coding
    header[3] = 8;  // bits per pixel
    constexpr std::size_t window = brixfall::pictureWindowAt;
    putWord(header, window, 0);
    putWord(header, window + 2, 0);
    // The window's corners are inclusive, so a width of 188 is stored as 187.
    putWord(header, window + 4, width - 1);
    putWord(header, window + 6, height - 1);
    putWord(header, 12, 72);  // resolution
    putWord(header, 14, 72);
    header[65] = 1;                                     // planes
    // One plane at 8 bits per pixel makes this equal to the width.
    putWord(header, 66, width);                         // bytes per line
    putWord(header, 68, 1);                             // colour palette
    putWord(header, 70, brixfall::pictureScreenWidth);  // screen size
    putWord(header, 72, brixfall::pictureScreenHeight);
    return header;
}

// Each row coded on its own, runs of at most pictureLongestRun. `spareRuns` single pixels
// that could stand as one byte are written as a run of one instead (two
// bytes, still standard), to bring the file to its length.
std::vector<std::uint8_t> encodePixels(const Picture& picture, std::size_t spareRuns) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y) {
        const auto row = picture.pixels.begin() + y * width;
        int x = 0;
        while (x < width) {
            const std::uint8_t colour = row[x];
            int run = 1;
            // A run stops at the end of the row, at the longest count a run byte can carry, or at
            // a change of colour.
            while (x + run < width && run < pictureLongestRun && row[x + run] == colour) {
                ++run;
            }
            // A colour from pictureRunCode up cannot stand alone, because a reader would take it
            // for a run count. Such a pixel is written as a run of one even when no spare runs are
            // wanted.
            if (run == 1 && colour < pictureRunCode && spareRuns == 0) {
                out.push_back(colour);
            } else {
                if (run == 1 && colour < pictureRunCode) {
                    // Counts down just for pixels that would have fitted in one byte, as these are
                    // what makes the file longer. The output grows by exactly `spareRuns`,
                    // provided the picture has that many such pixels.
                    --spareRuns;
                }
                out.push_back(static_cast<std::uint8_t>(pictureRunCode + run));
                out.push_back(colour);
            }
            x += run;
        }
    }
    return out;
}

std::vector<std::uint8_t> makeFile() {
    const Picture picture = drawPicture();
    std::vector<std::uint8_t> header = pcxHeader();
    for (std::uint8_t& byte : header) {
        // The subtraction wraps modulo 256, so adding the same value back restores the byte.
        byte = static_cast<std::uint8_t>(byte - brixfall::pictureHeaderScramble);
    }
    // The length without padding: header, pixels, one marker byte and the palette. The picture is
    // encoded once here to measure it and again below with the spare runs.
    const std::size_t natural =
        header.size() + encodePixels(picture, 0).size() + 1 + brixfall::picturePaletteSize;
    // The outer remainder turns a full multiple into 0. With a multiple of 100, a length of 1234
    // would need 66 and a length of 1200 none.
    const std::size_t spare = (lengthMultiple - natural % lengthMultiple) % lengthMultiple;

    std::vector<std::uint8_t> file = header;
    const std::vector<std::uint8_t> pixels = encodePixels(picture, spare);
    file.insert(file.end(), pixels.begin(), pixels.end());
    // PCX readers look for the marker and palette at a fixed distance from the end of the file, so
    // padding after them would hide the palette; that is why the pixel data is lengthened instead.
    file.push_back(brixfall::paletteMarker);
    for (const Colour& colour : makePalette()) {
        file.push_back(static_cast<std::uint8_t>(colour.red));
        file.push_back(static_cast<std::uint8_t>(colour.green));
        file.push_back(static_cast<std::uint8_t>(colour.blue));
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::uint8_t> file = makeFile();
    // Must come before the last case, which also has one argument and would take the word as an
    // output name.
    if (argc == 2 && std::string_view(argv[1]) == "--describe") {
        // The start-up test reduces the byte sum modulo 256.
        unsigned long long sum = 0;
        for (std::uint8_t byte : file) {
            sum += byte;
        }
        std::printf("length %zu, byte sum %llu, reduced sum %llu\n", file.size(), sum, sum % 256);
        return 0;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--check") {
        return brixfall::tools::checkFile(argv[2], file, "picture");
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_picture OUTPUT | --check FILE | --describe\n");
        return 2;
    }
    return brixfall::tools::writeFile(argv[1], file);
}
