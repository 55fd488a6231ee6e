#include <gtest/gtest.h>

#include "board/playfield.h"
#include "board/well_picture.h"

namespace brixfall {
namespace {

using testing::countLowerCase;

struct ColumnRemoval {
    const char* name;
    std::string before;  // rows 1 to 20 of every column
    int row;
    std::string after;
};

class RemoveFullRowColumn : public ::testing::TestWithParam<ColumnRemoval> {};

TEST_P(RemoveFullRowColumn, ShiftsAndLowersOnlyChangedCells) {
    const auto& c = GetParam();
    for (auto& column : playfield.columns) column = c.before;
    removeFullRow(c.row);
    for (const auto& column : playfield.columns) EXPECT_EQ(column, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveFullRowColumn,
    ::testing::Values(
        // Only the cell landing in row 20 differs from what the screen shows.
        ColumnRemoval{"bottomUnderEmpty", "EEEEEEEEEEEEEEEEEEES", 20, "EEEEEEEEEEEEEEEEEEEe"},
        // Nothing moves; the new top is "e" because the old top was settled.
        ColumnRemoval{"topRow", "SEEEEEEEEEEEEEEEESSS", 1, "eEEEEEEEEEEEEEEEESSS"},
        ColumnRemoval{"alternating", "SESESESESESESESESESE", 20, "eseseseseseseseseses"},
        // Rows below the removed one stay as they are.
        ColumnRemoval{"middleRow", "EEEEEEEEEEEEEEESSESS", 17, "EEEEEEEEEEEEEEEeSESS"},
        ColumnRemoval{"sameCodesAbove", "SSSSSSSSSSSSSSSSSSSS", 10, "eSSSSSSSSSSSSSSSSSSS"},
        ColumnRemoval{"emptyColumn", "EEEEEEEEEEEEEEEEEEEE", 5, "EEEEEEEEEEEEEEEEEEEE"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(RemoveFullRow, OneRemovalLowersExactlyTheCellsThatLookDifferent) {
    testing::setWell({"SSSSS.....", "SSSSSSSSSS"});
    removeFullRow(20);
    // Settled on settled and empty on empty look the same: they stay upper case.
    EXPECT_EQ(testing::wellRow(20), "SSSSSeeeee");
    EXPECT_EQ(testing::wellRow(19), "eeeee.....");
    EXPECT_EQ(countLowerCase(), 10);
}

TEST(RemoveFullRow, OutsideTheWellChangesNothing) {
    testing::setWell({"SSSSSSSSSS"});
    const Playfield before = playfield;
    removeFullRow(0);
    removeFullRow(21);
    EXPECT_EQ(playfield.columns, before.columns);
}

TEST(RowIsFull, IgnoresTheRedrawFlagButNotTheContent) {
    const std::vector<std::pair<std::string_view, bool>> cases{
        {"SSSSSSSSSS", true},  {"ssssssssss", true},  {"sSsSsSsSsS", true},  {"SSSSSSSSSD", false},
        {"SSSSSSSSSd", false}, {"SSSSS.SSSS", false}, {"eSSSSSSSSS", false},
    };
    for (const auto& [row, full] : cases) {
        testing::setWell({row});
        EXPECT_EQ(rowIsFull(20), full) << row;
    }
}

TEST(Playfield, MarkForRedrawLowersEveryCode) {
    testing::setWell({"SDD.sdeSE."});
    markPlayfieldForRedraw();
    EXPECT_EQ(rowImage(20), "sddesdesee");
    EXPECT_EQ(rowImage(1), "eeeeeeeeee");
    EXPECT_EQ(countLowerCase(), 200);
}

TEST(Playfield, FillGivesTwentyCodesPerColumn) {
    fillPlayfield('e');
    for (const auto& column : playfield.columns) EXPECT_EQ(column, std::string(20, 'e'));
}

}  // namespace
}  // namespace brixfall
