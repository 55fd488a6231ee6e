// Keyboard and joystick steering: at most one action per pass.
#pragma once

#include <string_view>

#include "play/game_state.h"

namespace brixfall {

inline constexpr int stickThreshold = 20;

// `key` is the key read this pass (empty when none). With joystick control this
// reads the joystick and the keys steer nothing.
PlayerAction readAction(GameState& state, std::string_view key);

void readJoystickCentre(GameState& state);

}  // namespace brixfall
