/*
 * Holds the piece shapes as fixed-width text and turns them into cell offsets at compile time. The
 * text tables are parsed entry by entry into arrays of the same order, so one index serves both
 * forms. The two lookups share one validity test and one choice of set; they differ only in
 * handing out the text or the parsed cells.
 */
#include "board/shapes.h"

namespace brixfall {

namespace {

using Entries = std::array<std::string_view, shapeCount>;

// Turn t + 1 is turn t a quarter turn counter-clockwise on screen.
constexpr Entries fourCellSet{
    // turn 0
    " 0 2 1 2 2 2 3 2-1-1-1-1",
    " 0 1 0 2 1 1 1 2-1-1-1-1",
    " 0 2 1 1 1 2 2 2-1-1-1-1",
    " 0 2 1 2 2 1 2 2-1-1-1-1",
    " 0 2 1 2 2 2 2 3-1-1-1-1",
    " 0 2 1 1 1 2 2 1-1-1-1-1",
    " 0 1 1 1 1 2 2 2-1-1-1-1",
    // turn 1
    " 1 1 1 2 1 3 1 4-1-1-1-1",
    " 0 1 0 2 1 1 1 2-1-1-1-1",
    " 0 2 1 1 1 2 1 3-1-1-1-1",
    " 1 1 0 1 1 2 1 3-1-1-1-1",
    " 1 1 1 2 1 3 2 1-1-1-1-1",
    " 0 1 0 2 1 2 1 3-1-1-1-1",
    " 1 2 1 3 2 1 2 2-1-1-1-1",
    // turn 2
    " 0 2 1 2 2 2 3 2-1-1-1-1",
    " 0 1 0 2 1 1 1 2-1-1-1-1",
    " 0 2 1 3 1 2 2 2-1-1-1-1",
    " 0 2 0 3 1 2 2 2-1-1-1-1",
    " 0 1 0 2 1 2 2 2-1-1-1-1",
    " 0 2 1 1 1 2 2 1-1-1-1-1",
    " 0 1 1 1 1 2 2 2-1-1-1-1",
    // turn 3
    " 1 1 1 2 1 3 1 4-1-1-1-1",
    " 0 1 0 2 1 1 1 2-1-1-1-1",
    " 1 1 1 2 1 3 2 2-1-1-1-1",
    " 1 1 1 2 1 3 2 3-1-1-1-1",
    " 0 3 1 1 1 2 1 3-1-1-1-1",
    " 0 1 0 2 1 2 1 3-1-1-1-1",
    " 1 2 1 3 2 1 2 2-1-1-1-1",
};

// Kinds 1 and 2, the single cell and the plus, look the same after a quarter turn, yet are
// repeated for each turn because the index is worked out from kind and turn alone.
constexpr Entries mixedSet{
    // turn 0
    " 0 1-1-1-1-1-1-1-1-1-1-1",
    " 1 1 1 2 1 3 0 2 2 2-1-1",
    " 0 1 1 1 2 1 1 2 1 3-1-1",
    " 0 2 0 3 1 2 2 2 2 3-1-1",
    " 0 1 1 1 1 2 1 3 2 3-1-1",
    " 2 1 1 1 1 2 1 3 0 3-1-1",
    " 1 1 1 2 0 2-1-1-1-1-1-1",
    // turn 1
    " 0 1-1-1-1-1-1-1-1-1-1-1",
    " 1 1 1 2 1 3 0 2 2 2-1-1",
    " 0 1 0 2 0 3 1 2 2 2-1-1",
    " 1 1 1 2 1 3 2 1 2 3-1-1",
    " 0 2 0 3 1 2 2 1 2 2-1-1",
    " 0 1 0 2 1 2 2 2 2 3-1-1",
    " 0 2 1 2 1 3-1-1-1-1-1-1",
    // turn 2
    " 0 1-1-1-1-1-1-1-1-1-1-1",
    " 1 1 1 2 1 3 0 2 2 2-1-1",
    " 1 1 1 2 1 3 0 3 2 3-1-1",
    " 0 1 0 2 1 2 2 2 2 1-1-1",
    " 0 1 1 1 1 2 1 3 2 3-1-1",
    " 2 1 1 1 1 2 1 3 0 3-1-1",
    " 1 2 2 2 1 3-1-1-1-1-1-1",
    // turn 3
    " 0 1-1-1-1-1-1-1-1-1-1-1",
    " 1 1 1 2 1 3 0 2 2 2-1-1",
    " 0 2 1 2 2 1 2 2 2 3-1-1",
    " 0 1 0 3 1 1 1 2 1 3-1-1",
    " 0 2 0 3 1 2 2 1 2 2-1-1",
    " 0 1 0 2 1 2 2 2 2 3-1-1",
    " 1 1 1 2 2 2-1-1-1-1-1-1",
};

// Parses to -1 in every slot, so slotUsed is false throughout and a caller looping over the slots
// finds no cell to test or draw.
constexpr std::string_view noShape = "-1-1-1-1-1-1-1-1-1-1-1-1";

// A right-aligned signed field of two characters: " 3", "-1".
constexpr int parseField(std::string_view field) {
    // Blanks are skipped and a minus only sets the flag, so " 3" gives 3 and "-1" gives -1.
    int value = 0;
    bool negative = false;
    for (char c : field) {
        if (c == '-')
            negative = true;
        else if (c >= '0' && c <= '9')
            value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

constexpr ShapeCells parseEntry(std::string_view entry) {
    ShapeCells cells;
    for (int slot = 0; slot < shapeSlots; ++slot) {
        // A slot takes four characters, column then row, so an entry must be 24 long. In " 0 2 1
        // 2...", slot 1 reads characters 4 to 7 and becomes column 1, row 2.
        cells.columns[slot] = parseField(entry.substr(static_cast<std::size_t>(slot * 4), 2));
        cells.rows[slot] = parseField(entry.substr(static_cast<std::size_t>(slot * 4 + 2), 2));
    }
    return cells;
}

using ParsedSet = std::array<ShapeCells, shapeCount>;

constexpr ParsedSet parseSet(const Entries& entries) {
    ParsedSet parsed{};
    // Keeps the order of the text table; the lookups below rely on it.
    for (int shape = 0; shape < shapeCount; ++shape) parsed[shape] = parseEntry(entries[shape]);
    return parsed;
}

// Parsed once, at compile time: the fit test runs on every turn.
constexpr ParsedSet parsedFourCellSet = parseSet(fourCellSet);
constexpr ParsedSet parsedMixedSet = parseSet(mixedSet);
constexpr ShapeCells parsedNoShape = parseEntry(noShape);

// A set has no upper limit here, since any set above 0 selects the mixed table.
bool validShape(int shape, int set) { return shape >= 1 && shape <= shapeCount && set >= 0; }

}  // namespace

std::string_view shapeEntry(int shape, int set) {
    if (!validShape(shape, set)) return noShape;
    // Shape numbers start at 1 and the table at 0: shape 9, kind 2 after one turn, is entry 8.
    return (set == 0 ? fourCellSet : mixedSet)[shape - 1];
}

ShapeCells shapeCells(int shape, int set) {
    // Must come before the indexing below, which has no bounds check of its own.
    if (!validShape(shape, set)) return parsedNoShape;
    return (set == 0 ? parsedFourCellSet : parsedMixedSet)[shape - 1];
}

}  // namespace brixfall
