/*
 * Checks the console screen as a program sees it: modes, text output, drawing, palette and the
 * record of what changed. The tests call the free drawing functions and read the result back from
 * screenMemory(), pixelAt and the cursor. All of them act on one screen shared by the process, so
 * the fixture resets it around every test and installs a backend that notes mode switches. Until
 * the first setMode, printing goes to standard output. After that it fills text cells or pixels,
 * depending on the mode.
 */
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>
#include <functional>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/cp437.h"
#include "console/reset.h"
#include "console/screen.h"

namespace brixfall::console {
namespace {

// A backend that only notes the mode switches it is told of.
struct ModeRecorder : Backend {
    // Not owned. The vector belongs to the fixture and must outlive the backend that writes to it.
    std::vector<Mode>* modes;
    explicit ModeRecorder(std::vector<Mode>* seen) : modes(seen) {}
    double startTimeOfDay() override { return 0; }
    double elapsedSeconds() override { return 0; }
    void poll(Poll) override {}
    void waitForInput() override {}
    void scheduleTone(double, double, double) override {}
    void modeSelected(Mode mode) override { modes->push_back(mode); }
};

struct Screen : ::testing::Test {
    std::vector<Mode> switches;

    void SetUp() override {
        resetDevices();
        resetScreen();
        // Installed after both resets, so `switches` holds just the mode changes the test itself
        // makes.
        useBackend(std::make_unique<ModeRecorder>(&switches));
    }
    void TearDown() override {
        resetScreen();
        resetDevices();
    }

