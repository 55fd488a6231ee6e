/*
 * Checks how pieces are chosen: one draw gives a kind from 1 to 7, another can give the set, and
 * in Bastard mode the surface of the well may refuse the result. The tests build a well from
 * column heights, turn it into a string of digits with surfaceProfile and pass that to
 * pieceRefused; dealPiece joins these steps. Scripted draws fix both the outcome and the number of
 * draws, while the last test uses the program's own random source. The well is shared, so each
 * test that depends on it fills it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <tuple>

#include "board/playfield.h"
#include "board/well_picture.h"
#include "console/backend.h"
#include "console/clock.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "play/piece_choice.h"

namespace brixfall {
namespace {

// Draws in [0, 1) handed out in order; the test fails if they run out.
struct ScriptedDraws {
    std::deque<double> draws;
    RandomSource source() {
        // The returned function points back to this object, which must therefore outlive it and
        // stay in place.
        return [this] {
            if (draws.empty()) {
                // ADD_FAILURE does not end the test, so a number must still be returned.
                ADD_FAILURE() << "more random numbers asked for than scripted";
                return 0.0;
            }
            const double draw = draws.front();
            draws.pop_front();
            return draw;
        };
    }
};

// A draw giving kind k (1 to 7), and set draws on either side of the line.
double kindDraw(int kind) { return (kind - 0.5) / 7; }
constexpr double fourCellDraw = 0.60;  // 60: not above 60
constexpr double mixedDraw = 0.61;     // 61

// Fills the well so that column c is heights[c] cells high (bottom rows).
void setHeights(const std::array<int, 10>& heights) {
    fillPlayfield('E');
    // Rows count from 1 at the top, so a height of 3 fills rows 20, 19 and 18.
    for (int column = 0; column < wellColumns; ++column)
        for (int h = 1; h <= heights[column]; ++h) cellAt(column, wellRows + 1 - h) = 'S';
}

TEST(SurfaceProfile, IsTheHeightAboveTheLowestColumnInTwoDigits) {
    setHeights({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(surfaceProfile(), "00000000000000000000");
    setHeights({5, 1, 5, 5, 5, 5, 5, 5, 5, 5});
    EXPECT_EQ(surfaceProfile(), "04000404040404040404");
    // The lowest height is taken off every column, 15 - 3 = 12, so a level floor of three reads
    // like an empty well.
    setHeights({3, 3, 15, 3, 3, 3, 3, 3, 3, 3});
    EXPECT_EQ(surfaceProfile(), "00001200000000000000");
    // A full column gives 20, the largest value, so two digits are enough.
    setHeights({20, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(surfaceProfile(), "20000000000000000001");
}

TEST(SurfaceProfile, CountsFromTheTopSettledCellIgnoringHolesAndThePiece) {
    // These are rows 18 to 20. Column 0 counts 3 despite its hole in row 19; columns 5 and 9 count
    // 1 and 2.
    testing::setWell({"S...D.....", "....D....S", "S....S...S"});
    // Column 0 from row 18; column 4 holds only the falling piece.
    EXPECT_EQ(surfaceProfile(), "03000000000100000002");
}

struct RuleCase {
    const char* name;
    std::array<int, 10> heights;
    std::vector<std::pair<int, int>> refused;  // (kind, set); every other piece is accepted
};

class RefusalRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RefusalRules, RefuseExactlyTheListedPieces) {
    const auto& c = GetParam();
    setHeights(c.heights);
    const std::string profile = surfaceProfile();
    for (int set : {0, 1})
        for (int kind = 1; kind <= 7; ++kind) {
            // pieceRefused can change the set it is given, so each call gets its own copy.
            int pieceSet = set;
            const bool expected =
                std::find(c.refused.begin(), c.refused.end(), std::pair{kind, set}) != c.refused.end();
            EXPECT_EQ(pieceRefused(profile, kind, pieceSet), expected) << "kind " << kind << " set " << set;
        }
}

// Patterns are matched against the text of the profile, so a match need not start at a column's
// first digit. A level empty well refuses just kind 2 of set 0. The gap in column 1 begins the
// profile with 040004 and refuses kind 1 in both sets, while the level columns beside it, reading
// 0404, do not refuse the square.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, RefusalRules,
    ::testing::Values(
        RuleCase{"emptyWell", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {{2, 0}}},
        RuleCase{"oneDeepGap", {4, 0, 4, 4, 4, 4, 4, 4, 4, 4}, {{1, 0}, {1, 1}}},
        // "0001" straddles the digits of columns 0 to 2.
        RuleCase{"matchAcrossColumnDigits", {0, 0, 12, 0, 0, 0, 0, 0, 0, 0}, {{7, 0}, {7, 1}, {2, 0}}},
        RuleCase{"stepUpAndDown", {1, 3, 1, 1, 1, 1, 1, 1, 1, 1}, {{4, 0}, {5, 0}, {5, 1}, {2, 0}}},
        RuleCase{"stairs", {0, 1, 1, 3, 3, 3, 3, 3, 3, 3}, {{5, 0}, {7, 0}, {7, 1}, {6, 1}, {2, 0}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(RefusalRules, RuleEighteenClearsTheSetForTheRulesAfterIt) {
    setHeights({1, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // "0100": and "0000" for the square
    const std::string profile = surfaceProfile();
    int set = 1;
    // The piece is accepted, yet its set changes from 1 to 0: callers must use the set as it
    // stands after the call.
    EXPECT_FALSE(pieceRefused(profile, 7, set));
    EXPECT_EQ(set, 0) << "the corner of three becomes the Z of four";
    set = 0;
    EXPECT_FALSE(pieceRefused(profile, 7, set));
    set = 1;
    // The change goes with kind 7; kind 2 keeps set 1, so the square's pattern does not refuse it.
    EXPECT_FALSE(pieceRefused(profile, 2, set));
    EXPECT_EQ(set, 1);
}

// Bastard mode draws again after each refusal, so a surface that refused everything would never
// let the deal end. Each rule's own pattern serves as the profile, and two kinds must pass it: 3
// and 6 in set 0, 2 and 4 in set 1.
TEST(RefusalRules, SomePieceOfEitherSetIsAlwaysAccepted) {
    for (const auto& rule : refusalRules) {
        for (int set : {0, 1}) {
            int pieceSet = set;
            EXPECT_FALSE(pieceRefused(rule.pattern, set == 0 ? 3 : 2, pieceSet)) << rule.pattern;
            pieceSet = set;
            EXPECT_FALSE(pieceRefused(rule.pattern, set == 0 ? 6 : 4, pieceSet)) << rule.pattern;
        }
    }
}

class DealPiece : public ::testing::Test {
protected:
    GameState state;
    ScriptedDraws random;

    void SetUp() override { fillPlayfield('E'); }
    // Together with the failure on an empty script, this pins the exact number of draws.
    void TearDown() override { EXPECT_TRUE(random.draws.empty()) << "every scripted draw is used"; }
};

TEST_F(DealPiece, ClassicTakesOneDrawPerPieceAndShowsTheSecondFirst) {
    state.options.gameMode = GameMode::Classic;
    // A new state has no next piece yet, so the first deal takes two draws; later deals move the
    // next piece up and take one.
    random.draws = {kindDraw(3), kindDraw(6)};
    dealPiece(state, random.source());
    EXPECT_EQ(state.pieceKind, 3);
    EXPECT_EQ(state.pieceSet, 0);
    EXPECT_EQ(state.nextKind, 6);
    EXPECT_EQ(state.nextSet, 0);
    random.draws = {kindDraw(1)};
    dealPiece(state, random.source());
    EXPECT_EQ(state.pieceKind, 6);
    EXPECT_EQ(state.nextKind, 1);
}

TEST_F(DealPiece, HardDrawsTheKindThenTheSet) {
    state.options.gameMode = GameMode::Hard;
    random.draws = {kindDraw(2), mixedDraw, kindDraw(7), fourCellDraw};
    dealPiece(state, random.source());
    EXPECT_EQ(state.pieceKind, 2);
    EXPECT_EQ(state.pieceSet, 1);
    EXPECT_EQ(state.nextKind, 7);
    EXPECT_EQ(state.nextSet, 0);
    // The second deal moves kind 7 with set 0 up and spends both draws on the new next piece: 0.99
    // gives 99, above 60, hence set 1.
    random.draws = {kindDraw(5), 0.99};
    state.pieceSet = 0;
    dealPiece(state, random.source());
    EXPECT_EQ(state.pieceKind, 7);
    EXPECT_EQ(state.pieceSet, 0);
    EXPECT_EQ(state.nextKind, 5);
    EXPECT_EQ(state.nextSet, 1);
}

TEST_F(DealPiece, BastardRetriesUntilAPieceIsNotRefused) {
    state.options.gameMode = GameMode::Bastard;
    // Empty well: only the square of four is refused.
    random.draws = {kindDraw(2), fourCellDraw, kindDraw(2), fourCellDraw, kindDraw(5), fourCellDraw};
    dealPiece(state, random.source());
    EXPECT_EQ(state.pieceKind, 5);
    EXPECT_EQ(state.pieceSet, 0);
    EXPECT_EQ(state.nextKind, 0) << "no next piece in this mode";
}

TEST_F(DealPiece, BastardKeepsAMixedDrawForTheLaterAttempts) {
    state.options.gameMode = GameMode::Bastard;
    setHeights({4, 0, 4, 4, 4, 4, 4, 4, 4, 4});  // kind 1 refused in either set
    // Kind 1 is refused but leaves the set at 1. The later draw of 60 does not put it back to 0,
    // so kind 3 comes out in set 1.
    random.draws = {kindDraw(1), mixedDraw, kindDraw(3), fourCellDraw};
    dealPiece(state, random.source());
    EXPECT_EQ(state.pieceKind, 3);
    EXPECT_EQ(state.pieceSet, 1) << "the mixed draw of the refused attempt sticks";
}

TEST_F(DealPiece, BastardRuleEighteenTurnsTheCornerIntoTheFourCellZ) {
    state.options.gameMode = GameMode::Bastard;
    setHeights({1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Two draws suffice, because the rule changes the set instead of refusing; another attempt
    // would run out of numbers.
    random.draws = {kindDraw(7), mixedDraw};
    dealPiece(state, random.source());
    EXPECT_EQ(state.pieceKind, 7);
    EXPECT_EQ(state.pieceSet, 0);
}

TEST(RandomDraws, KindsAndSetDrawsStayInRangeAtTheEdges) {
    // One seventh lies between 0.142857 and 0.142858, so the kind changes there while the set draw
    // stays 14. Near 1 the results must stop at 7 and 99.
    for (auto [draw, kind, set] :
         {std::tuple{0.0, 1, 0}, {0.999999, 7, 99}, {0.142857, 1, 14}, {0.142858, 2, 14}}) {
        // The value is copied under a new name because C++17 lambdas cannot capture a structured
        // binding directly.
        EXPECT_EQ(randomKind([d = draw] { return d; }), kind) << draw;
        EXPECT_EQ(setDraw([d = draw] { return d; }), set) << draw;
    }
}

TEST(DealPieceStatistics, HardMixesInAboutThirtyNineInAHundred) {
    console::resetDevices();
    console::useHeadlessBackend({});
    console::seedRandomFromClock();
    for (int mode : {0, 1}) {
        // A new state for each mode, so no next piece carries over from the other one.
        GameState state;
        state.options.gameMode = static_cast<GameMode>(mode);
        // Eight slots let kinds 1 to 7 serve as indexes; slot 0 is not checked.
        std::array<int, 8> kinds{};
        int mixed = 0;
        constexpr int pieces = 20000;
        for (int i = 0; i < pieces; ++i) {
            state.pieceSet = 0;
            dealPiece(state);
            ++kinds[state.pieceKind];
            mixed += state.pieceSet;
        }
        // Draws of 61 to 99 give set 1, 39 values in 100. Over 20000 pieces the standard deviation
        // is about 0.0035, so a margin of 0.015 is more than four deviations wide and chance
        // failures are rare.
        if (mode == 0)
            EXPECT_EQ(mixed, 0);
        else
            EXPECT_NEAR(mixed / double(pieces), 0.39, 0.015);
        for (int kind = 1; kind <= 7; ++kind)
            EXPECT_NEAR(kinds[kind] / double(pieces), 1 / 7.0, 0.015) << kind;
    }
    console::resetDevices();
}

}  // namespace
}  // namespace brixfall
