// The soak at a length the test suite can afford: random keys and joystick
// moves through every screen, the well checked after every pass, the files
// after every start.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "board/fit.h"
#include "board/playfield.h"
#include "soak/soak.h"

namespace brixfall::soak {

namespace {

TEST(Soak, TwentySimulatedMinutesKeepTheWellAndTheFilesSound) {
    SoakOptions options;
    options.simulatedSeconds = 20 * 60;
    options.lifeSeconds = 4 * 60;
    options.seed = 7;
    options.startTimeOfDay = 23 * 3600 + 52 * 60;  // the third start plays across midnight
    options.deliveredFolder = BRIXFALL_GAME_DIR;
    const SoakReport report = runSoak(options);
    const std::string figures = describe(report);
    RecordProperty("figures", figures);
    std::printf("%s\n", figures.c_str());

    EXPECT_TRUE(report.problems.empty()) << figures;
    EXPECT_GE(report.simulatedSeconds, 0.9 * options.simulatedSeconds) << figures;
    EXPECT_EQ(report.timeouts, 0) << "every start ended by its quit: " << figures;
    EXPECT_EQ(report.modesPlayed, 0b111u) << figures;
    EXPECT_EQ(report.displaysPlayed, 0b11u) << figures;
    EXPECT_EQ(report.controlsPlayed, 0b11u) << figures;
    EXPECT_GE(report.midnightsInGame, 1) << "a game went on across midnight: " << figures;
    EXPECT_GT(report.namedEntries, 0) << "names were entered and kept: " << figures;
    EXPECT_GT(report.pieces, 100) << figures;
}

// The soak's folder starts without a hall of fame: the blank file the first
// start writes is no change of the table. These seeds play a first life
// that earns no place.
TEST(Soak, FirstStartWithoutAHallOfFameIsNoProblem) {
    for (std::uint32_t seed : {987654321u, 123456789u}) {
        SoakOptions options;
        options.simulatedSeconds = 6 * 60;
        options.lifeSeconds = 6 * 60;
        options.seed = seed;
        options.deliveredFolder = BRIXFALL_GAME_DIR;
        const SoakReport report = runSoak(options);
        EXPECT_TRUE(report.problems.empty()) << seed << ": " << describe(report);
    }
}

// The checker itself: each kind of broken well is seen.
struct BrokenWell {
    const char* what;
    void (*breakIt)(GameState&);
};

int speed = 5;
int sound = 1;

GameState fallingBar() {
    speed = 5;
    sound = 1;
    fillPlayfield('E');
    GameState state;
    state.options.currentSpeed = &speed;
    state.options.sound = &sound;
    state.pieceKind = 1;
    state.pieceColumn = 4;
    state.pieceRow = 3;
    state.noPiece = false;
    stampPiece(state.pieceColumn, state.pieceRow, 1, 0);
    return state;
}

class WellCheck : public ::testing::TestWithParam<BrokenWell> {};

TEST_P(WellCheck, SeesTheFault) {
    GameState state = fallingBar();
    ASSERT_EQ(passProblem(state), std::nullopt) << "a sound well passes";
    GetParam().breakIt(state);
    EXPECT_NE(passProblem(state), std::nullopt) << GetParam().what;
}

const BrokenWell brokenWells[] = {
    {"a code outside the six", [](GameState&) { cellAt(0, 20) = 'x'; }},
    {"a column of 19 codes", [](GameState&) { playfield.columns[3].pop_back(); }},
    {"falling cells while no piece falls", [](GameState& s) { s.noPiece = true; }},
    {"a falling cell too many", [](GameState&) { cellAt(0, 1) = 'D'; }},
    {"a falling cell lost",
     [](GameState& s) {
         for (char& code : playfield.columns[static_cast<std::size_t>(s.pieceColumn + 1)])
             if (upperCode(code) == 'D') code = 'e';
     }},
    {"the piece one row off its cells", [](GameState& s) { ++s.pieceRow; }},
    {"a piece falling with no cells", [](GameState&) { fillPlayfield('s'); }},
    {"the speed out of range", [](GameState&) { speed = 11; }},
};

// Named after the fault, in CamelCase: "a code outside the six" is ACodeOutsideTheSix.
INSTANTIATE_TEST_SUITE_P(Faults, WellCheck, ::testing::ValuesIn(brokenWells), [](const auto& testInfo) {
    std::string name;
    bool wordStart = true;
    for (const char c : std::string_view(testInfo.param.what)) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStart = false;
    }
    return name;
});

}  // namespace

}  // namespace brixfall::soak
