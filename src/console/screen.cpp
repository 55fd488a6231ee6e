// The display model: what the VGA card holds, and the operations on it.
#include "screen.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "backend.h"
#include "cp437.h"
#include "font.h"
#include "pad_model.h"
#include "palette.h"
#include "reset.h"

namespace brixfall::console {
namespace {

// The default rectangle ends before it starts, so it contains no point and nothing can be plotted
// until a viewport is set.
struct Rect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // inclusive
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// The visible screen's changes since a backend last took them: per row of the
// grid, the first and last column changed.
struct Changes {
    // True at the start, so that a new display is drawn completely. While it is true, single marks
    // are dropped, as they would add nothing.
    bool whole = true;
    std::vector<std::pair<int, int>> rows;  // first > last: unchanged

    // A row keeps one span, so marks far apart also cover what lies between them: 2 to 3 and then
    // 70 to 71 leave 2 to 71. Rows outside the grid and empty spans are ignored.
    void mark(int row, int first, int last) {
        if (whole || row < 0 || row >= static_cast<int>(rows.size()) || first > last) return;
        auto& [from, to] = rows[static_cast<std::size_t>(row)];
        from = std::min(from, first);
        to = std::max(to, last);
    }
    void markAll() { whole = true; }
    void reset(int rowCount) {
        whole = false;
        // With these values the first mark on a row sets both ends through the plain min and max.
        rows.assign(static_cast<std::size_t>(rowCount), {std::numeric_limits<int>::max(), -1});
    }
};

struct Display {
    ScreenMemory memory;
    Changes changes;
    // Cursor and text window count from 1; pixels and the rows of `changes` count from 0.
    int row = 1, column = 1;
    bool wrapPending = false;  // the last print filled the last column
    int foreground = 7, background = 0;
    int windowTop = 1, windowBottom = textRows;
    Rect viewport;                 // absolute, clipped to the screen
    bool viewportSet = false;      // coordinates relative to the viewport corner
    int originX = 0, originY = 0;  // that corner as given, even when off the screen
    std::vector<std::string> transcript;
    std::string transcriptLine;  // printed since the last line end
};

Display& display() {
    // The palette is filled in during construction, so the first reader already finds the text
    // colours.
    static Display instance = [] {
        Display fresh;
        fresh.memory.palette = defaultPalette(Mode::TextMode);
        return fresh;
    }();
    return instance;
}

// Raises the counter by which a reader can tell that the screen may have changed. Operations call
// it once at their end, not per pixel, and also when clipping left nothing to draw.
void shown() { ++display().memory.generation; }

Changes& changes() { return display().changes; }

// A rectangle of the grid: pixels, or cells in TextMode (from 0).
void markChanged(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y) changes().mark(y, x1, x2);
}

// Before the first setMode both this and isText are false, so neither is the opposite of the
// other.
bool isGraphics() { return display().memory.opened && display().memory.mode != Mode::TextMode; }
bool isText() { return display().memory.opened && display().memory.mode == Mode::TextMode; }

// ---- text grid ---------------------------------------------------------

struct Grid {
    int rows = textRows, columns = textColumns, cellHeight = 16;
};

// Rows times cell height fill the screen: 25 by 8 is 200 lines, 30 by 16 is 480. Before a mode is
// set, the text grid applies.
Grid grid() {
    const ScreenMemory& m = display().memory;
    if (!m.opened || m.mode == Mode::TextMode) return {};
    if (m.mode == Mode::PictureGraphics) return {25, 40, 8};
    return {30, 80, 16};
}

// In the graphics modes the result fits the byte a pixel is stored in: 20 becomes 15 in
// ColourGraphics, 300 becomes 44 in PictureGraphics, and any value but 0 becomes 1 in
// MonoGraphics.
int storedColour(int colour) {
    switch (display().memory.mode) {
    case Mode::ColourGraphics: return std::clamp(colour, 0, 15);  // above 15 shows as 15
    case Mode::MonoGraphics: return colour != 0 ? 1 : 0;
    case Mode::PictureGraphics: return colour < 0 ? 0 : colour & 0xFF;
    case Mode::TextMode: break;
    }
    return colour;
}

// Uses the current colours, so cleared and scrolled-in cells take the background set last.
TextCell blankCell() {
    const Display& d = display();
    return {' ', static_cast<std::uint8_t>(d.foreground), static_cast<std::uint8_t>(d.background)};
}

// Moves character rows `top` to `bottom`, counted from 1 and both included, up by one over the
// full screen width; the viewport plays no part.
void scrollGraphicsRows(int top, int bottom) {
    ScreenMemory& m = display().memory;
    const int cellHeight = grid().cellHeight;
    const auto rowBytes = static_cast<std::ptrdiff_t>(m.width) * cellHeight;
    const auto begin = m.pixels.begin() + (top - 1) * rowBytes;
    const auto end = m.pixels.begin() + bottom * rowBytes;
    // The target lies before the source, so a forward copy is right although the two overlap. With
    // a window of one row nothing is copied and the fill just clears it.
    std::copy(begin + rowBytes, end, begin);
    std::fill(end - rowBytes, end, std::uint8_t{0});
}

void scrollWindow() {
    Display& d = display();
    if (d.windowTop > d.windowBottom) return;
    if (isGraphics()) {
        scrollGraphicsRows(d.windowTop, d.windowBottom);
        const int cellHeight = grid().cellHeight;
        markChanged(0, (d.windowTop - 1) * cellHeight, d.memory.width - 1, d.windowBottom * cellHeight - 1);
    } else {
        TextPage& page = d.memory.pages[0];
        const auto begin = page.begin() + (d.windowTop - 1) * textColumns;
        const auto end = page.begin() + d.windowBottom * textColumns;
        std::copy(begin + textColumns, end, begin);
        std::fill(end - textColumns, end, blankCell());
        markChanged(0, d.windowTop - 1, textColumns - 1, d.windowBottom - 1);
    }
    shown();
}

// Cursor to column 1 of the next row; on the window's bottom row the window scrolls.
void lineEnd() {
    Display& d = display();
    d.wrapPending = false;
    d.column = 1;
    // Only the window's bottom row scrolls. A cursor below the window moves on down to the last
    // grid row and then stays there, returning to column 1.
    if (d.row == d.windowBottom) {
        scrollWindow();
    } else if (d.row < grid().rows) {
        ++d.row;
    }
}

// Draws the full cell, with colour 0 behind the ink, so old text is replaced and not mixed in. Row
// and column count from 1 and must lie in the grid; the viewport does not clip text.
void drawGlyph(int row, int column, unsigned char code) {
    ScreenMemory& m = display().memory;
    const int cellHeight = grid().cellHeight;
    const auto ink = static_cast<std::uint8_t>(storedColour(display().foreground));
    const int left = (column - 1) * 8;
    const int top = (row - 1) * cellHeight;
    for (int y = 0; y < cellHeight; ++y) {
        const std::uint8_t bits = cellHeight == 16 ? glyphs8x16[code][static_cast<std::size_t>(y)]
                                                   : glyphs8x8[code][static_cast<std::size_t>(y)];
        std::uint8_t* line = &m.pixels[static_cast<std::size_t>((top + y) * m.width + left)];
        // The highest bit of a glyph row is its leftmost dot.
        for (int x = 0; x < 8; ++x) line[x] = (bits & (0x80 >> x)) != 0 ? ink : std::uint8_t{0};
    }
    markChanged(left, top, left + 7, top + cellHeight - 1);
}

void putCharacter(unsigned char code) {
    Display& d = display();
    const Grid g = grid();
    // The wrap held back by the previous character happens now, before this one is placed.
    if (d.wrapPending) lineEnd();
    if (isGraphics()) {
        drawGlyph(d.row, d.column, code);
    } else {
        d.memory.pages[0][static_cast<std::size_t>((d.row - 1) * textColumns + d.column - 1)] = {
            code, static_cast<std::uint8_t>(d.foreground), static_cast<std::uint8_t>(d.background)};
        changes().mark(d.row - 1, d.column - 1, d.column - 1);
    }
    // Wrapping waits for the next character, so the bottom right cell never scrolls.
    if (d.column >= g.columns) {
        // The cursor stays on the last column. In text mode 80 characters from column 1 fill the
        // row, and the 81st is what moves to the next one.
        d.wrapPending = true;
    } else {
        ++d.column;
    }
}

void writeRaw(std::string_view bytes) {
    // Written by length, so a NUL in the text does not cut it short; the flush makes it appear at
    // once.
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void writeTerminal(std::string_view text) { writeRaw(cp437ToUtf8(text)); }

void printOnScreen(std::string_view text) {
    // Every byte takes a cell, control codes included; a line feed here is a glyph and does not
    // move to a new row.
    for (char c : text) putCharacter(static_cast<unsigned char>(c));
    // Only text mode keeps a transcript, as shutdown echoes nothing for graphics.
    if (isText()) display().transcriptLine += text;
    if (!text.empty()) shown();
}

// ---- graphics ------------------------------------------------------------

Rect wholeScreen() { return {0, 0, display().memory.width - 1, display().memory.height - 1}; }

struct Origin {
    int x = 0, y = 0;
};
// The shift from the caller's coordinates to the screen's; zero while no viewport is set.
Origin origin() {
    const Display& d = display();
    return d.viewportSet ? Origin{d.originX, d.originY} : Origin{};
}

// An absolute point, drawn only inside the viewport (the screen when none).
void plot(int x, int y, std::uint8_t colour) {
    Display& d = display();
    // The viewport never reaches beyond the screen, so this one test also keeps the pixel index in
    // range.
    if (!d.viewport.contains(x, y)) return;
    d.memory.pixels[static_cast<std::size_t>(y * d.memory.width + x)] = colour;
    d.changes.mark(y, x, x);
}

// Both corners belong to the rectangle, and x1 and y1 must be the smaller ones; callers with free
// corners use normalised first.
void fillAbsolute(Rect r, std::uint8_t colour) {
    Display& d = display();
    r.x1 = std::max(r.x1, d.viewport.x1);
    r.y1 = std::max(r.y1, d.viewport.y1);
    r.x2 = std::min(r.x2, d.viewport.x2);
    r.y2 = std::min(r.y2, d.viewport.y2);
    // Nothing is left after clipping.
    if (r.x1 > r.x2 || r.y1 > r.y2) return;
    for (int y = r.y1; y <= r.y2; ++y) {
        const auto start = d.memory.pixels.begin() + y * d.memory.width;
        std::fill(start + r.x1, start + r.x2 + 1, colour);
    }
    markChanged(r.x1, r.y1, r.x2, r.y2);
}

Rect normalised(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Coordinates far outside the screen are cut to a range where the
// arithmetic below cannot overflow; the clipping does the rest.
int tame(int value) { return std::clamp(value, -1'000'000, 1'000'000); }

}  // namespace

const ScreenMemory& screenMemory() { return display().memory; }

Mode currentMode() { return display().memory.mode; }

void setMode(Mode mode) {
    Display& d = display();
    // TextMode over TextMode is no switch at all: the screen stays as it is.
    if (d.memory.opened && d.memory.mode == Mode::TextMode && mode == Mode::TextMode) return;

    // Carried over the reset, so that the counter does not fall back to a value a reader has
    // already seen.
    const std::uint64_t generation = d.memory.generation;
    // Cursor, colours, text window, viewport, both text pages and the transcript all start afresh.
    d = Display{};
    d.memory.generation = generation;  // Display{} has everything changed
    d.memory.opened = true;
    d.memory.mode = mode;
    d.memory.palette = defaultPalette(mode);
    switch (mode) {
    case Mode::TextMode: break;
    case Mode::ColourGraphics:
    case Mode::MonoGraphics: d.memory.width = 640, d.memory.height = 480; break;
    case Mode::PictureGraphics: d.memory.width = 320, d.memory.height = 200; break;
    }
    d.memory.pixels.assign(static_cast<std::size_t>(d.memory.width * d.memory.height), 0);
    d.foreground = mode == Mode::TextMode ? 7 : mode == Mode::MonoGraphics ? 1 : 15;
    // Needs the mode set above, because grid() reads it; the viewport below likewise needs the new
    // width and height.
    d.windowBottom = grid().rows;
    d.viewport = wholeScreen();
    shown();
    // The others are told last, when the display is complete and can be read in its new state.
    detail::padModeSelected(mode);
    backend().modeSelected(mode);
}

void clearScreen() {
    Display& d = display();
    d.row = 1, d.column = 1, d.wrapPending = false;
    // Without a mode the output goes to the terminal. The sequence is sent only if standard output
    // is one, so that a file or pipe does not collect control codes.
    if (!d.memory.opened) {
        // The terminal's own control sequence, not code page text.
        if (isatty(STDOUT_FILENO) != 0) writeRaw("\x1b[2J\x1b[H");
        return;
    }
    if (isGraphics()) {
        // Clears the whole screen, not just the viewport or text window, and to colour 0.
        std::fill(d.memory.pixels.begin(), d.memory.pixels.end(), std::uint8_t{0});
    } else {
        d.memory.pages[0].fill(blankCell());
        // The transcript starts again with the screen, so shutdown echoes only what was printed
        // after the last clear.
        d.transcript.clear();
        d.transcriptLine.clear();
    }
    d.changes.markAll();
    shown();
}

// The text rule also applies before a mode is set. There the low four bits count, so 20 selects 4,
// while ColourGraphics would turn it into 15.
void setTextColour(int foreground) {
    Display& d = display();
    // In TextMode 16 to 31 would blink; blinking is never shown.
    d.foreground = isGraphics() ? storedColour(foreground) : (foreground < 0 ? 0 : foreground & 15);
}

void setTextColour(int foreground, int background) {
    setTextColour(foreground);
    // Ignored in graphics, where drawGlyph puts colour 0 behind the text.
    if (!isGraphics()) display().background = background < 0 ? 0 : background % 8;
}

// Positions outside the grid go to its nearest edge; the text window does not limit them. Dropping
// the held wrap makes the next character land exactly here.
void locate(int row, int column) {
    Display& d = display();
    const Grid g = grid();
    d.row = std::clamp(row, 1, g.rows);
    d.column = std::clamp(column, 1, g.columns);
    d.wrapPending = false;
}

void printText(std::string_view text) {
    // Until a mode is set there is no screen model to print into, so the text goes straight to the
    // terminal.
    if (!display().memory.opened) {
        writeTerminal(text);
        return;
    }
    printOnScreen(text);
}

void printLine(std::string_view text) {
    Display& d = display();
    if (!d.memory.opened) {
        writeTerminal(text);
        std::fputs("\n", stdout);  // the line end itself, not its glyph
        std::fflush(stdout);
        return;
    }
    printOnScreen(text);
    // Also completes what earlier printText calls began on this line. The exchange leaves the
    // collecting line empty for the next one.
    if (isText()) d.transcript.push_back(std::exchange(d.transcriptLine, {}));
    // Takes the place of a held wrap, so a line of exactly 80 characters is not followed by an
    // empty row.
    lineEnd();
    shown();
}

void printNumber(long long number) {
    // A sign place, the digits, one blank after.
    std::string text = number < 0 ? "-" : " ";
    // Negated as unsigned, because the smallest long long has no positive counterpart and negating
    // it directly would overflow. So 42 prints as " 42 " and -5 as "-5 ".
    const unsigned long long magnitude =
        number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
    text += std::to_string(magnitude);
    text += ' ';
    printText(text);
}

void setTextWindow(int firstRow, int lastRow) {
    Display& d = display();
    const Grid g = grid();
    // The rows may come in either order and beyond the grid: 40 and 3 in a 25-row grid give 3 to
    // 25. The cursor is not moved.
    const int top = std::clamp(std::min(firstRow, lastRow), 1, g.rows);
    const int bottom = std::clamp(std::max(firstRow, lastRow), 1, g.rows);
    d.windowTop = top;
    d.windowBottom = bottom;
}

void copyTextPage(int fromPage, int toPage) {
    Display& d = display();
    if (!isText() || fromPage < 0 || fromPage > 1 || toPage < 0 || toPage > 1) return;
    d.memory.pages[static_cast<std::size_t>(toPage)] = d.memory.pages[static_cast<std::size_t>(fromPage)];
    // Only page 0 is shown, so a copy to page 1 changes nothing visible.
    if (toPage != 0) return;
    d.changes.markAll();
    shown();
}

int cursorRow() { return display().row; }
// While a wrap is held back this still gives the last column, not the one after it.
int cursorColumn() { return display().column; }

void setViewport(int x1, int y1, int x2, int y2) {
    Display& d = display();
    if (!isGraphics()) return;
    // The corners are always screen coordinates, not relative to a viewport already set.
    const Rect wanted = normalised(tame(x1), tame(y1), tame(x2), tame(y2));
    const Rect screen = wholeScreen();
    const Rect clipped{std::max(wanted.x1, screen.x1), std::max(wanted.y1, screen.y1),
                       std::min(wanted.x2, screen.x2), std::min(wanted.y2, screen.y2)};
    if (clipped.x1 > clipped.x2 || clipped.y1 > clipped.y2) return;  // nothing of it on the screen
    d.viewport = clipped;
    d.viewportSet = true;
    // The unclipped corner stays the origin, so a picture partly off the screen keeps its place:
    // with a corner at -10, -10 the point 15, 15 lands on 5, 5.
    d.originX = wanted.x1, d.originY = wanted.y1;
}

void resetViewport() {
    Display& d = display();
    d.viewport = wholeScreen();
    // This alone makes origin() return zero, so the old corner can stay in place.
    d.viewportSet = false;
}

void drawLine(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern) {
    if (!isGraphics()) return;
    const Origin o = origin();
    // Cut before the origin is added, so a sum stays within two million either way.
    x1 = tame(x1) + o.x, y1 = tame(y1) + o.y, x2 = tame(x2) + o.x, y2 = tame(y2) + o.y;
    // The pattern runs from the left end (the top end of a vertical line).
    if (x2 < x1 || (x1 == x2 && y2 < y1)) {
        // Both ends are exchanged together, which keeps the slope and only turns the direction.
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const auto ink = static_cast<std::uint8_t>(storedColour(colour));
    const int dx = x2 - x1;
    const int dy = std::abs(y2 - y1);
    const int stepY = y2 < y1 ? -1 : 1;
    // Bresenham's line: `error` weighs the steps across against the steps down. From 0, 0 to 4, 2
    // it visits (0,0), (1,0), (2,1), (3,1) and (4,2).
    int error = dx - dy;
    int x = x1, y = y1;
    for (unsigned bit = 0;; ++bit) {
        // The bit advances at every step, also for points outside the viewport, so clipping does
        // not shift the pattern. 0xF0F0 draws four points, skips four, and repeats after 16.
        if ((pattern & (0x8000u >> (bit & 15u))) != 0) plot(x, y, ink);
        // Tested after plotting and before stepping, so both ends are drawn and a line of one
        // point ends at once.
        if (x == x2 && y == y2) break;
        // Both tests use the value from before the step, so x and y may advance together for a
        // diagonal.
        const int twice = 2 * error;
        if (twice > -dy) error -= dy, ++x;
        if (twice < dx) error += dx, y += stepY;
    }
    shown();
}

void drawBox(int x1, int y1, int x2, int y2, int colour) {
    if (!isGraphics()) return;
    const Origin o = origin();
    const Rect r = normalised(tame(x1) + o.x, tame(y1) + o.y, tame(x2) + o.x, tame(y2) + o.y);
    const auto ink = static_cast<std::uint8_t>(storedColour(colour));
    // The four edges are clipped one by one; an edge outside the viewport is missing, not moved to
    // its border.
    fillAbsolute({r.x1, r.y1, r.x2, r.y1}, ink);
    fillAbsolute({r.x1, r.y2, r.x2, r.y2}, ink);
    fillAbsolute({r.x1, r.y1, r.x1, r.y2}, ink);
    fillAbsolute({r.x2, r.y1, r.x2, r.y2}, ink);
    shown();
}

void fillBox(int x1, int y1, int x2, int y2, int colour) {
    if (!isGraphics()) return;
    const Origin o = origin();
    fillAbsolute(normalised(tame(x1) + o.x, tame(y1) + o.y, tame(x2) + o.x, tame(y2) + o.y),
                 static_cast<std::uint8_t>(storedColour(colour)));
    shown();
}

void drawCircle(int x, int y, int radius, int colour) {
    if (!isGraphics() || radius < 0) return;
    const Origin o = origin();
    const int cx = tame(x) + o.x, cy = tame(y) + o.y;
    // Keeps the sums of centre and radius within the range of int.
    radius = std::min(radius, 1'000'000);
    const auto ink = static_cast<std::uint8_t>(storedColour(colour));
    const auto octants = [&](int a, int b) {
        plot(cx + a, cy + b, ink), plot(cx - a, cy + b, ink), plot(cx + a, cy - b, ink),
            plot(cx - a, cy - b, ink);
        plot(cx + b, cy + a, ink), plot(cx - b, cy + a, ink), plot(cx + b, cy - a, ink),
            plot(cx - b, cy - a, ink);
    };
    // Midpoint circle: one octant computed, mirrored into the other seven.
    int a = radius, b = 0, error = 1 - radius;
    while (b <= a) {
        octants(a, b);
        ++b;
        // Below zero the midpoint lies inside the circle and `a` stays; otherwise it moves in by
        // one. Radius 3 computes (3,0), (3,1) and (2,2); radius 0 gives a single point.
        if (error < 0) {
            error += 2 * b + 1;
        } else {
            --a;
            error += 2 * (b - a) + 1;
        }
    }
    shown();
}

void floodFill(int x, int y, int fillColour, int borderColour) {
    Display& d = display();
    if (!isGraphics()) return;
    const Origin o = origin();
    const int startX = tame(x) + o.x, startY = tame(y) + o.y;
    const Rect area = d.viewport;
    // A start outside the viewport fills nothing, and the fill does not leave it either.
    if (!area.contains(startX, startY)) return;
    const auto fill = static_cast<std::uint8_t>(storedColour(fillColour));
    const auto border = static_cast<std::uint8_t>(storedColour(borderColour));
    const int width = d.memory.width;
    auto& pixels = d.memory.pixels;
    // Colour alone cannot show what was visited, since pixels already in the fill colour are still
    // crossed. Without these marks, filled pixels would count as open again and the loop would not
    // end.
    std::vector<std::uint8_t> done(pixels.size(), 0);
    const auto open = [&](int px, int py) {
        const auto i = static_cast<std::size_t>(py * width + px);
        return !done[i] && pixels[i] != border;
    };
    // A start on the border colour changes nothing.
    if (!open(startX, startY)) return;

    // Scanline fill with an explicit stack of seeds: no recursion, whatever the size.
    std::vector<std::pair<int, int>> seeds{{startX, startY}};
    while (!seeds.empty()) {
        const auto [seedX, seedY] = seeds.back();
        seeds.pop_back();
        // Another seed's run may have filled this point since it was put on the stack.
        if (!open(seedX, seedY)) continue;
        // The run grows both ways to the border colour, a visited pixel or the viewport's edge.
        int left = seedX, right = seedX;
        while (left > area.x1 && open(left - 1, seedY)) --left;
        while (right < area.x2 && open(right + 1, seedY)) ++right;
        for (int px = left; px <= right; ++px) {
            const auto i = static_cast<std::size_t>(seedY * width + px);
            pixels[i] = fill;
            done[i] = 1;
        }
        d.changes.mark(seedY, left, right);
        for (const int ny : {seedY - 1, seedY + 1}) {
            if (ny < area.y1 || ny > area.y2) continue;
            bool inRun = false;
            for (int px = left; px <= right; ++px) {
                const bool free = open(px, ny);
                // One seed per unbroken run is enough, since the run is widened when the seed is
                // taken: open pixels at 3, 4, 5 and 8 give seeds at 3 and 8.
                if (free && !inRun) seeds.emplace_back(px, ny);
                inRun = free;
            }
        }
    }
    shown();
}

void setPixel(int x, int y, int colour) {
    if (!isGraphics()) return;
    const Origin o = origin();
    plot(tame(x) + o.x, tame(y) + o.y, static_cast<std::uint8_t>(storedColour(colour)));
    shown();
}

void setPaletteRegister(int reg, int red, int green, int blue) {
    Display& d = display();
    if (!d.memory.opened || d.memory.mode != Mode::PictureGraphics || reg < 0 || reg > 255) return;
    d.memory.palette[static_cast<std::size_t>(reg)] = rgbOf6Bit(red, green, blue);
    // The pixels keep their values, but any of them may use this register, so the whole screen has
    // to be drawn again.
    d.changes.markAll();
    shown();
}

// Takes screen coordinates: the viewport neither shifts nor limits them. The result is the stored
// value, so colour 20 drawn in ColourGraphics reads back as 15; -1 means off the screen or not in
// graphics.
int pixelAt(int x, int y) {
    const ScreenMemory& m = display().memory;
    if (!isGraphics() || x < 0 || y < 0 || x >= m.width || y >= m.height) return -1;
    return m.pixels[static_cast<std::size_t>(y * m.width + x)];
}

// Holds finished lines only. The reference is to the live list, which clearing the screen in text
// mode or switching the mode empties.
const std::vector<std::string>& textTranscript() { return display().transcript; }

// Hands the changes over and starts a new record, so a second call straight after it finds none.
// Spans come out by ascending row, which changedAreas relies on to join them.
ScreenChanges takeScreenChanges() {
    Display& d = display();
    ScreenChanges taken;
    taken.whole = d.changes.whole;
    if (!taken.whole) {
        for (std::size_t row = 0; row < d.changes.rows.size(); ++row) {
            const auto [first, last] = d.changes.rows[row];
            if (first <= last) taken.spans.push_back({static_cast<int>(row), first, last});
        }
    }
    // The record gets one entry per pixel line in graphics and per text row otherwise. After a
    // mode switch `whole` stays true up to this point, so no mark meets a record sized for the old
    // mode.
    d.changes.reset(d.memory.opened && d.memory.mode != Mode::TextMode ? d.memory.height : textRows);
    return taken;
}

void resetScreen() {
    Display& d = display();
    // Unlike setMode this leaves no mode open, lets the generation start over and does not tell
    // the backend.
    d = Display{};
    d.memory.palette = defaultPalette(Mode::TextMode);
}

}  // namespace brixfall::console
