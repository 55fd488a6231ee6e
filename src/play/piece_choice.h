// The choice of each new piece, per game mode.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "console/clock.h"
#include "play/game_state.h"

namespace brixfall {

// A rule of "Bastard!": while the surface profile contains `pattern`, a piece
// of `kind` (and of `set`, unless it is anySet) is refused, or for the one
// rule that clears, its set becomes the four-cell set.
struct RefusalRule {
    std::string_view pattern;
    int kind;
    int set;
    bool clearsSet = false;
};

inline constexpr int anySet = -1;

inline constexpr std::array<RefusalRule, 28> refusalRules{{
    {"0200", 4, 0},        {"0301", 4, 0},        {"0002", 5, 0},      {"0103", 5, 0},
    {"0003", 1, anySet},   {"0004", 1, anySet},   {"0005", 1, anySet}, {"0006", 1, anySet},
    {"0007", 1, anySet},   {"0008", 1, anySet},   {"0300", 1, anySet}, {"0400", 1, anySet},
    {"0500", 1, anySet},   {"0600", 1, anySet},   {"0700", 1, anySet}, {"0800", 1, anySet},
    {"0001", 7, anySet},   {"0100", 7, 1, true},  {"000002", 6, 1},    {"010103", 6, 1},
    {"020000", 5, 1},      {"030101", 5, 1},      {"020002", 3, 1},    {"030103", 3, 1},
    {"020002", 1, anySet}, {"030103", 1, anySet}, {"0000", 2, 0},      {"0101", 2, 0},
}};

// Two digits per column: its height above the lowest column. Reads the exact
// code "S", so it belongs right after a redraw pass.
std::string surfaceProfile();

// Looks at every rule in order; may clear `set`. True when refused.
bool pieceRefused(std::string_view profile, int kind, int& set);

// Numbers uniform in [0, 1); the console's generator unless a test scripts them.
using RandomSource = std::function<double()>;

int randomKind(const RandomSource& random);  // 1 to 7
int setDraw(const RandomSource& random);     // 0 to 99; above 60 asks for the mixed set

// Chooses pieceKind and pieceSet (and nextKind, nextSet outside "Bastard!").
void dealPiece(GameState& state, const RandomSource& random = console::randomUnit);

}  // namespace brixfall