    // Row and column count from 1 as in locate, while pages count from 0: row 3, column 5 is index
    // 2 * 80 + 4 = 164. The reference points into the live screen, so later printing changes what
    // it shows.
    static const TextCell& cell(int row, int column, int page = 0) {
        return screenMemory().pages[static_cast<std::size_t>(page)]
                                   [static_cast<std::size_t>((row - 1) * textColumns + column - 1)];
    }
    static std::string textAt(int row, int column, int length) {
        std::string text;
        for (int i = 0; i < length; ++i) text += static_cast<char>(cell(row, column + i).character);
        return text;
    }
    // The blanks at the end are cut off. For an empty row find_last_not_of gives npos, and adding
    // 1 wraps to 0, which yields an empty string.
    static std::string rowText(int row) {
        std::string text = textAt(row, 1, textColumns);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    static int count(int colour) {
        const auto& pixels = screenMemory().pixels;
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
    // Gives each row a text of its own, so a test can tell where a row went after scrolling. It
    // moves with locate and ends no line, so labelling itself never scrolls.
    static void labelRows() {
        for (int row = 1; row <= textRows; ++row) {
            locate(row, 1);
            printText("row " + std::to_string(row));
        }
    }
    static void paint(int colour) {
        // The viewport has to go first, or the box would be shifted and clipped by it. It stays
        // reset afterwards, so tests set their own viewport after painting.
        resetViewport();
        fillBox(0, 0, screenMemory().width - 1, screenMemory().height - 1, colour);
    }
};

// ---- modes -------------------------------------------------------------------

TEST_F(Screen, EveryModeStartsClearWithItsSizeCursorAndDefaultColour) {
    struct Case {
        Mode mode;
        int width, height;
        int ink;  // pixel value of the default text colour
    };
    const Case cases[] = {
        {Mode::ColourGraphics, 640, 480, 15},
        {Mode::MonoGraphics, 640, 480, 1},
        {Mode::PictureGraphics, 320, 200, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Leaves pixels, a viewport and a moved cursor behind for the next setMode to clear. In
        // the first case that call selects the same graphics mode again, which still starts over,
        // unlike text mode.
        setMode(Mode::ColourGraphics);
        fillBox(0, 0, 639, 479, 9);
        setViewport(10, 10, 20, 20);
        locate(5, 5);

        setMode(c.mode);
        EXPECT_EQ(currentMode(), c.mode);
        EXPECT_EQ(screenMemory().width, c.width);
        EXPECT_EQ(screenMemory().height, c.height);
        ASSERT_EQ(screenMemory().pixels.size(), static_cast<std::size_t>(c.width * c.height));
        EXPECT_EQ(count(0), c.width * c.height);
        EXPECT_EQ(cursorRow(), 1);
        EXPECT_EQ(cursorColumn(), 1);
        printText(cp437("█"));
        EXPECT_EQ(pixelAt(0, 0), c.ink);
        // Compared with 0 and not with 3, because monochrome mode stores the 3 as 1.
        setPixel(c.width - 1, c.height - 1, 3);  // the viewport is the whole screen again
        EXPECT_NE(pixelAt(c.width - 1, c.height - 1), 0);
    }

    setMode(Mode::TextMode);
    EXPECT_EQ(screenMemory().width * screenMemory().height, 0);
    EXPECT_EQ(pixelAt(0, 0), -1);
    printText("A");
    EXPECT_EQ(cell(1, 1), (TextCell{'A', 7, 0}));
    EXPECT_EQ(cell(1, 2), (TextCell{' ', 7, 0}));
    // Two switches for each of the three cases and one for text mode. Selecting a graphics mode
    // again is reported too.
    EXPECT_EQ(switches.size(), 3 * 2 + 1);
}

TEST_F(Screen, TextModeSelectedAgainChangesNothing) {
    setMode(Mode::TextMode);
    setTextColour(14, 1);
    labelRows();
    copyTextPage(0, 1);
    locate(7, 9);
    // A full copy, so it keeps the state from before the second setMode.
    const ScreenMemory before = screenMemory();

    setMode(Mode::TextMode);
    EXPECT_EQ(screenMemory().pages, before.pages);
    EXPECT_EQ(screenMemory().generation, before.generation);
    EXPECT_EQ(cursorRow(), 7);
    EXPECT_EQ(cursorColumn(), 9);
    printText("x");
    EXPECT_EQ(cell(7, 9), (TextCell{'x', 14, 1})) << "the colours stay too";
    EXPECT_EQ(switches, std::vector<Mode>{Mode::TextMode});
}

TEST_F(Screen, GraphicsAndBackClearsBothTextPages) {
    setMode(Mode::TextMode);
    setTextColour(14, 1);
    labelRows();
    copyTextPage(0, 1);
    setMode(Mode::ColourGraphics);
    setMode(Mode::TextMode);

    const TextPage blank{};
    EXPECT_EQ(screenMemory().pages[0], blank);
    EXPECT_EQ(screenMemory().pages[1], blank);
    printText("A");
    EXPECT_EQ(cell(1, 1), (TextCell{'A', 7, 0}));
    EXPECT_EQ(switches, (std::vector<Mode>{Mode::TextMode, Mode::ColourGraphics, Mode::TextMode}));
}

TEST_F(Screen, BeforeTheFirstModePrintsGoToTheTerminalAsUtf8) {
    ::testing::internal::CaptureStdout();
    // The code page bytes are turned back into UTF-8 on the way out. The expected "-5 " keeps the
    // blank that printNumber adds.
    printText(cp437("╔═ A"));
    printLine("b");
    printNumber(-5);
    printLine();
    clearScreen();  // standard output is no terminal here: nothing is sent
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, "╔═ Ab\n-5 \n");
    EXPECT_FALSE(screenMemory().opened);
    EXPECT_EQ(screenMemory().pages[0], TextPage{});
    EXPECT_TRUE(textTranscript().empty());
    EXPECT_TRUE(switches.empty());
}

TEST_F(Screen, ClearingTheStartingTerminalSendsTheTerminalsOwnClearSequence) {
    int controller = -1, terminal = -1;
    // A pseudo-terminal takes the place of standard output, so clearScreen finds a real terminal
    // there. What it writes can be read at the controller end.
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    // Anything still buffered belongs to the old output and must leave before the descriptor is
    // exchanged.
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(terminal, STDOUT_FILENO);
    clearScreen();
    printLine("x");
    // The same in reverse: without this flush the text could stay in the buffer and go to the
    // restored output. No assertion runs between the two exchanges, so a failure cannot return
    // early and leave output redirected.
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(terminal);

    std::string seen(64, '\0');
    const ssize_t count = read(controller, seen.data(), seen.size());
    close(controller);
    ASSERT_GT(count, 0);
    // Drops the unused zero bytes after what was read. The check below then asks only that the
    // text starts with the two sequences that erase the screen and move the cursor home.
    seen.resize(static_cast<std::size_t>(count));
    // The escape byte goes out as itself, not as the glyph of code 27.
    EXPECT_EQ(seen.rfind("\x1b[2J\x1b[H", 0), 0U) << seen;
}

// ---- text --------------------------------------------------------------------

TEST_F(Screen, PrintNumberHasASignPlaceAndATrailingBlank) {
    struct Case {
        long long number;
        std::string text;
    };
    // LLONG_MIN has no positive counterpart in long long, so it is the case that fails if the sign
    // is handled by negating the number.
    const Case cases[] = {
        {0, " 0 "}, {-5, "-5 "}, {188, " 188 "}, {32767, " 32767 "}, {LLONG_MIN, "-9223372036854775808 "},
    };
    setMode(Mode::TextMode);
    for (const Case& c : cases) {
        locate(3, 10);
        printNumber(c.number);
        EXPECT_EQ(textAt(3, 10, static_cast<int>(c.text.size())), c.text);
        EXPECT_EQ(cursorColumn(), 10 + static_cast<int>(c.text.size())) << c.text;
    }
}

TEST_F(Screen, ALineWrapsOnlyWhenTheNextCharacterComes) {
    setMode(Mode::TextMode);
    labelRows();
    // A character in the last column leaves the wrap pending. X therefore stays in row 25, and the
    // scroll happens when Y arrives: X moves up to row 24 and Y lands in column 1 of the new row.
    locate(25, 80);
    printText("X");
    EXPECT_EQ(rowText(1), "row 1") << "the bottom right cell does not scroll";
    EXPECT_EQ(cell(25, 80).character, 'X');
    EXPECT_EQ(cursorRow(), 25);

    printText("Y");
    EXPECT_EQ(rowText(1), "row 2");
    EXPECT_EQ(cell(24, 80).character, 'X');
    EXPECT_EQ(rowText(25), "Y");
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_EQ(cursorColumn(), 2);

    locate(3, 79);
    printText("abc");
    EXPECT_EQ(textAt(3, 79, 2), "ab");
    EXPECT_EQ(cell(4, 1).character, 'c');
}

TEST_F(Screen, AFullLineEndedByPrintLineAdvancesOneRow) {
    setMode(Mode::TextMode);
    labelRows();
    // Eighty characters fill the row and leave a wrap pending. The line end uses up that wrap
    // instead of adding a second one, so row 11 is next and keeps its label.
    locate(10, 1);
    printLine(std::string(80, '='));
    EXPECT_EQ(cursorRow(), 11);
    EXPECT_EQ(rowText(11), "row 11");

    locate(25, 1);
    printLine(std::string(80, '-'));
    EXPECT_EQ(rowText(1), "row 2") << "one scroll, not two";
    EXPECT_EQ(rowText(24), std::string(80, '-'));
    EXPECT_EQ(rowText(25), "");
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(Screen, ALineEndScrollsOnlyTheTextWindow) {
    setMode(Mode::TextMode);
    labelRows();
    // The window includes both its ends, rows 5 to 10. Its scroll drops the label of row 5, moves
    // rows 6 to 10 up by one and leaves the rows outside alone.
    setTextWindow(5, 10);
    setTextColour(2, 4);
    locate(10, 1);
    // Three letters replace "row" in "row 10", which is why the line reads "new 10" after moving
    // up to row 9.
    printText("new");
    printLine();

    for (int row = 1; row <= 4; ++row) EXPECT_EQ(rowText(row), "row " + std::to_string(row));
    for (int row = 5; row <= 8; ++row) EXPECT_EQ(rowText(row), "row " + std::to_string(row + 1));
    EXPECT_EQ(rowText(9), "new 10");
    EXPECT_EQ(rowText(10), "");
    EXPECT_EQ(cell(10, 1), (TextCell{' ', 2, 4})) << "the new row is blank in the current colours";
    for (int row = 11; row <= 25; ++row) EXPECT_EQ(rowText(row), "row " + std::to_string(row));
    EXPECT_EQ(cursorRow(), 10);

    locate(3, 1);
    printLine("above");  // outside the window a line end just moves down
    EXPECT_EQ(rowText(3), "above");
    EXPECT_EQ(cursorRow(), 4);
    EXPECT_EQ(rowText(5), "row 6");
}

TEST_F(Screen, ControlCodesArePrintedAsGlyphs) {
    setMode(Mode::TextMode);
    // Built in two pieces with explicit sizes so that the zero byte is kept: six codes and one
    // more make seven cells, and the cursor ends in column 8.
    printText(std::string("a\nb\r\x07\x1b", 6) + std::string(1, '\0'));
    EXPECT_EQ(textAt(1, 1, 7), std::string("a\nb\r\x07\x1b", 6) + std::string(1, '\0'));
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(cursorColumn(), 8);
}

TEST_F(Screen, TextColoursKeepTheBackgroundAndShowItModuloEight) {
    setMode(Mode::TextMode);
    // Background 9 shows as 9 - 8 = 1. The call with one argument below keeps that 1, and
    // foreground 31 loses its blink part and becomes 15.
    setTextColour(14, 9);
    printText("a");
    setTextColour(3);
    printText("b");
    setTextColour(31, 8);  // 16 and above would blink, which is never shown
    printText("c");
    EXPECT_EQ(cell(1, 1), (TextCell{'a', 14, 1}));
    EXPECT_EQ(cell(1, 2), (TextCell{'b', 3, 1}));
    EXPECT_EQ(cell(1, 3), (TextCell{'c', 15, 0}));

    setTextColour(7, 1);
    clearScreen();
    EXPECT_EQ(cell(13, 40), (TextCell{' ', 7, 1}));
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(cursorColumn(), 1);
}

TEST_F(Screen, StrangePositionsAndWindowsAreKeptOnTheScreen) {
    setMode(Mode::TextMode);
    // Cut to row 25, column 80, so printing b there leaves a wrap pending. The c then scrolls once
    // by wrapping and its line end scrolls again: b goes from row 25 to 23 and c from 25 to 24.
    locate(99, 200);
    printText("b");
    setTextWindow(30, -1);
    printLine("c");
    EXPECT_EQ(rowText(23).back(), 'b') << "the whole screen became the window and scrolled twice";
    EXPECT_EQ(rowText(24), "c");
    // Each coordinate is cut on its own, giving row 1 and column 80.
    locate(INT_MIN, INT_MAX);
    printText("d");
    EXPECT_EQ(textAt(1, 80, 1), "d");
    locate(0, -3);
    printText("a");
    EXPECT_EQ(cell(1, 1).character, 'a');
}

TEST_F(Screen, CopyTextPageCopiesEveryCellWithItsColours) {
    setMode(Mode::TextMode);
    // Puts every code from 0 to 255 on the screen with changing colours. The last character fills
    // the bottom right cell without scrolling, because the wrap waits for a further character;
    // otherwise the first row would be lost.
    for (int i = 0; i < textCells; ++i) {
        setTextColour(i % 16, i % 8);
        printText(std::string(1, static_cast<char>(i % 256)));
    }
    const TextPage drawn = screenMemory().pages[0];
    copyTextPage(0, 1);
    // Without clearing page 0 in between, the copy back could do nothing and the comparison would
    // still hold.
    clearScreen();
    copyTextPage(1, 0);
    EXPECT_EQ(screenMemory().pages[0], drawn);

    copyTextPage(2, 0);  // no such page
    copyTextPage(0, -1);
    EXPECT_EQ(screenMemory().pages[0], drawn);
    EXPECT_EQ(screenMemory().pages[1], drawn);
}

TEST_F(Screen, TranscriptKeepsTheLinesSinceTheScreenWasCleared) {
    printLine("before the window opened");
    setMode(Mode::TextMode);
    printLine("gone");
    clearScreen();
    printLine("one");
    printText("score");
    // Pieces printed without a line end collect in one entry: "score", " 12 " and "!" make "score
    // 12 !". The empty printLine adds an empty entry.
    printNumber(12);
    printLine("!");
    printLine();
    EXPECT_EQ(textTranscript(), (std::vector<std::string>{"one", "score 12 !", ""}));

    setMode(Mode::ColourGraphics);
    // Text printed in a graphics mode is not recorded, and the switch has dropped the earlier
    // lines as well.
    printLine("in a game");
    EXPECT_TRUE(textTranscript().empty());
    setMode(Mode::TextMode);
    printLine("farewell");
    EXPECT_EQ(textTranscript(), std::vector<std::string>{"farewell"});
}

TEST_F(Screen, GenerationGrowsWithWhatIsShown) {
    setMode(Mode::TextMode);
    auto last = screenMemory().generation;
    // Moves `last` along on every call, so each check is about the step just before it and not
    // about an earlier one.
    const auto grew = [&] {
        const bool changed = screenMemory().generation > last;
        last = screenMemory().generation;
        return changed;
    };
    printText("a");
    EXPECT_TRUE(grew());
    printLine();
    EXPECT_TRUE(grew());
    clearScreen();
    EXPECT_TRUE(grew());
    setMode(Mode::PictureGraphics);
    EXPECT_TRUE(grew());
    setPixel(1, 1, 5);
    EXPECT_TRUE(grew());
    setPaletteRegister(5, 1, 2, 3);
    EXPECT_TRUE(grew());
    resetScreen();
    setMode(Mode::TextMode);
    // Compared with 0 and not with `last`, since the count may begin anew after a reset.
    EXPECT_GT(screenMemory().generation, 0u);
}

// ---- graphics ------------------------------------------------------------------

// ---- what changed ----------------------------------------------------------------

TEST_F(Screen, ChangesNameTheRowsAndColumnsDrawnSinceTheLastLook) {
    using Spans = std::vector<ChangedSpan>;
    struct Case {
        const char* what;
        Mode mode;
        std::function<void()> draw;
        bool whole;
        Spans spans;
    };
    // Spans are row, first column and last column, counted from 0 with both ends included; they
    // are pixels in graphics and cells in text mode. A span covers everything between the ends
    // touched: the middle row of the box outline is {1, 0, 2} although column 1 was not drawn.
    const Case cases[] = {
        {"nothing", Mode::ColourGraphics, [] {}, false, {}},
        {"a pixel", Mode::ColourGraphics, [] { setPixel(10, 20, 4); }, false, {{20, 10, 10}}},
        {"a box clipped to the viewport",
         Mode::ColourGraphics,
         [] {
             setViewport(100, 100, 109, 101);
             // Relative to the viewport's corner the box reaches column 3 and far below the last
             // row. On the screen that leaves columns 100 to 103 of rows 100 and 101.
             fillBox(-5, -5, 3, 50, 2);
         },
         false,
         {{100, 100, 103}, {101, 100, 103}}},
        {"a box outline",
         Mode::ColourGraphics,
         [] { drawBox(0, 0, 2, 2, 1); },
         false,
         {{0, 0, 2}, {1, 0, 2}, {2, 0, 2}}},
        {"a line", Mode::ColourGraphics, [] { drawLine(5, 7, 1, 7, 3); }, false, {{7, 1, 5}}},
        {"a line whose pattern draws nothing",
         Mode::ColourGraphics,
         [] { drawLine(5, 7, 1, 7, 3, 0); },
         false,
         {}},
        {"a character in graphics", Mode::ColourGraphics,
         [] {
             locate(2, 3);
             printText("A");
         },
         false,
         [] {
             // Row 2, column 3 of 8 by 16 cells covers x 16 to 23 and y 16 to 31. The whole cell
             // is drawn, background included, so all sixteen rows are reported at full width.
             Spans cell;
             for (int y = 16; y < 32; ++y) cell.push_back({y, 16, 23});
             return cell;
         }()},
        {"text in text mode",
         Mode::TextMode,
         [] {
             // Row 3 is printed before row 1, yet the spans are expected from the top down.
             locate(3, 5);
             printText("ab");
             locate(1, 80);
             printText("c");
         },
         false,
         {{0, 79, 79}, {2, 4, 5}}},
        {"a scroll in text mode",
         Mode::TextMode,
         [] {
             // A window of two rows. The scroll moves whole rows, so both are reported from edge
             // to edge although no character was printed.
             setTextWindow(24, 25);
             locate(25, 1);
             printLine();
         },
         false,
         {{23, 0, 79}, {24, 0, 79}}},
        {"a hidden page", Mode::TextMode, [] { copyTextPage(0, 1); }, false, {}},
        {"the visible page", Mode::TextMode, [] { copyTextPage(1, 0); }, true, {}},
        {"a cleared screen", Mode::MonoGraphics, [] { clearScreen(); }, true, {}},
        {"a palette register", Mode::PictureGraphics, [] { setPaletteRegister(3, 1, 2, 3); }, true, {}},
        {"a flood fill",
         Mode::ColourGraphics,
         [] {
             drawBox(10, 10, 13, 12, 5);
             // Forgets the box, so the result is the fill alone. The box encloses just row 11,
             // columns 11 and 12.
             takeScreenChanges();
             floodFill(11, 11, 6, 5);
         },
         false,
         {{11, 11, 12}}},
    };
    for (const Case& c : cases) {
        setMode(c.mode);
        EXPECT_TRUE(takeScreenChanges().whole) << c.what << ": a new mode is a whole change";
        c.draw();
        const ScreenChanges changes = takeScreenChanges();
        EXPECT_EQ(changes.whole, c.whole) << c.what;
        if (!c.whole) {
            EXPECT_EQ(changes.spans, c.spans) << c.what;
        }
        const ScreenChanges again = takeScreenChanges();
        EXPECT_FALSE(again.whole) << c.what << ": taken once";
        EXPECT_TRUE(again.spans.empty()) << c.what << ": taken once";
        // Leaves the case's mode, because selecting text mode while it is already on changes
        // nothing. Two text cases in a row would then miss the whole change expected at the start.
        setMode(Mode::MonoGraphics);
    }
}

TEST_F(Screen, FillBoxWithAViewportFillsExactlyTheViewport) {
    setMode(Mode::ColourGraphics);
    paint(5);
    setViewport(220, 40, 419, 439);
    // Relative to the viewport, which is 200 by 400, the box sticks out to the right and by one
    // row at the bottom. 80000 pixels are left after clipping.
    fillBox(0, 0, 420, 400, 9);
    EXPECT_EQ(count(9), 200 * 400);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= 220 && x <= 419 && y >= 40 && y <= 439;
            if (pixelAt(x, y) != (inside ? 9 : 5)) FAIL() << x << "," << y;
        }
}

TEST_F(Screen, ViewportCoordinatesAreRelativeAndClipped) {
    setMode(Mode::ColourGraphics);
    // The smaller coordinates become the origin, so (0, 0) is screen pixel (220, 40) and (199,
    // 399) is (419, 439). The points one step beyond on either side are dropped, which leaves two
    // pixels of colour 4.
    setViewport(419, 439, 220, 40);  // corners in either order
    setPixel(0, 0, 4);
    setPixel(-1, 0, 4);
    setPixel(199, 399, 4);
    setPixel(200, 399, 4);
    drawBox(-5, -5, 10, 10, 2);
    // The box runs through (215, 35) and (230, 50): only its bottom and right sides are inside.
    EXPECT_EQ(pixelAt(220, 40), 4);
    EXPECT_EQ(pixelAt(419, 439), 4);
    EXPECT_EQ(pixelAt(220, 50), 2);
    EXPECT_EQ(pixelAt(230, 40), 2);
    EXPECT_EQ(pixelAt(219, 50), 0);
    EXPECT_EQ(count(4), 2);
    // Eleven pixels of the bottom side and eleven of the right side, with the corner they share
    // counted once.
    EXPECT_EQ(count(2), 11 + 11 - 1);

    resetViewport();
    setPixel(0, 0, 6);
    EXPECT_EQ(pixelAt(0, 0), 6);

    // Partly off the screen: still relative to the corner given, clipped to the screen.
    setViewport(-10, -20, 100, 100);
    // Point (10, 20) is screen pixel (0, 0), while (5, 5) falls at (-5, -15) and is dropped. The
    // box starts at screen column 100, the viewport's last, so a single column of eleven pixels
    // remains.
    setPixel(10, 20, 3);
    setPixel(5, 5, 3);
    fillBox(110, 20, 200, 30, 1);
    EXPECT_EQ(pixelAt(0, 0), 3);
    EXPECT_EQ(count(3), 1);
    EXPECT_EQ(pixelAt(100, 0), 1);
    EXPECT_EQ(count(1), 11);
}

TEST_F(Screen, PointsOffTheScreenAreIgnored) {
    setMode(Mode::ColourGraphics);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {-1, 0}, {0, -1}, {640, 0}, {0, 480}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}}) {
        setPixel(x, y, 7);
        EXPECT_EQ(pixelAt(x, y), -1);
    }
    // With these extremes a plain int sum or difference of coordinates overflows. The box must
    // still fill exactly the 640 pixels of row 0, and the calls after it must leave that row
    // alone.
    drawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 7);
    fillBox(INT_MIN, 0, INT_MAX, 0, 8);
    drawCircle(INT_MAX, INT_MAX, INT_MAX, 9);
    floodFill(-1, -1, 3, 7);
    // The refused viewport leaves the earlier one, the whole screen, in force, so (0, 1) still
    // means screen pixel (0, 1).
    setViewport(700, 700, 800, 800);  // entirely off the screen: not set
    setPixel(0, 1, 1);
    EXPECT_EQ(pixelAt(0, 1), 1);
    EXPECT_EQ(count(8), 640);
}

