// The screens hand over through one dispatcher loop: each screen returns the
// next one as a value instead of calling it, so nothing piles up from one
// game or menu visit to the next.
#pragma once

#include <variant>

#include "store/settings.h"

namespace brixfall {

struct MainMenu {};
struct NewGameOptions {};
struct PlayGame {};
struct EnterName {
    int place = 1;  // 1 to 12
    int score = 0;
    GameMode gameMode = GameMode::Classic;
};
struct ShowHallOfFame {};
struct InfoScreen {};
struct Quit {};

using NextScreen =
    std::variant<MainMenu, NewGameOptions, PlayGame, EnterName, ShowHallOfFame, InfoScreen, Quit>;

}  // namespace brixfall
