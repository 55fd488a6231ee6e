// Points, the rise of the speed in "Classic", and the status panel.
#pragma once

#include "play/game_state.h"

namespace brixfall {

inline constexpr int settlePoints = 6;
inline constexpr int firstRowPoints = 94;
inline constexpr int furtherRowPoints = 100;

void printStatusPanel(const GameState& state);
void scoreSettle(GameState& state);
// After a row was removed; `rowsThisPass` already counts it.
void scoreRows(GameState& state);

}  // namespace brixfall
