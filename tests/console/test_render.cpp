/*
 * Checks how screen memory becomes something to look at: an RGB picture, a text dump or an
 * attribute dump. The tests draw through the screen calls, hand screenMemory() to renderScreen and
 * compare pixels with the glyph tables and the palette. Partial updates take a second path:
 * takeScreenChanges gives the spans drawn since the last call, changedAreas turns them into
 * rectangles and renderArea redraws those in a kept picture. Taking the changes also clears them,
 * so their order relative to the drawing matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/cp437.h"
#include "console/font.h"
#include "console/render.h"
#include "console/reset.h"
#include "console/screen.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

constexpr std::uint32_t black = 0x000000, blue = 0x0000AA, white = 0xFFFFFF, yellow = 0xFFFF55;

struct Render : ::testing::Test {
    void SetUp() override { testing::freshConsole(); }
    void TearDown() override {
        resetScreen();
        resetDevices();
    }
    // Pixels lie row after row without padding, each packed as 0xRRGGBB. Coordinates are not
    // checked, so x and y must be inside the image.
    static std::uint32_t at(const RgbImage& image, int x, int y) {
        return image.pixels[static_cast<std::size_t>(y * image.width + x)];
    }
};

// ---- glyph tables ---------------------------------------------------------------

template <std::size_t Height>
bool blank(const std::array<std::uint8_t, Height>& glyph) {
    // A glyph is one byte per pixel row, so it is blank when all its bytes are zero.
    return std::all_of(glyph.begin(), glyph.end(), [](std::uint8_t row) { return row == 0; });
}

TEST(Glyphs, EachCodeHasItsOwnShapeInBothSizes) {
    // A set drops duplicates, so two codes sharing a shape would leave fewer than the 126 - 33 + 1
    // = 94 entries expected below.
    std::set<std::array<std::uint8_t, 16>> tall;
    std::set<std::array<std::uint8_t, 8>> small;
    for (int code = 33; code <= 126; ++code) {
        EXPECT_FALSE(blank(glyphs8x16[code])) << code;
        EXPECT_FALSE(blank(glyphs8x8[code])) << code;
        tall.insert(glyphs8x16[code]);
        small.insert(glyphs8x8[code]);
    }
    EXPECT_EQ(tall.size(), 94u);
    EXPECT_EQ(small.size(), 94u);
    for (int code : {0, 32, 255}) {
        EXPECT_TRUE(blank(glyphs8x16[code])) << code;
        EXPECT_TRUE(blank(glyphs8x8[code])) << code;
    }
}

TEST(Glyphs, BoxAndBlockCharactersSitWhereTheCodePagePutsThem) {
    // Counts the rows with all eight dots lit, which tells a solid block (every row) from a single
    // line (one row) and a double line (two rows) at either glyph height.
    const auto fullRows = [](const auto& glyph) {
        return std::count(glyph.begin(), glyph.end(), std::uint8_t{0xFF});
    };
    // Full block, the single and double horizontal lines.
    EXPECT_EQ(fullRows(glyphs8x16[219]), 16);
    EXPECT_EQ(fullRows(glyphs8x8[219]), 8);
    EXPECT_EQ(fullRows(glyphs8x16[196]), 1);
    EXPECT_EQ(fullRows(glyphs8x8[196]), 1);
    EXPECT_EQ(fullRows(glyphs8x16[205]), 2);
    EXPECT_EQ(fullRows(glyphs8x8[205]), 2);
    // The double vertical line runs through every row; the heart is not a letter.
    for (const auto row : glyphs8x8[186]) EXPECT_NE(row, 0);
    for (const auto row : glyphs8x16[186]) EXPECT_NE(row, 0);
    EXPECT_NE(glyphs8x8[3], glyphs8x8[static_cast<unsigned char>('v')]);
    EXPECT_NE(glyphs8x8[224], glyphs8x8[static_cast<unsigned char>('p')]) << "alpha, not a Cyrillic letter";
}

// ---- rendering ------------------------------------------------------------------

TEST_F(Render, TextModeIsSevenHundredTwentyByFourHundredInNineDotCells) {
    setMode(Mode::TextMode);
    setTextColour(15, 1);
    printText(cp437("─A└┐▀α"));
    const RgbImage image = renderScreen(screenMemory());
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    ASSERT_EQ(image.pixels.size(), 720u * 400u);

    struct Case {
        int cell;
        bool ninthRepeats;
    };
    // Codes 196, 65, 192, 191, 223, 224.
    const Case cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {4, true}, {5, false}};
    for (const Case& c : cases) {
        const unsigned char code = screenMemory().pages[0][static_cast<std::size_t>(c.cell)].character;
        for (int y = 0; y < 16; ++y) {
            // Bit 0 is the rightmost of the eight dots, drawn at offset 7 in the cell. Offset 8 is
            // the ninth dot, which the glyph has no bit for: it is either a copy of the eighth or
            // background.
            const bool eighthLit = (glyphs8x16[code][static_cast<std::size_t>(y)] & 1) != 0;
            EXPECT_EQ(at(image, c.cell * 9 + 7, y), eighthLit ? white : blue);
            EXPECT_EQ(at(image, c.cell * 9 + 8, y), c.ninthRepeats && eighthLit ? white : blue)
                << "code " << int{code} << " row " << y;
        }
    }
    EXPECT_EQ(at(image, 6 * 9, 0), black) << "the rest of the screen is blank 7 on 0";
}

// Only 192 to 223 carry their eighth column into the ninth; many codes on
// either side have a lit eighth column that must stay apart (178, 236).
TEST_F(Render, NinthDotRepeatsForTheLineDrawingCodesAlone) {
    setMode(Mode::TextMode);
    // A copy is edited here, so all 256 codes can be put into cells directly and the real screen
    // stays as it was. White on blue makes a lit dot and an unlit one easy to tell apart.
    ScreenMemory memory = screenMemory();
    for (int code = 0; code < 256; ++code) {
        memory.pages[0][static_cast<std::size_t>(code)] = {static_cast<std::uint8_t>(code), 15, 1};
    }
    const RgbImage image = renderScreen(memory);
    for (int code = 0; code < 256; ++code) {
        // The codes fill the 80-column rows in order: code 200 is in column 40 of row 2, so its
        // cell starts at x = 360, y = 32.
        const int left = code % textColumns * 9, top = code / textColumns * 16;
        for (int y = 0; y < 16; ++y) {
            const bool eighthLit = at(image, left + 7, top + y) == white;
            const bool repeats = code >= 192 && code <= 223;
            ASSERT_EQ(at(image, left + 8, top + y), repeats && eighthLit ? white : blue)
                << "code " << code << " row " << y;
        }
    }
}

TEST_F(Render, TextColoursComeFromTheSixteenColourPalette) {
    setMode(Mode::TextMode);
    setTextColour(14, 9);  // background 9 shows as blue
    printText(cp437("█ "));
    const RgbImage image = renderScreen(screenMemory());
    EXPECT_EQ(at(image, 3, 5), yellow);
    EXPECT_EQ(at(image, 9 + 3, 5), blue);
}

TEST_F(Render, GraphicsModesRenderAtTheirOwnSizeWithTheCurrentColours) {
    setMode(Mode::MonoGraphics);
    // Monochrome mode stores any colour but 0 as lit, so 9 comes out white and not as a palette
    // colour.
    setPixel(5, 6, 9);
    RgbImage image = renderScreen(screenMemory());
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    EXPECT_EQ(at(image, 5, 6), white);
    EXPECT_EQ(at(image, 6, 6), black);

    setMode(Mode::PictureGraphics);
    setPixel(10, 20, 14);
    setPixel(11, 20, 100);
    // The register is changed after the pixel was drawn and still recolours it, because the pixel
    // holds the register's number and not a colour. Components run from 0 to 63 and are stretched
    // to 0 to 255: 63 gives 0xFF and 32 gives 0x82.
    setPaletteRegister(100, 63, 32, 0);
    image = renderScreen(screenMemory());
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(at(image, 10, 20), yellow);
    EXPECT_EQ(at(image, 11, 20), 0xFF8200u);
}

// ---- dumps --------------------------------------------------------------------

// ---- only what changed ---------------------------------------------------------

// A picture kept up to date by rendering only the changed areas is the
// picture of the whole screen, whatever was drawn in whichever mode.
TEST_F(Render, RenderingTheChangedAreasKeepsThePictureWhole) {
    struct Case {
        const char* what;
        Mode mode;
        std::vector<std::function<void()>> steps;  // the picture is compared after each
    };
    const Case cases[] = {
        {"text",
         Mode::TextMode,
         {[] {
              locate(5, 10);
              setTextColour(14, 1);
              printText("Hello");
          },
          [] {
              locate(25, 78);
              printText("\xC4\xC4\xC4");  // the ninth dot, and the last cell
          },
          [] {
              setTextWindow(3, 25);
              locate(25, 1);
              printLine("scrolled");
          },
          [] { copyTextPage(1, 0); }}},
        {"graphics",
         Mode::ColourGraphics,
         {[] { fillBox(220, 40, 419, 439, 1); },
          [] {
              setViewport(220, 40, 419, 439);
              fillBox(20, 20, 39, 39, 14);
              fillBox(60, 0, 79, 19, 2);
          },
          [] { drawLine(0, 100, 199, 100, 0, 0xAAAA); },
          [] {
              // The viewport from the second step is still in force here. Without this reset the
              // circle and the box of the next steps would lie outside it and be clipped away, and
              // those steps would compare unchanged pictures.
              resetViewport();
              locate(3, 60);
              printText("Score 100");
          },
          [] { drawCircle(500, 300, 40, 10); },
          [] {
              drawBox(600, 400, 630, 470, 15);
              floodFill(610, 410, 9, 15);
          },
          [] { setPixel(639, 479, 12); }}},
        {"monochrome",
         Mode::MonoGraphics,
         {[] { drawBox(1, 1, 638, 478, 1); }, [] { fillBox(5, 5, 6, 400, 1); }}},
        {"picture",
         Mode::PictureGraphics,
         {[] { fillBox(0, 0, 319, 199, 40); }, [] { setPaletteRegister(40, 10, 20, 30); }}},
    };
    for (const Case& c : cases) {
        setMode(c.mode);
        RgbImage kept = renderScreen(screenMemory());
        // Throws away the whole-screen change that setMode reported. If it stayed, the first step
        // would redraw everything and could not show an area that was missed.
        takeScreenChanges();
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            c.steps[step]();
            for (const PictureArea& area : changedAreas(screenMemory(), takeScreenChanges()))
                renderArea(screenMemory(), area, kept);
            const RgbImage whole = renderScreen(screenMemory());
            EXPECT_TRUE(kept.pixels == whole.pixels) << c.what << ", step " << step + 1;
        }
    }
}

TEST_F(Render, ChangedAreasJoinNeighboursAndStayFew) {
    setMode(Mode::ColourGraphics);
    // Builds a change by hand that is not whole. A span is row, first column and last column, both
    // ends included, while an area is x, y, width and height: columns 100 to 129 over rows 10 to
    // 12 give {100, 10, 30, 3}.
    auto areasOf = [](std::vector<ChangedSpan> spans) {
        return changedAreas(screenMemory(), {false, spans});
    };
    EXPECT_TRUE(areasOf({}).empty());
    // Rows one under the other, side by side: one rectangle around them.
    EXPECT_EQ(areasOf({{10, 100, 119}, {11, 110, 129}, {12, 100, 119}}),
              (std::vector<PictureArea>{{100, 10, 30, 3}}));
    // Far apart across, or a row between: apart.
    EXPECT_EQ(areasOf({{10, 0, 9}, {11, 300, 309}, {13, 300, 309}}),
              (std::vector<PictureArea>{{0, 10, 10, 1}, {300, 11, 10, 1}, {300, 13, 10, 1}}));
    // Many scattered pieces: one rectangle around them all.
    std::vector<ChangedSpan> scattered;
    // Fifty single pixels down a diagonal, none touching the next. Rows and columns run from 0 to
    // 98, hence one rectangle of 99 by 99.
    for (int row = 0; row < 100; row += 2) scattered.push_back({row, row, row});
    EXPECT_EQ(areasOf(scattered), (std::vector<PictureArea>{{0, 0, 99, 99}}));
    // Whole, and text cells in pixels of the picture.
    EXPECT_EQ(changedAreas(screenMemory(), {true, {}}), (std::vector<PictureArea>{{0, 0, 640, 480}}));
    setMode(Mode::TextMode);
    // In text mode spans count cells of 9 by 16 pixels: columns 4 and 5 of row 2 start at x = 4 *
    // 9 and y = 2 * 16 and are 18 pixels wide.
    EXPECT_EQ(areasOf({{2, 4, 5}}), (std::vector<PictureArea>{{36, 32, 18, 16}}));
}

TEST_F(Render, TextDumpHasTwentyFiveLinesOfEightyGlyphs) {
    setMode(Mode::TextMode);
    locate(1, 1);
    // The length is given because the string starts with a zero byte, which would otherwise end it
    // at once. Code 0 is dumped as a blank; with the three box characters seven cells are used,
    // leaving 73 blanks.
    printText(std::string("\0\x01\x03\x7F", 4) + cp437("╔═╗"));
    locate(25, 78);
    printText("end");
    const std::string dump = textDump(screenMemory());

    std::vector<std::string> lines;
    std::size_t start = 0;
    // After the last line end has been found, start is one past it. That equals the size of the
    // dump only if nothing follows.
    for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(dump.substr(start, end - start));
    EXPECT_EQ(start, dump.size()) << "the last line ends with a line end too";
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], " ☺♥⌂╔═╗" + std::string(73, ' '));
    EXPECT_EQ(lines[12], std::string(80, ' '));
    EXPECT_EQ(lines[24], std::string(77, ' ') + "end");
}

TEST_F(Render, AttributeDumpHasAForegroundAndBackgroundDigitPerCell) {
    setMode(Mode::TextMode);
    setTextColour(15, 1);
    printText("a");
    setTextColour(10, 12);  // 12 shows as 4
    printText("b");
    locate(25, 80);
    setTextColour(0, 7);
    printText("z");
    const std::string dump = attributeDump(screenMemory());

    // A row is 80 cells of two hexadecimal digits and a line end, 161 characters.
    ASSERT_EQ(dump.size(), 25u * 161u);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(dump[static_cast<std::size_t>(row * 161 + 160)], '\n');
    // The foreground digit comes first: 15 on 1 is "f1", 10 on 4 is "a4", and untouched cells are
    // 7 on 0.
    EXPECT_EQ(dump.substr(0, 8), "f1a47070");
    // Offset 156 in the last row is column 79, still "70", followed by the z in column 80 as "07".
    EXPECT_EQ(dump.substr(24 * 161 + 156, 5), "7007\n");
}

}  // namespace
}  // namespace brixfall::console
