// Rewriting a file so that a crash or power loss at any moment leaves either
// the old file or the new one, never a half-written or missing one.
#pragma once

#include <chrono>
#include <string_view>

#include "console/files.h"

namespace brixfall {

// What the player is told when a save could not be made.
inline constexpr std::string_view readOnlyMessage =
    "The drive seems to be an read-only device. Settings and HiScores aren't saved!";

using SaveStep = console::SaveStep;

// How long a save waits for another copy's save in the same folder. After
// that it goes on without the lock (it still reads the file again first),
// so that a quit never hangs behind a copy that stopped.
inline constexpr std::chrono::milliseconds lockPatience{2000};

// Called after each step of a save when set; tests stop a save there.
extern void (*saveStepHook)(SaveStep step);

// Writes `bytes` to a new file named `temporary` beside `target` (beside the
// file a link named `target` leads to), flushes it to the disk and renames it
// over that file in one step, keeping its permission bits. A stale entry of
// the temporary name is removed first, and never followed. False when any
// step failed; `target` is then as it was.
bool replaceFile(std::string_view target, std::string_view temporary, std::string_view bytes);

}  // namespace brixfall
