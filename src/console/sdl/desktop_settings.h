// The desktop's own settings, apart from the game's: full screen or a
// window, the scaling, where the window was, and the world table's server. Kept in
// $XDG_CONFIG_HOME/brixfall/desktop.ini, one key a line; free of SDL.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/display_rules.h"

namespace brixfall::console {

struct DesktopSettings {
    bool fullScreen = true;
    Scaling scaling = Scaling::Sharp;
    int windowWidth = 0, windowHeight = 0;  // 0: a size that suits the desktop
    std::optional<int> windowX, windowY;    // none: centred
    std::string worldUrl;                   // the world hall of fame's server for /send; empty: none
    bool operator==(const DesktopSettings&) const = default;
};

inline constexpr int smallestWindowWidth = 160, smallestWindowHeight = 120;
inline constexpr int largestWindowSide = 16384;
inline constexpr int furthestWindowPlace = 32767;

// The settings a file's text gives: a damaged or unknown line gives the
// default for its key and a message naming the line.
DesktopSettings parseDesktopSettings(std::string_view text, std::vector<std::string>& messages);
std::string desktopSettingsText(const DesktopSettings& settings);

// $XDG_CONFIG_HOME/brixfall/desktop.ini, else ~/.config/brixfall/desktop.ini;
// none without a home. `variable` reads the environment.
using Environment = std::function<const char*(const char*)>;
std::optional<std::filesystem::path> desktopSettingsPath(const Environment& variable);

// BRIXFALL_WINDOW (1 a window, 0 full screen) and BRIXFALL_SCALE
// (whole, sharp or fill) for this run; a value not understood gives a message.
DesktopSettings withEnvironment(DesktopSettings settings, const Environment& variable,
                                std::vector<std::string>& messages);

// Read from the file; a missing one gives the defaults. Messages go to
// standard error, one line each.
DesktopSettings loadDesktopSettings(const std::filesystem::path& file);
// Written in one step beside the file, its folder made when missing; false
// (and one line on standard error) when that cannot be done.
bool saveDesktopSettings(const std::filesystem::path& file, const DesktopSettings& settings);

}  // namespace brixfall::console
