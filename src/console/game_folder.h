// The game folder: where the program's files are and the player's are saved.
#pragma once

#include <span>
#include <string_view>

namespace brixfall::console {

// Makes the game folder the current one. On Linux the launcher has done it
// already. On Windows it is the program's own folder when that can be
// written (as on DOS), else %LOCALAPPDATA%\Brixfall, made on the first start
// and given the program's files as the launcher gives them: `keptFiles` only
// when missing (the player's settings), `updatedFiles` whenever they differ
// from the program's, and a copy of the program file for start-up to find.
void enterGameFolder(std::span<const std::string_view> keptFiles,
                     std::span<const std::string_view> updatedFiles);

}  // namespace brixfall::console
