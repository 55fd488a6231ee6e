// The desktop's own settings, apart from the game's: full screen or a
// window, the scaling, where the window was, the world table's server, and
// the player's keys, pad buttons and key repeat (controls.h). Kept in
// desktop.ini (desktopSettingsPath), one key a line; free of SDL.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/controls.h"
#include "console/display_rules.h"

namespace brixfall::console {

struct DesktopSettings {
    bool fullScreen = true;
    Scaling scaling = Scaling::Sharp;
    int windowWidth = 0, windowHeight = 0;  // 0: a size that suits the desktop
    std::optional<int> windowX, windowY;    // none: centred
    std::string worldUrl;                   // the world hall of fame's server for /send; empty: none
    Controls controls;
    bool operator==(const DesktopSettings&) const = default;
};

inline constexpr int smallestWindowWidth = 160, smallestWindowHeight = 120;
inline constexpr int largestWindowSide = 16384;
inline constexpr int furthestWindowPlace = 32767;

// The settings a file's text gives: a damaged or unknown line gives the
// default for its key and a message naming the line. A UTF-8 byte order
// mark at the start is passed over.
struct ParsedDesktopSettings {
    DesktopSettings settings;
    std::vector<std::string> messages;
    int taken = 0, refused = 0;  // lines of KEY = VALUE used, and lines left out
};
ParsedDesktopSettings parseDesktopSettings(std::string_view text);
std::string desktopSettingsText(const DesktopSettings& settings);

// The file's text with the values that differ from what it gives written
// in: every line of a changed key takes the new value, a key it lacks is
// added at the end; comments, blank lines and unknown keys stay. An empty
// text gives the whole file with its comments.
std::string rewrittenDesktopSettings(std::string_view text, const DesktopSettings& settings);

// The settings with the window's size and place brought within what the
// reader takes.
DesktopSettings savableDesktopSettings(DesktopSettings settings);

// A text fit for a message: control bytes and bytes that are not UTF-8 as
// \xNN, cut with "..." past `longest` bytes.
std::string shownText(std::string_view text, std::size_t longest = 60);

// $XDG_CONFIG_HOME/brixfall/desktop.ini, else ~/.config/brixfall/desktop.ini;
// none without a home. `variable` reads the environment. On Windows
// desktop.ini in the game folder, beside the game's own files.
using Environment = std::function<const char*(const char*)>;
std::optional<std::filesystem::path> desktopSettingsPath(const Environment& variable);

// BRIXFALL_WINDOW (1 a window, 0 full screen) and BRIXFALL_SCALE
// (whole, sharp or fill) for this run; a value not understood gives a message.
DesktopSettings withEnvironment(DesktopSettings settings, const Environment& variable,
                                std::vector<std::string>& messages);

// What reading the file gave, for the settings and for the saves after.
struct DesktopSettingsFile {
    DesktopSettings settings;
    std::string text;   // as read, for a rewrite that keeps the rest of it
    bool kept = false;  // never written over: it could not be read, is no regular file,
                        // holds no desktop settings, or is too long to rewrite whole
};

// Read from the file; a missing one (or a link to nothing) gives the
// defaults without a word. Messages go to standard error, one line each.
DesktopSettingsFile loadDesktopSettings(const std::filesystem::path& path);

// Writes the settings in one step beside the file (through its links), its
// folder made when missing, and records them in `file`. False, with one
// line on standard error, when that cannot be done; a kept file is left as
// it is, without a word (its reading said why).
bool saveDesktopSettings(const std::filesystem::path& path, DesktopSettingsFile& file,
                         const DesktopSettings& settings);

}  // namespace brixfall::console
