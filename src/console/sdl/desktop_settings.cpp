#include "console/sdl/desktop_settings.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "console/files.h"
#include "console/text.h"

namespace brixfall::console {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view blanks = " \t\r";
constexpr std::size_t largestFile = 64 * 1024;

std::optional<bool> yesOrNo(std::string_view text) {
    if (sameLetters(text, "yes")) return true;
    if (sameLetters(text, "no")) return false;
    return std::nullopt;
}

// A size: a number in range, or "auto" (0).
std::optional<int> windowSide(std::string_view text, int smallest) {
    if (sameLetters(text, "auto")) return 0;
    return wholeNumber(text, smallest, largestWindowSide);
}

// A place: a number in range, or "centre" (none); false for anything else.
bool windowPlace(std::string_view text, std::optional<int>& place) {
    if (sameLetters(text, "centre") || sameLetters(text, "center")) {
        place.reset();
        return true;
    }
    const auto value = wholeNumber(text, -furthestWindowPlace, furthestWindowPlace);
    if (value) place = *value;
    return value.has_value();
}

// Sets the key from the value; false when the value is not one it takes.
bool setKey(DesktopSettings& settings, std::string_view key, std::string_view value, bool& known) {
    known = true;
    if (key == "full_screen") {
        const auto yes = yesOrNo(value);
        if (yes) settings.fullScreen = *yes;
        return yes.has_value();
    }
    if (key == "scale") {
        const auto scaling = scalingNamed(value);
        if (scaling) settings.scaling = *scaling;
        return scaling.has_value();
    }
    if (key == "window_width" || key == "window_height") {
        const bool width = key == "window_width";
        const auto side = windowSide(value, width ? smallestWindowWidth : smallestWindowHeight);
        if (side) (width ? settings.windowWidth : settings.windowHeight) = *side;
        return side.has_value();
    }
    if (key == "window_x" || key == "window_y") {
        return windowPlace(value, key == "window_x" ? settings.windowX : settings.windowY);
    }
    if (key == "world_url") {
        // An http or https address with nothing a command line or a log would misread.
        const bool address = value.starts_with("http://") || value.starts_with("https://");
        const bool plain =
            std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7f; });
        if (value.empty() || (address && plain)) settings.worldUrl = std::string(value);
        return value.empty() || (address && plain);
    }
    known = false;
    return false;
}

void resetKey(DesktopSettings& settings, std::string_view key) {
    const DesktopSettings defaults;
    if (key == "full_screen") settings.fullScreen = defaults.fullScreen;
    if (key == "scale") settings.scaling = defaults.scaling;
    if (key == "window_width") settings.windowWidth = defaults.windowWidth;
    if (key == "window_height") settings.windowHeight = defaults.windowHeight;
    if (key == "window_x") settings.windowX = defaults.windowX;
    if (key == "window_y") settings.windowY = defaults.windowY;
    if (key == "world_url") settings.worldUrl = defaults.worldUrl;
}

std::string placeText(const std::optional<int>& place) { return place ? std::to_string(*place) : "centre"; }
std::string sideText(int side) { return side > 0 ? std::to_string(side) : "auto"; }

void printMessages(const std::vector<std::string>& messages) {
    for (const std::string& message : messages) std::fprintf(stderr, "brixfall: %s\n", message.c_str());
}

}  // namespace

DesktopSettings parseDesktopSettings(std::string_view text, std::vector<std::string>& messages) {
    DesktopSettings settings;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        ++number;
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start), blanks);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        const std::string_view key = trimmed(line.substr(0, equals), blanks);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : trimmed(line.substr(equals + 1), blanks);
        const std::string where = "line " + std::to_string(number) + ": ";
        bool known = false;
        if (equals == std::string_view::npos) {
            messages.push_back(where + "'" + std::string(line) + "' is not KEY = VALUE; left out");
        } else if (setKey(settings, key, value, known)) {
            continue;
        } else if (!known) {
            messages.push_back(where + "unknown key '" + std::string(key) + "'; left out");
        } else {
            resetKey(settings, key);  // the default, not whatever an earlier line said
            messages.push_back(where + "'" + std::string(value) + "' is no value for " + std::string(key) +
                               "; the default is used");
        }
    }
    return settings;
}