TEST_F(Screen, LinePatternStartsAtTheLeftEnd) {
    struct Case {
        int x1, y1, x2, y2;
        std::uint16_t pattern;
        std::vector<std::pair<int, int>> dark;  // the first pixels darkened, in order from the left/top
        int darkCount;
    };
    // The highest pattern bit belongs to the first pixel, and the pattern repeats after 16. From 0
    // to 640 there are 321 even offsets, but x = 640 is off the screen, so 320 remain. Down 101
    // rows, 0xC000 draws two pixels in each of seven repeats, 14 in all. The steep line advances
    // one row per bit, so its second dot is at row 16, column 8.
    const Case cases[] = {
        {0, 5, 640, 5, 0xAAAA, {{0, 5}, {2, 5}, {4, 5}}, 320},
        {1, 5, 640, 5, 0xAAAA, {{1, 5}, {3, 5}, {5, 5}}, 320},
        {639, 5, 0, 5, 0xAAAA, {{0, 5}, {2, 5}, {4, 5}}, 320},  // given right to left
        {0, 5, 32, 5, 0x8000, {{0, 5}, {16, 5}, {32, 5}}, 3},
        {7, 100, 7, 0, 0xC000, {{7, 0}, {7, 1}, {7, 16}, {7, 17}}, 14},  // vertical: from the top
        {10, 20, 0, 0, 0x8000, {{0, 0}, {8, 16}}, 2},                    // steep, right to left
        {3, 3, 3, 3, 0xFFFF, {{3, 3}}, 1},
        {3, 3, 3, 3, 0x7FFF, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + "-" + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        setMode(Mode::ColourGraphics);
        // The background is white and the line is drawn in 0, so counting zeros counts exactly the
        // pixels the pattern lets through.
        paint(15);
        drawLine(c.x1, c.y1, c.x2, c.y2, 0, c.pattern);
        EXPECT_EQ(count(0), c.darkCount);
        for (const auto& [x, y] : c.dark) EXPECT_EQ(pixelAt(x, y), 0) << x << "," << y;
        if (c.x1 == 0 && c.x2 == 640) {
            EXPECT_EQ(pixelAt(1, 5), 15);
        }
        if (c.x1 == 1) {
            EXPECT_EQ(pixelAt(0, 5), 15);
        }
    }
}

TEST_F(Screen, LinesIncludeBothEndsAndStayOnePixelWide) {
    setMode(Mode::ColourGraphics);
    drawLine(10, 10, 30, 20, 4);
    EXPECT_EQ(pixelAt(10, 10), 4);
    EXPECT_EQ(pixelAt(30, 20), 4);
    // Columns 10 to 30 are 21, both ends included; the steep line below covers rows 50 to 90,
    // which are 41.
    EXPECT_EQ(count(4), 21) << "one pixel per column of a shallow line";
    drawLine(100, 50, 90, 90, 5);
    EXPECT_EQ(count(5), 41) << "one pixel per row of a steep line";
}

TEST_F(Screen, MonoGraphicsLightsEveryColourButZero) {
    setMode(Mode::MonoGraphics);
    drawLine(0, 10, 639, 10, 14);
    EXPECT_EQ(pixelAt(100, 10), 1);
    drawLine(0, 10, 99, 10, 0);
    EXPECT_EQ(pixelAt(99, 10), 0);
    EXPECT_EQ(pixelAt(100, 10), 1);
    fillBox(0, 20, 9, 29, 255);
    setPixel(0, 30, -3);
    EXPECT_EQ(pixelAt(5, 25), 1);
    EXPECT_EQ(pixelAt(0, 30), 1);
    // Together the two values account for every pixel, so no colour number such as 255 or -3 was
    // stored as it was given.
    EXPECT_EQ(count(0) + count(1), 640 * 480);
    EXPECT_EQ(screenMemory().palette[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(screenMemory().palette[1], (Rgb{255, 255, 255}));
}

TEST_F(Screen, ColourNumbersAreStoredAsEachModeShowsThem) {
    struct Case {
        Mode mode;
        int colour, stored;
    };
    // Above the range a number is cut to the highest colour and not wrapped around: 16 becomes 15,
    // where wrapping would give 0. Picture mode has 256 registers and keeps 200 and 255.
    const Case cases[] = {
        {Mode::ColourGraphics, 14, 14},    {Mode::ColourGraphics, 16, 15},    {Mode::ColourGraphics, 200, 15},
        {Mode::PictureGraphics, 200, 200}, {Mode::PictureGraphics, 255, 255}, {Mode::MonoGraphics, 2, 1},
    };
    for (const Case& c : cases) {
        setMode(c.mode);
        setPixel(3, 4, c.colour);
        EXPECT_EQ(pixelAt(3, 4), c.stored) << static_cast<int>(c.mode) << " " << c.colour;
    }
}

TEST_F(Screen, CircleIsRoundAndClippedToTheViewport) {
    setMode(Mode::ColourGraphics);
    drawCircle(100, 100, 20, 14);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{120, 100}, {80, 100}, {100, 120}, {100, 80}})
        EXPECT_EQ(pixelAt(x, y), 14) << x << "," << y;
    EXPECT_EQ(pixelAt(100, 100), 0);
    int lit = 0;
    for (int y = 70; y <= 130; ++y)
        for (int x = 70; x <= 130; ++x) {
            if (pixelAt(x, y) != 14) continue;
            ++lit;
            EXPECT_NEAR(std::hypot(x - 100, y - 100), 20.0, 0.75) << x << "," << y;
            // 200 - x is the mirror image of x about the centre at 100. Swapping x and y in the
            // next check works because both centre coordinates are equal.
            EXPECT_EQ(pixelAt(200 - x, y), 14) << "mirrored left-right";
            EXPECT_EQ(pixelAt(y, x), 14) << "mirrored on the diagonal";
        }
    EXPECT_GT(lit, 100);

    // Centre on the viewport's corner: only the quarter inside it is drawn.
    setMode(Mode::ColourGraphics);
    setViewport(300, 200, 399, 299);
    drawCircle(0, 0, 50, 9);
    EXPECT_EQ(pixelAt(350, 200), 9);
    EXPECT_EQ(pixelAt(300, 250), 9);
    EXPECT_EQ(pixelAt(250, 200), 0);
    EXPECT_EQ(pixelAt(300, 150), 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (pixelAt(x, y) == 9 && (x < 300 || y < 200)) FAIL() << "drawn outside at " << x << "," << y;

    // Radius 0 gives one pixel, the centre. The viewport from above still applies, so it lands at
    // (310, 210).
    drawCircle(10, 10, 0, 12);
    EXPECT_EQ(pixelAt(310, 210), 12);
    EXPECT_EQ(count(12), 1);
}

TEST_F(Screen, FloodFillOfTheWholeScreen) {
    setMode(Mode::ColourGraphics);
    // No pixel has the border colour 15, so nothing but the screen's edge stops the fill.
    floodFill(320, 240, 4, 15);
    EXPECT_EQ(count(4), 640 * 480);
}

TEST_F(Screen, FloodFillStopsAtTheBorderColour) {
    setMode(Mode::ColourGraphics);
    setPixel(150, 150, 9);  // other colours inside are filled over
    drawBox(100, 100, 200, 200, 15);
    floodFill(120, 180, 2, 15);
    // The box outline runs from 100 to 200, which leaves 99 by 99 pixels inside. The outline
    // itself is 4 * 101 - 4 = 400 pixels and must stay whole.
    EXPECT_EQ(count(2), 99 * 99);
    EXPECT_EQ(count(15), 400);
    EXPECT_EQ(pixelAt(99, 150), 0);

    floodFill(100, 150, 3, 15);  // started on the border: nothing
    EXPECT_EQ(count(3), 0);
}

TEST_F(Screen, FloodFillFollowsAWindingCorridor) {
    // Walls every other row with the gap alternating at the two ends: one
    // corridor that turns back on itself 100 times.
    setMode(Mode::ColourGraphics);
    setViewport(0, 0, 99, 200);
    for (int y = 1; y < 200; y += 2) {
        // Row 1 has its gap at column 99, row 3 at column 0, row 5 at column 99 again. The even
        // rows from 0 to 200 are 101 corridors of 100 pixels, and each of the 100 walls adds one
        // pixel for its gap.
        if ((y / 2) % 2 == 0) {
            drawLine(0, y, 98, y, 7);
        } else {
            drawLine(1, y, 99, y, 7);
        }
    }
    floodFill(0, 0, 2, 7);
    resetViewport();
    EXPECT_EQ(count(2), 101 * 100 + 100);  // the corridors and the gaps
    EXPECT_EQ(pixelAt(0, 200), 2);
    EXPECT_EQ(pixelAt(0, 201), 0) << "the fill stays in the viewport";
    EXPECT_EQ(pixelAt(100, 0), 0);
}

TEST_F(Screen, FloodFillComparesColoursAsTheModeStoresThem) {
    setMode(Mode::MonoGraphics);
    drawBox(10, 10, 50, 50, 14);  // stored as 1
    // Here the fill colour is stored as the same 1 as the border, so the fill cannot be told from
    // the box by colour; the pixel outside staying 0 shows that it stopped there.
    floodFill(20, 20, 1, 9);      // 9 is lit too: the box is the border
    EXPECT_EQ(pixelAt(20, 20), 1);
    EXPECT_EQ(pixelAt(60, 60), 0);

    setMode(Mode::ColourGraphics);
    drawBox(10, 10, 50, 50, 15);
    floodFill(20, 20, 1, 99);  // 99 shows as 15
    EXPECT_EQ(pixelAt(20, 20), 1);
    EXPECT_EQ(pixelAt(60, 60), 0);
}

TEST_F(Screen, TextInGraphicsFillsWholeCellsOutsideTheViewport) {
    setMode(Mode::ColourGraphics);
    // A background other than 0 shows where the cells end, and that the blank after the block
    // paints its cell with colour 0 instead of leaving the 4 visible.
    paint(4);
    setViewport(100, 100, 200, 200);
    setTextColour(10);
    locate(2, 3);
    printText(cp437("█ "));
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 32; ++x) ASSERT_EQ(pixelAt(x, y), x < 24 ? 10 : 0) << x << "," << y;
    EXPECT_EQ(pixelAt(15, 16), 4);
    EXPECT_EQ(pixelAt(16, 15), 4);

    // With 16-pixel rows the screen has 30 of them, so this is the bottom right cell, x 632 to 639
    // and y 464 to 479. Filling it does not scroll.
    locate(30, 80);
    printText(cp437("█"));
    EXPECT_EQ(pixelAt(639, 479), 10);
    EXPECT_EQ(pixelAt(632, 464), 10);
    EXPECT_EQ(cursorRow(), 30);

    setMode(Mode::PictureGraphics);
    setTextColour(14);
    // Picture mode has 8 by 8 cells, 40 across and 25 down. The last one starts at (312, 192) and
    // holds 64 pixels.
    locate(25, 40);
    printText(cp437("█"));
    EXPECT_EQ(pixelAt(312, 192), 14);
    EXPECT_EQ(pixelAt(319, 199), 14);
    EXPECT_EQ(pixelAt(311, 199), 0);
    EXPECT_EQ(count(14), 64);
}

TEST_F(Screen, GraphicsTextScrollsByWholeCells) {
    setMode(Mode::ColourGraphics);
    setTextColour(9);
    locate(30, 1);
    printText(cp437("█"));
    printLine();
    // The block was drawn in row 30, from y = 464, and moved up by one cell of 16 rows to 448. The
    // count shows that it moved whole and left no copy behind.
    EXPECT_EQ(pixelAt(0, 448), 9);
    EXPECT_EQ(pixelAt(0, 464), 0);
    EXPECT_EQ(count(9), 8 * 16);
}

TEST_F(Screen, PictureModeStartsWithTheDefaultRegisters) {
    struct Case {
        int reg;
        Rgb colour;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},          {1, {0, 0, 0xAA}},    {6, {0xAA, 0x55, 0}},     {14, {0xFF, 0xFF, 0x55}},
        {15, {255, 255, 255}},   {16, {0, 0, 0}},      {24, {0x71, 0x71, 0x71}}, {31, {255, 255, 255}},
        {32, {0, 0, 255}},       {33, {0x41, 0, 255}}, {36, {255, 0, 255}},      {40, {255, 0, 0}},
        {44, {255, 255, 0}},     {48, {0, 255, 0}},    {52, {0, 255, 255}},      {55, {0, 0x41, 255}},
        {56, {0x7D, 0x7D, 255}}, {104, {0, 0, 0x71}},  {176, {0, 0, 0x41}},      {247, {0x2C, 0x30, 0x41}},
        {248, {0, 0, 0}},        {255, {0, 0, 0}},
    };
    setMode(Mode::PictureGraphics);
    for (const Case& c : cases)
        EXPECT_EQ(screenMemory().palette[static_cast<std::size_t>(c.reg)], c.colour) << c.reg;
}

