// The display of the PC: four display modes, text pages, the text window,
// the graphics viewport and the drawing primitives.
//
// Texts are code page 437 bytes. Colours are the numbers of the 16-colour
// palette (PictureGraphics: palette registers 0 to 255).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brixfall::console {

enum class Mode { TextMode, ColourGraphics, MonoGraphics, PictureGraphics };

inline constexpr int textColumns = 80;
inline constexpr int textRows = 25;
inline constexpr int textCells = textColumns * textRows;

// One cell of a text page. `background` is kept as shown (0 to 7).
struct TextCell {
    std::uint8_t character = ' ';
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool operator==(const TextCell&) const = default;
};

using TextPage = std::array<TextCell, textCells>;

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;  // 0 to 255
    bool operator==(const Rgb&) const = default;
};

// Everything a backend needs to show the screen; read-only outside screen.cpp.
struct ScreenMemory {
    Mode mode = Mode::TextMode;
    bool opened = false;               // false until the first setMode: prints go to the terminal
    std::array<TextPage, 2> pages{};   // TextMode: page 0 is the visible one
    int width = 0, height = 0;         // graphics modes: pixels
    std::vector<std::uint8_t> pixels;  // graphics modes: width * height colour numbers
    std::array<Rgb, 256> palette{};    // current colours of the pixel values
    std::uint64_t generation = 0;      // grows with every change of what is shown
};

const ScreenMemory& screenMemory();

// One row of the screen's grid and the columns changed in it, first to last:
// pixel rows and columns in the graphics modes, rows and columns of cells
// (from 0) in TextMode.
struct ChangedSpan {
    int row = 0, first = 0, last = -1;
    bool operator==(const ChangedSpan&) const = default;
};

// What changed on the visible screen since the last call, which forgets it:
// for the backend that redraws only what changed. `whole` when everything
// may have (a new mode, a palette change, a cleared screen).
struct ScreenChanges {
    bool whole = false;
    std::vector<ChangedSpan> spans;  // in the order of their rows
};
ScreenChanges takeScreenChanges();

// Display modes and text.
void setMode(Mode mode);
Mode currentMode();
void clearScreen();
void setTextColour(int foreground);
void setTextColour(int foreground, int background);
void locate(int row, int column);
void printText(std::string_view text);
void printLine(std::string_view text = {});
void printNumber(long long number);
void setTextWindow(int firstRow, int lastRow);
void copyTextPage(int fromPage, int toPage);
int cursorRow();
int cursorColumn();

// Graphics.
void setViewport(int x1, int y1, int x2, int y2);
void resetViewport();
void drawLine(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern = 0xFFFF);
void drawBox(int x1, int y1, int x2, int y2, int colour);
void fillBox(int x1, int y1, int x2, int y2, int colour);
void drawCircle(int x, int y, int radius, int colour);
void floodFill(int x, int y, int fillColour, int borderColour);
void setPixel(int x, int y, int colour);
void setPaletteRegister(int reg, int red, int green, int blue);  // 0 to 63 each
int pixelAt(int x, int y);                                       // absolute screen position; -1 outside

// Lines printed with printLine in TextMode since the screen was last cleared;
// shown on the terminal when the window closes, as they stay on a DOS screen.
const std::vector<std::string>& textTranscript();

}  // namespace brixfall::console