std::string desktopSettingsText(const DesktopSettings& s) {
    std::string text =
        "# Brixfall on the desktop. The game rewrites this file when a value changes.\n"
        "# full_screen: yes to start in full screen, no for a window (F11 or Alt+Enter switch)\n"
        "full_screen = " +
        std::string(s.fullScreen ? "yes" : "no") +
        "\n"
        "# scale: sharp (as large as fits at 4:3), whole (whole factors only) or fill (the whole window)\n"
        "scale = " +
        std::string(scalingName(s.scaling)) +
        "\n"
        "# window_width, window_height: the window's size, or auto for one that suits the desktop\n"
        "window_width = " +
        sideText(s.windowWidth) + "\nwindow_height = " + sideText(s.windowHeight) +
        "\n"
        "# window_x, window_y: the window's place on the desktop, or centre\n"
        "window_x = " +
        placeText(s.windowX) + "\nwindow_y = " + placeText(s.windowY) +
        "\n"
        "# world_url: the world hall of fame that brixfall /send TAPE sends to (http://... or https://...),\n"
        "# or nothing; the game itself never sends anything\n"
        "world_url = " +
        s.worldUrl + "\n";
    return text;
}

std::optional<fs::path> desktopSettingsPath(const Environment& variable) {
    // Only an absolute folder counts, as the XDG rules say.
    const char* config = variable("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') return fs::path(config) / "brixfall" / "desktop.ini";
    const char* home = variable("HOME");
    if (home != nullptr && *home == '/') return fs::path(home) / ".config" / "brixfall" / "desktop.ini";
    return std::nullopt;
}

DesktopSettings withEnvironment(DesktopSettings settings, const Environment& variable,
                                std::vector<std::string>& messages) {
    if (const char* window = variable("BRIXFALL_WINDOW"); window != nullptr && *window != '\0') {
        const std::string_view value(window);
        if (value == "1" || value == "0")
            settings.fullScreen = value == "0";
        else
            messages.push_back("BRIXFALL_WINDOW=" + std::string(value) +
                               " is neither 1 (a window) nor 0 (full screen); left out");
    }
    if (const char* scale = variable("BRIXFALL_SCALE"); scale != nullptr && *scale != '\0') {
        if (const auto scaling = scalingNamed(scale))
            settings.scaling = *scaling;
        else
            messages.push_back("BRIXFALL_SCALE=" + std::string(scale) +
                               " is not whole, sharp or fill; left out");
    }
    return settings;
}

DesktopSettings loadDesktopSettings(const fs::path& file) {
    const FileContents contents = readFile(file, largestFile);
    if (contents.outcome == ReadOutcome::Missing) return {};
    std::vector<std::string> messages;
    if (contents.outcome == ReadOutcome::Unreadable) {
        messages.push_back("cannot read " + file.string() + "; the desktop settings are the defaults");
        printMessages(messages);
        return {};
    }
    const DesktopSettings settings = parseDesktopSettings(contents.bytes, messages);
    for (std::string& message : messages) message = file.string() + " " + message;
    printMessages(messages);
    return settings;
}

bool saveDesktopSettings(const fs::path& file, const DesktopSettings& settings) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    const std::optional<fs::path> target = followLinks(file);
    if (error || !target || !replaceFileContents(*target, "desktop.ini.tmp", desktopSettingsText(settings))) {
        std::fprintf(stderr, "brixfall: cannot save the desktop settings in %s\n", file.c_str());
        return false;
    }
    return true;
}

}  // namespace brixfall::console
