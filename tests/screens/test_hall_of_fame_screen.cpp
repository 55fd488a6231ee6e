/*
 * Checks the hall of fame table by filling the global hallOfFame, calling showHallOfFame and
 * reading characters and colours back from text page 0. The table is a box in columns 17 to 64 and
 * rows 4 to 23, with place n on row n + 9. Expected frames are written as UTF-8 and turned into
 * code page 437, where each character is one byte and so one cell.
 */
#include "screen_test.h"

#include "screens/hall_of_fame_screen.h"

namespace brixfall {
namespace {

using testing::ScreenTest;

// Opens text mode after the base reset and draws no banner, so cells outside the box are still
// blank and can be checked as untouched.
class HallOfFameTable : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        openTextScreen();
    }
};

TEST_F(HallOfFameTable, DrawsFrameAndTitle) {
    showHallOfFame();
    const auto frameRow = [](int row, std::string_view text) {
        const std::string expected = console::cp437(text);
        // Catches a miscounted literal before the comparison: columns 17 to 64 are 48 cells.
        ASSERT_EQ(expected.size(), 48u) << row;
        EXPECT_EQ(textAt(row, 17, 48), expected) << row;
    };
    frameRow(4, "╔══════════════════════════════════════════════╗");
    frameRow(5, "║                                              ║");
    frameRow(6, "║            H A L L   O F   F A M E           ║");
    frameRow(7, "║          ───────────────────────────         ║");
    frameRow(8, "║                                              ║");
    frameRow(9, "║                                              ║");
    frameRow(22, "║                                              ║");
    frameRow(23, "╚════════════════════════════[ Press any key ]═╝");
    EXPECT_TRUE(coloured(6, 17, 8, 7, 0));
    // Only the 31 title columns, 25 to 55, are light green; 8 + 31 + 9 = 48 covers the whole row.
    EXPECT_TRUE(coloured(6, 25, 31, 10, 0));
    EXPECT_TRUE(coloured(6, 56, 9, 7, 0));
    for (int row : {4, 5, 7, 8, 9, 22, 23}) EXPECT_TRUE(coloured(row, 17, 48, 7, 0));
    // Columns outside the box are left alone.
    EXPECT_EQ(cell(10, 16).character, ' ');
    EXPECT_EQ(cell(10, 65).character, ' ');
}

struct EntryCase {
    const char* name;
    HallOfFameEntry entry;
    std::string_view shown;  // columns 19 to 63
};

// Takes the fixture from HallOfFameTable and adds only the parameter, so each case starts from an
// empty table.
class HallOfFameEntryRow : public HallOfFameTable, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(HallOfFameEntryRow, LaysOutNameModeAndScoreEndingInColumn62) {
    const EntryCase& c = GetParam();
    ASSERT_EQ(c.shown.size(), 45u);
    // Index 4 is the fifth place, hence row 5 + 9 = 14.
    hallOfFame[4] = c.entry;
    showHallOfFame();
    const int row = 5 + 9;
    EXPECT_EQ(textAt(row, 17, 2), console::cp437("║ "));
    EXPECT_EQ(textAt(row, 19, 45), c.shown);
    EXPECT_EQ(textAt(row, 64, 1), console::cp437("║"));
    EXPECT_TRUE(coloured(row, 17, 2, 7, 0));
    // The colour spans follow the layout: 23 columns for the name with its gap, 8 for the mode, 14
    // for the score with its trailing blank. With the frame parts that is 2 + 23 + 8 + 14 + 1 =
    // 48.
    EXPECT_TRUE(coloured(row, 19, 23, 15, 0));
    EXPECT_TRUE(coloured(row, 42, 8, 7, 0));
    EXPECT_TRUE(coloured(row, 50, 14, 15, 0));
    EXPECT_TRUE(coloured(row, 64, 1, 7, 0));
}

// The extremes are the limits of a 16-bit score, and -32768 is the widest at six characters.
// Dropping leading blanks from a name must not shift the mode out of column 42, and an empty entry
// still shows its score of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HallOfFameEntryRow,
    ::testing::Values(EntryCase{"zero",
                                {"Ada                 ", "Classic ", 0},
                                "Ada                    Classic             0 "},
                      EntryCase{"largest",
                                {"Ada                 ", "Hard    ", 32767},
                                "Ada                    Hard            32767 "},
                      EntryCase{"smallest",
                                {"Ada                 ", "Bastard!", -32768},
                                "Ada                    Bastard!       -32768 "},
                      EntryCase{"negativeOne",
                                {"Ada                 ", "Classic ", -1},
                                "Ada                    Classic            -1 "},
                      EntryCase{"leadingBlanksDropped",
                                {"   Bo Li            ", "Classic ", 12},
                                "Bo Li                  Classic            12 "},
                      EntryCase{"blankName",
                                {std::string(20, ' '), "Hard    ", 150},
                                "                       Hard              150 "},
                      EntryCase{"emptyPlace", {}, "                                           0 "},
                      EntryCase{"fullName",
                                {"ABCDEFGHIJKLMNOPQRST", "Bastard!", 1234},
                                "ABCDEFGHIJKLMNOPQRST   Bastard!         1234 "},
                      // A name of control characters shows as their glyphs, one cell each.
                      EntryCase{"controlCharacters",
                                {"\x01\x02\x03                 ", "Classic ", 5},
                                "\x01\x02\x03                    Classic             5 "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(HallOfFameTable, ShowsAllTwelvePlacesInOrder) {
    for (int place = 1; place <= 12; ++place) {
        auto& entry = hallOfFame[static_cast<std::size_t>(place - 1)];
        entry.name = "P" + std::to_string(place);
        // Names are padded to the 20 characters that a stored name has.
        entry.name.resize(20, ' ');
        // Scores fall from 1200 to 100, so both four and three digits are lined up.
        entry.score = static_cast<std::int16_t>(1300 - 100 * place);
    }
    showHallOfFame();
    for (int place = 1; place <= 12; ++place) {
        const std::string name = "P" + std::to_string(place);
        // Only the name's own length is compared, so "P1" would match "P10" as well; the score
        // tells those rows apart.
        EXPECT_EQ(textAt(place + 9, 19, static_cast<int>(name.size())), name);
        const std::string score = std::to_string(1300 - 100 * place);
        // The score ends in column 62 whatever its length: 1200 starts in column 63 - 4 = 59 and
        // 900 in column 60. The extra column is the blank before the frame.
        EXPECT_EQ(textAt(place + 9, 63 - static_cast<int>(score.size()), static_cast<int>(score.size()) + 1),
                  score + " ");
    }
}

TEST_F(HallOfFameTable, LeavesForegroundSevenOnBlack) {
    // Other colours are set first, so 7 on 0 afterwards must come from showHallOfFame.
    console::setTextColour(3, 4);
    showHallOfFame();
    console::locate(1, 1);
    console::printText("x");
    EXPECT_EQ(cell(1, 1), (console::TextCell{'x', 7, 0}));
}

}  // namespace
}  // namespace brixfall
