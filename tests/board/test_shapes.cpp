/*
 * Checks the catalogue of piece shapes: the cells in an entry, their slot order, and how the turns
 * of a kind relate. A shape number is kind + 7 * turn, with kinds 1 to 7 and turns 0 to 3, so
 * shape 8 is kind 1 turned once and shape 28 is kind 7 turned three times. usedCells turns an
 * entry into a list of (x, y) offsets that the tests compare directly or after turning and
 * shifting it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "board/shapes.h"

namespace brixfall {
namespace {

using Cell = std::pair<int, int>;  // (x, y)

// Keeps the slot order and leaves out unused slots, so a shape outside the catalogue gives an
// empty list.
std::vector<Cell> usedCells(int shape, int set) {
    const ShapeCells cells = shapeCells(shape, set);
    std::vector<Cell> used;
    for (int slot = 0; slot < shapeSlots; ++slot)
        if (slotUsed(cells, slot)) used.emplace_back(cells.columns[slot], cells.rows[slot]);
    return used;
}

struct ShapeCase {
    int set;
    int shape;
    std::vector<Cell> cells;  // in slot order
};

TEST(ShapeCells, GivesTheCellsOfTheCatalogueInSlotOrder) {
    // Shapes 2, 9, 16 and 23 are the four turns of kind 2. In both sets that kind looks the same
    // after a quarter turn, so one list serves all four.
    const std::vector<Cell> square{{0, 1}, {0, 2}, {1, 1}, {1, 2}};
    const std::vector<Cell> plus{{1, 1}, {1, 2}, {1, 3}, {0, 2}, {2, 2}};
    const std::vector<ShapeCase> cases{
        {0, 1, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {0, 8, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {0, 2, square},
        {0, 9, square},
        {0, 16, square},
        {0, 23, square},
        {0, 3, {{0, 2}, {1, 1}, {1, 2}, {2, 2}}},
        {0, 26, {{0, 3}, {1, 1}, {1, 2}, {1, 3}}},
        {0, 28, {{1, 2}, {1, 3}, {2, 1}, {2, 2}}},
        {1, 1, {{0, 1}}},
        {1, 2, plus},
        {1, 9, plus},
        {1, 16, plus},
        {1, 23, plus},
        {1, 7, {{1, 1}, {1, 2}, {0, 2}}},
        {1, 28, {{1, 1}, {1, 2}, {2, 2}}},
        {1, 18, {{0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}}},
    };
    // Vectors are compared in order, so the right cells in the wrong slots fail too.
    for (const auto& c : cases)
        EXPECT_EQ(usedCells(c.shape, c.set), c.cells) << "set " << c.set << " shape " << c.shape;
}

TEST(ShapeCells, UnusedSlotsAreMinusOneAndFollowTheUsedOnes) {
    const ShapeCells bar = shapeCells(8, 0);
    EXPECT_EQ(bar.columns[4], -1);
    EXPECT_EQ(bar.rows[4], -1);
    EXPECT_EQ(bar.columns[5], -1);
    EXPECT_EQ(bar.rows[5], -1);
    for (int set : {0, 1})
        for (int shape = 1; shape <= shapeCount; ++shape) {
            const ShapeCells cells = shapeCells(shape, set);
            // Set at the first unused slot. A used slot after it would break the rule that the
            // used ones come first.
            bool unusedSeen = false;
            for (int slot = 0; slot < shapeSlots; ++slot) {
                if (!slotUsed(cells, slot)) {
                    unusedSeen = true;
                    EXPECT_EQ(cells.rows[slot], -1);
                    continue;
                }
                EXPECT_FALSE(unusedSeen) << "set " << set << " shape " << shape;
                EXPECT_GE(cells.columns[slot], 0);
                EXPECT_LE(cells.columns[slot], 3);
                EXPECT_GE(cells.rows[slot], 1);
                // Only the unturned shapes, 1 to kindCount, must stay within three rows. A turned
                // one may reach row 4, as the upright bar does.
                EXPECT_LE(cells.rows[slot], shape <= kindCount ? 3 : 4)
                    << "set " << set << " shape " << shape;
            }
            EXPECT_FALSE(slotUsed(cells, 5)) << "no entry uses the sixth slot";
        }
}

TEST(ShapeCells, EachKindKeepsItsNumberOfCellsInEveryTurn) {
    // Indexed by set, then by kind - 1. Shape 26 gives (26 - 1) % 7 = 4, which is kind 5 with 5
    // cells in set 1.
    const std::array<std::array<int, kindCount>, 2> cellCounts{
        {{4, 4, 4, 4, 4, 4, 4}, {1, 5, 5, 5, 5, 5, 3}}};
    for (int set : {0, 1})
        for (int shape = 1; shape <= shapeCount; ++shape)
            EXPECT_EQ(static_cast<int>(usedCells(shape, set).size()),
                      cellCounts[set][(shape - 1) % kindCount])
                << "set " << set << " shape " << shape;
}

// A turn is the previous one a quarter turn counter-clockwise on screen (rows
// grow downward), give or take a shift inside the box.
std::set<Cell> normalised(std::vector<Cell> cells) {
    // The start values only need to be larger than any offset that occurs.
    int minX = 99, minY = 99;
    for (auto [x, y] : cells) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
    }
    std::set<Cell> result;
    // Shifting the smallest x and y to 0 makes the position inside the box irrelevant, and the set
    // does the same for the slot order.
    for (auto [x, y] : cells) result.emplace(x - minX, y - minY);
    return result;
}

std::vector<Cell> turnedCounterClockwise(const std::vector<Cell>& cells) {
    std::vector<Cell> turned;
    // With y growing downward, (1, 0) on the right becomes (0, -1) above. The negative values are
    // shifted away by normalised: the lying bar's (0..3, 2) becomes (2, 0..-3) and then (0, 0..3),
    // the same as shape 8.
    for (auto [x, y] : cells) turned.emplace_back(y, -x);
    return turned;
}

TEST(ShapeCells, EveryTurnIsAQuarterTurnCounterClockwiseOfTheOneBefore) {
    for (int set : {0, 1})
        for (int kind = 1; kind <= kindCount; ++kind)
            for (int turn = 0; turn < 4; ++turn) {
                const int shape = kind + 7 * turn;
                // The remainder brings turn 3 back to turn 0, so for kind 1 shape 22 must lead to
                // shape 1 again.
                const int nextShape = kind + 7 * ((turn + 1) % 4);
                EXPECT_EQ(normalised(turnedCounterClockwise(usedCells(shape, set))),
                          normalised(usedCells(nextShape, set)))
                    << "set " << set << " shape " << shape << " to " << nextShape;
            }
}

TEST(ShapeCatalogue, EntriesAreTwentyFourCharactersAndThirtySevenDistinct) {
    // Views compare by their characters, so equal entries of different shapes count once: 56
    // lookups leave 37.
    std::set<std::string_view> distinct;
    for (int set : {0, 1})
        for (int shape = 1; shape <= shapeCount; ++shape) {
            const std::string_view entry = shapeEntry(shape, set);
            EXPECT_EQ(entry.size(), 24u);
            distinct.insert(entry);
        }
    EXPECT_EQ(distinct.size(), 37u);
}

TEST(ShapeCells, ASetAboveOneIsTheMixedSet) {
    // Set numbers above 1 are accepted and read as set 1, while a negative set gives no cells, as
    // the next test shows.
    for (int shape = 1; shape <= shapeCount; ++shape) EXPECT_EQ(usedCells(shape, 2), usedCells(shape, 1));
}

TEST(ShapeCells, NumbersOutsideTheCatalogueGiveNoCells) {
    for (auto [shape, set] : {std::pair{0, 0}, {29, 0}, {-3, 1}, {1, -1}, {1000, 1}})
        EXPECT_TRUE(usedCells(shape, set).empty()) << shape << " " << set;
}

}  // namespace
}  // namespace brixfall
