/*
 * Checks where a piece may stand in the well and what stamping it writes there. pieceFits must
 * only answer, while stampPiece changes the shared playfield, so the tests set up the well before
 * using either. A shape's cell (x, y) lands in column + x and row + y - 1, because rows inside the
 * shape's box start at 1. The column passed in can therefore be negative when the box has an empty
 * left side.
 */
#include <gtest/gtest.h>

#include "board/fit.h"
#include "board/playfield.h"
#include "board/well_picture.h"

namespace brixfall {
namespace {

// One question to pieceFits and its answer. bottomRows ends at row 20, and an empty list means an
// empty well.
struct FitCase {
    const char* name;
    std::vector<std::string_view> bottomRows;
    int column, row, shape, set;
    bool fits;
};

class PieceFits : public ::testing::TestWithParam<FitCase> {};

TEST_P(PieceFits, AnswersWithoutChangingTheWell) {
    const auto& c = GetParam();
    testing::setWell(c.bottomRows);
    // A copy taken before the call, so that a change to any cell shows up in the comparison.
    const Playfield before = playfield;
    EXPECT_EQ(pieceFits(c.column, c.row, c.shape, c.set), c.fits);
    EXPECT_EQ(playfield.columns, before.columns);
}

// The upright bar, shape 8 of set 0, uses only x offset 1. It thus stands in column 0 when placed
// at -1 and in column 9 when placed at 8. The square uses offsets 0 and 1, so 8 is its last column
// as well. Names must be unique and made of letters, digits or underscores, since GoogleTest
// builds the test names from them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PieceFits,
    ::testing::Values(FitCase{"lyingBarOnFloor", {}, 3, 19, 1, 0, true},
                      FitCase{"uprightBarBelowFloor", {}, 3, 19, 8, 0, false},
                      FitCase{"uprightBarAtLeftWall", {}, -1, 1, 8, 0, true},
                      FitCase{"uprightBarPastLeftWall", {}, -2, 1, 8, 0, false},
                      FitCase{"uprightBarAtRightWall", {}, 8, 1, 8, 0, true},
                      FitCase{"uprightBarPastRightWall", {}, 9, 1, 8, 0, false},
                      FitCase{"squareAtRightWall", {}, 8, 1, 2, 0, true},
                      FitCase{"squarePastRightWall", {}, 9, 1, 2, 0, false},
                      FitCase{
                          "freeAndFallingCellsDoNotBlock", {"eEdD......", "eEdD......"}, 0, 19, 2, 0, true},
                      FitCase{"squareOnFallingCells", {"..dD......", "..Dd......"}, 2, 19, 2, 0, true},
                      FitCase{"undrawnSettledBlocks", {"s........."}, 0, 19, 2, 0, false},
                      FitCase{"drawnSettledBlocks", {".S........"}, 0, 19, 2, 0, false},
                      FitCase{"entryInEmptyWell", {}, 4, 1, 3, 0, true},
                      FitCase{"rowZeroIsOutside", {}, 0, 0, 2, 0, false},
                      FitCase{"singleCellBottomRight", {}, 9, 20, 1, 1, true},
                      FitCase{"singleCellOnSettled", {".........S"}, 9, 20, 1, 1, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PieceFits, ASettledCellUnderTheTStopsItsEntry) {
    testing::setWell({});
    // Placed at (4, 1), the T covers column 5 of row 1 and columns 4 to 6 of row 2. A settled cell
    // at (5, 2) is in its way, while one at (5, 3) only touches it from below.
    cellAt(5, 2) = 'S';
    EXPECT_FALSE(pieceFits(4, 1, 3, 0));
    cellAt(5, 2) = 'E';
    cellAt(5, 3) = 'S';
    EXPECT_TRUE(pieceFits(4, 1, 3, 0));
}

TEST(PieceFits, EveryNewPieceEntersAnEmptyWellWithinColumnsFourToSeven) {
    for (int set : {0, 1})
        for (int kind = 1; kind <= 7; ++kind) {
            // The well is emptied for each piece because the stamped cells stay and would be
            // counted with the next one.
            testing::setWell({});
            // ASSERT rather than EXPECT, so a piece that does not fit is not stamped.
            ASSERT_TRUE(pieceFits(4, 1, kind, set));
            stampPiece(4, 1, kind, set);
            for (int column = 0; column < wellColumns; ++column)
                for (int row = 1; row <= wellRows; ++row)
                    if (cellAt(column, row) == 'd') {
                        EXPECT_GE(column, 4);
                        EXPECT_LE(column, 7);
                        EXPECT_LE(row, 3);
                    }
        }
}

TEST(StampPiece, WritesLowerCaseFallingCellsOverWhateverWasThere) {
    testing::setWell({"S.........", "SS........"});
    stampPiece(-1, 17, 8, 0);  // the upright bar in column 0, rows 17 to 20
    EXPECT_EQ(testing::wellRow(17), "d.........");
    EXPECT_EQ(testing::wellRow(18), "d.........");
    // The settled cell in column 0 is overwritten here and in row 20, where its neighbour in
    // column 1 must survive.
    EXPECT_EQ(testing::wellRow(19), "d.........");
    EXPECT_EQ(testing::wellRow(20), "dS........");
    EXPECT_EQ(testing::countLowerCase(), 4);
}

TEST(StampPiece, SingleCellLandsInTheBottomRightCell) {
    testing::setWell({});
    stampPiece(9, 20, 1, 1);
    EXPECT_EQ(testing::wellRow(20), ".........d");
    EXPECT_EQ(testing::countLowerCase(), 1);
}

TEST(StampPiece, NeverWritesOutsideTheWell) {
    testing::setWell({});
    stampPiece(8, 18, 8, 0);  // column 9, rows 18 to 21
    EXPECT_EQ(testing::countLowerCase(), 3);
    // The lying bar would cover columns -5 to -2, so nothing is added to the three cells already
    // there.
    stampPiece(-5, 1, 1, 0);
    EXPECT_EQ(testing::countLowerCase(), 3);
}

}  // namespace
}  // namespace brixfall
