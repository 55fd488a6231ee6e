/*
 * Chooses pieces by mode. Classic and Hard draw one piece ahead, so the preview can show it;
 * Bastard draws at random until no refusal rule matches the surface of the well.
 */
#include "play/piece_choice.h"

#include <algorithm>

#include "board/playfield.h"
#include "board/shapes.h"

namespace brixfall {

namespace {

constexpr int mixedSetAbove = 60;

int columnHeight(int column) {
    const std::string& cells = playfield.columns[column];
    // The first settled code from the top decides, so gaps beneath it count as height: index 19
    // gives 1, index 0 gives 20.
    const auto top = cells.find('S');
    return top == std::string::npos ? 0 : wellRows - static_cast<int>(top);
}

int nextSetFor(GameMode gameMode, const RandomSource& random) {
    // Only Hard mode draws a number here, so the modes use up the random sequence differently.
    // Draws of 61 to 99 give set 1.
    return gameMode == GameMode::Hard && setDraw(random) > mixedSetAbove ? 1 : 0;
}

void dealKnownPiece(GameState& state, const RandomSource& random) {
    // The first piece of a game has no predecessor to announce it, so two are drawn.
    if (state.nextKind == 0) {
        state.nextKind = randomKind(random);
        state.nextSet = nextSetFor(state.options.gameMode, random);
    }
    state.pieceKind = state.nextKind;
    state.pieceSet = state.nextSet;
    state.nextKind = randomKind(random);
    state.nextSet = nextSetFor(state.options.gameMode, random);
}

void dealBastardPiece(GameState& state, const RandomSource& random) {
    const std::string profile = surfaceProfile();
    do {
        state.pieceKind = randomKind(random);
        // Never set back to 0 here: a mixed draw sticks to the later attempts.
        if (setDraw(random) > mixedSetAbove) state.pieceSet = 1;
    } while (pieceRefused(profile, state.pieceKind, state.pieceSet));
}

}  // namespace

std::string surfaceProfile() {
    std::array<int, wellColumns> heights{};
    for (int column = 0; column < wellColumns; ++column) heights[column] = columnHeight(column);
    const int lowest = *std::min_element(heights.begin(), heights.end());
    std::string profile;
    profile.reserve(2 * wellColumns);
    for (int height : heights) {
        const int relative = height - lowest;
        // Two digits keep the columns aligned up to height 20: heights 3, 3, 5 above a lowest of 3
        // give "000002".
        profile += static_cast<char>('0' + relative / 10);
        profile += static_cast<char>('0' + relative % 10);
    }
    return profile;
}

bool pieceRefused(std::string_view profile, int kind, int& set) {
    bool refused = false;
    // The search goes on after a match, because a later rule may still refuse. Kind 7 in set 1
    // over "0100" continues with set 0, and the caller keeps that change.
    for (const RefusalRule& rule : refusalRules) {
        if (rule.kind != kind || (rule.set != anySet && rule.set != set)) continue;
        if (profile.find(rule.pattern) == std::string_view::npos) continue;
        if (rule.clearsSet)
            set = 0;
        else
            refused = true;
    }
    return refused;
}

int randomKind(const RandomSource& random) {
    // 0.5 gives 1 + 3 = 4. The clamp keeps a source that returns 1.0 from producing kind 8.
    return std::clamp(1 + static_cast<int>(7 * random()), 1, kindCount);
}

int setDraw(const RandomSource& random) { return std::clamp(static_cast<int>(100 * random()), 0, 99); }

void dealPiece(GameState& state, const RandomSource& random) {
    if (state.options.gameMode == GameMode::Bastard)
        dealBastardPiece(state, random);
    else
        dealKnownPiece(state, random);
}

}  // namespace brixfall