TEST_F(Screen, PaletteRegistersChangeOnlyInPictureMode) {
    setMode(Mode::PictureGraphics);
    // The six-bit components are stretched to eight bits: 63 gives 255, 32 gives 130 and, in the
    // next call, 21 gives 85. There 99 is first cut to 63 and -4 to 0.
    setPaletteRegister(14, 63, 0, 32);
    setPaletteRegister(200, 99, -4, 21);  // components outside 0 to 63 are cut to it
    // Registers run from 0 to 255, so this call and the next have no register to change and are
    // ignored.
    setPaletteRegister(256, 1, 1, 1);
    setPaletteRegister(-1, 1, 1, 1);
    EXPECT_EQ(screenMemory().palette[14], (Rgb{255, 0, 130}));
    EXPECT_EQ(screenMemory().palette[200], (Rgb{255, 0, 85}));

    setMode(Mode::PictureGraphics);
    EXPECT_EQ(screenMemory().palette[14], (Rgb{0xFF, 0xFF, 0x55}))
        << "a mode switch brings the defaults back";
    setMode(Mode::ColourGraphics);
    setPaletteRegister(1, 63, 63, 63);
    EXPECT_EQ(screenMemory().palette[1], (Rgb{0, 0, 0xAA}));
}

TEST_F(Screen, DrawingOutsideGraphicsModesDoesNothing) {
    setMode(Mode::TextMode);
    labelRows();
    const TextPage before = screenMemory().pages[0];
    // Text mode has no pixels at all, so each of these calls has to stop before it touches the
    // empty pixel store or the text cells.
    setViewport(0, 0, 10, 10);
    fillBox(0, 0, 100, 100, 4);
    drawLine(0, 0, 10, 10, 4);
    drawCircle(5, 5, 3, 4);
    floodFill(1, 1, 4, 5);
    setPixel(1, 1, 4);
    EXPECT_EQ(screenMemory().pages[0], before);
    EXPECT_TRUE(screenMemory().pixels.empty());
}

TEST_F(Screen, ResetScreenGoesBackToTheTerminal) {
    setMode(Mode::ColourGraphics);
    fillBox(0, 0, 10, 10, 3);
    resetScreen();
    EXPECT_FALSE(screenMemory().opened);
    // An unopened screen reports text mode as well, so `opened` is what tells whether a mode was
    // ever selected.
    EXPECT_EQ(currentMode(), Mode::TextMode);
    EXPECT_TRUE(screenMemory().pixels.empty());
    EXPECT_EQ(screenMemory().palette[7], (Rgb{0xAA, 0xAA, 0xAA}));
}

}  // namespace
}  // namespace brixfall::console
