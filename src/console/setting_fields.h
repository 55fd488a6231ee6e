// The seven new-game options in the order the settings file and a tape's
// header hold them, each with its range, for any settings struct with those
// members (the game's settings and a tape's copy of them).
#pragma once

#include <array>

namespace brixfall::console {

template <class Settings>
struct SettingField {
    int Settings::*value;
    int lowest;
    int highest;
};

template <class Settings>
constexpr std::array<SettingField<Settings>, 7> settingFieldsOf() {
    return {{
        {&Settings::gameMode, 0, 2},
        {&Settings::rotate, 0, 1},
        {&Settings::speed, 1, 10},
        {&Settings::level, 0, 15},
        {&Settings::sound, 0, 1},
        {&Settings::control, 0, 1},
        {&Settings::display, 0, 1},
    }};
}

}  // namespace brixfall::console
