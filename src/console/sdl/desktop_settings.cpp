/*
 * Turns the text of desktop.ini into DesktopSettings and back, and reads and writes the file
 * itself. A load checks what the path leads to, parses the text line by line and hands back both
 * the settings and the text; a save rebuilds that text with the changed values and replaces the
 * file. The kept flag, settled during a load, stops later saves. A rewrite compares values by the
 * text valueText gives, so that text has to be one the parser takes. Control keys go through
 * ControlsReader and controlsValue, the window's keys through the helpers here.
 */
#include "console/sdl/desktop_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "console/files.h"
#include "console/text.h"

namespace brixfall::console {

namespace fs = std::filesystem;

namespace {

// The '\r' is here so that a line ending in "\r\n" leaves none on its value; '\n' is not needed,
// as lines are cut at it.
constexpr std::string_view blanks = " \t\r";
constexpr std::size_t largestFile = 64 * 1024;

std::optional<bool> yesOrNo(std::string_view text) {
    if (sameLetters(text, "yes")) return true;
    if (sameLetters(text, "no")) return false;
    return std::nullopt;
}

// A size: a number in range, or "auto" (0).
std::optional<int> windowSide(std::string_view text, int smallest) {
    // Zero lies below both smallest sides, so it can stand for "auto" without clashing with a real
    // size.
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
    // A false return has two meanings, and this flag tells them apart: left true, the value was
    // bad; set to false, no branch knew the key. The caller words its message by it.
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
        // Bytes from 0x80 up fail whether char is signed or not: signed, they are negative and
        // fail the first test; unsigned, they fail the second. Spaces and control characters below
        // it fail the first.
        const bool plain =
            std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7f; });
        if (value.empty() || (address && plain)) settings.worldUrl = std::string(value);
        return value.empty() || (address && plain);
    }
    known = false;
    return false;
}

// Called after setKey refused a value. With "scale = whole" followed by "scale = huge" the result
// is the default, Sharp; a good line further down can still set it again.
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

// These names have to match those in setKey, resetKey and valueText. A key missing from this list
// could still be read, but a rewrite would take its line for an unknown one and leave the old
// value there.
constexpr std::array<std::string_view, 7> windowKeys{
    "full_screen", "scale", "window_width", "window_height", "window_x", "window_y", "world_url"};

// Every key the file has, the window's first.
const std::vector<std::string_view>& allKeys() {
    static const std::vector<std::string_view> all = [] {
        std::vector<std::string_view> keys(windowKeys.begin(), windowKeys.end());
        for (const std::string_view key : controlsSettings()) keys.push_back(key);
        return keys;
    }();
    return all;
}

std::string valueText(const DesktopSettings& s, std::string_view key);

// The controls' part of a new file.
std::string controlsText(const DesktopSettings& s) {
    std::string text =
        "# The keys (F1 in the game sets them): key_left, key_right, key_turn, key_down, key_drop, "
        "key_pause,\n"
        "# key_sound, key_enter, key_esc, each one key or several (key_left = Left, A) or none; a key no\n"
        "# line gives to an action does what it always did. Names: A to Z, 0 to 9, Space, Enter, Esc, Tab,\n"
        "# Backspace, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F2 to F10, F12, Keypad0 to\n"
        "# Keypad9, KeypadEnter, LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, Minus, "
        "Comma...\n";
    for (const std::string_view key : controlsSettings()) {
        if (key == "pad_left")
            text +=
                "# The pad's buttons (A, B, X, Y, LB, RB, Start, Back, or none): pad_left, pad_right, "
                "pad_turn\n"
                "# and pad_down act as the D-pad; pad_drop as the south button, pad_cancel the east,\n"
                "# pad_sound the west, pad_pause Start, pad_end Back. The stick and the D-pad stay "
                "directions.\n";
        if (key == "key_repeat")
            text +=
                "# key_repeat: system (the window system's repeat) or game (key_repeat_delay_ms, then one\n"
                "# every key_repeat_interval_ms)\n";
        // A value as the game always had it stays a comment, for the player to change.
        const bool asAlways = valueText(s, key) == valueText(DesktopSettings{}, key);
        // A line written with "# " sets nothing, and keyOf finds no key in it. When the player
        // later changes that value, rewrittenDesktopSettings leaves the comment alone and adds a
        // live line at the end.
        text.append(asAlways ? "# " : "").append(key).append(" = ").append(valueText(s, key)).append("\n");
    }
    return text;
}

std::string placeText(const std::optional<int>& place) { return place ? std::to_string(*place) : "centre"; }
std::string sideText(int side) { return side > 0 ? std::to_string(side) : "auto"; }

// The value a key is written with.
std::string valueText(const DesktopSettings& s, std::string_view key) {
    // Besides filling the file, this text decides whether a value changed: a rewrite compares the
    // texts of two settings, not their fields. A key that is none of the window's goes to
    // controlsValue.
    if (key == "full_screen") return s.fullScreen ? "yes" : "no";
    if (key == "scale") return std::string(scalingName(s.scaling));
    if (key == "window_width") return sideText(s.windowWidth);
    if (key == "window_height") return sideText(s.windowHeight);
    if (key == "world_url") return s.worldUrl;
    if (key == "window_x" || key == "window_y") return placeText(key == "window_x" ? s.windowX : s.windowY);
    return controlsValue(s.controls, key);
}

std::string_view withoutMark(std::string_view text) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the three bytes would stick to the first key and make it unknown.
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    return text;
}

// The key a line sets, if it is KEY = VALUE.
std::optional<std::string_view> keyOf(std::string_view line) {
    line = trimmed(line, blanks);
    const std::size_t equals = line.find('=');
    // For these lines there is no key, so a rewrite copies them as they are. "# scale = fill" has
    // an '=' but still counts as a comment.
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos) return std::nullopt;
    return trimmed(line.substr(0, equals), blanks);
}

// The message is an argument and not the format, so a '%' in a path or a value prints as it is.
void printMessage(const std::string& message) { std::fprintf(stderr, "brixfall: %s\n", message.c_str()); }

// A file full of damaged lines tells of the first few.
void printLineMessages(const std::string& file, const std::vector<std::string>& messages) {
    constexpr std::size_t mostMessages = 10;
    for (std::size_t i = 0; i < messages.size() && i < mostMessages; ++i)
        printMessage(file + " " + messages[i]);
    if (messages.size() <= mostMessages) return;
    const std::size_t more = messages.size() - mostMessages;
    printMessage(file + ": " + std::to_string(more) + (more == 1 ? " more line" : " more lines") +
                 " left out");
}

// How long the UTF-8 sequence starting the text is, if it is one and no control.
std::size_t utf8Length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    // C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence, so all of
    // them give 0. A lead above F4, such as F5, gets 3 from the second test and is turned away by
    // the check that follows.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    // U+0080 to U+009F are well formed as C2 80 to C2 9F and pass the checks above, yet a terminal
    // may act on them.
    if (lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) return 0;  // the C1 controls
    return length;
}

}  // namespace

// Offers each line to the controls first and to the window's keys after. Each refused line adds
// exactly one message, so refused above zero means that messages is not empty; loadDesktopSettings
// relies on that.
ParsedDesktopSettings parseDesktopSettings(std::string_view text) {
    ParsedDesktopSettings parsed;
    text = withoutMark(text);
    ControlsReader controls;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // Blank and comment lines count too, so the number in a message is the one an editor
        // shows.
        ++number;
        // The last line may lack its '\n': find then gives npos, the minimum gives the text's end,
        // and start moves one past it, which ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start), blanks);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        // Only the first '=' divides, so "a = b=c" gives the key "a" and the value "b=c". Without
        // an '=' the whole line lands in key, and the line is refused further down.
        const std::string_view key = trimmed(line.substr(0, equals), blanks);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : trimmed(line.substr(equals + 1), blanks);
        const std::string where = "line " + std::to_string(number) + ": ";
        if (equals != std::string_view::npos) {
            std::string why;
            const ControlsReader::Outcome outcome = controls.read(key, value, why);
            if (outcome == ControlsReader::Outcome::Taken) {
                ++parsed.taken;
                continue;
            }
            if (outcome == ControlsReader::Outcome::Refused) {
                ++parsed.refused;
                parsed.messages.push_back(where + std::string(key) + " = '" + shownText(value) + "' " +
                                          shownText(why) + "; left out");
                continue;
            }
        }
        bool known = false;
        if (equals != std::string_view::npos && setKey(parsed.settings, key, value, known)) {
            ++parsed.taken;
            continue;
        }
        ++parsed.refused;
        if (equals == std::string_view::npos) {
            parsed.messages.push_back(where + "'" + shownText(line) + "' is not KEY = VALUE; left out");
        } else if (!known) {
            parsed.messages.push_back(where + "unknown key '" + shownText(key) + "'; left out");
        } else {
            resetKey(parsed.settings, key);  // the default, not whatever an earlier line said
            parsed.messages.push_back(where + "'" + shownText(value) + "' is no value for " +
                                      std::string(key) + "; the default is used");
        }
    }
    parsed.settings.controls = controls.controls();
    return parsed;
}

std::string desktopSettingsText(const DesktopSettings& s) {
    return "# Brixfall on the desktop. The game rewrites this file when a value changes.\n"
           "# full_screen: yes to start in full screen, no for a window (F11 or Alt+Enter switch)\n"
           "full_screen = " +
           valueText(s, "full_screen") +
           "\n"
           "# scale: sharp (as large as fits at 4:3), whole (whole factors only) or fill (the whole window)\n"
           "scale = " +
           valueText(s, "scale") +
           "\n"
           "# window_width, window_height: the window's size, or auto for one that suits the desktop\n"
           "window_width = " +
           valueText(s, "window_width") + "\nwindow_height = " + valueText(s, "window_height") +
           "\n"
           "# window_x, window_y: the place of the window's frame on the desktop, or centre\n"
           "window_x = " +
           valueText(s, "window_x") + "\nwindow_y = " + valueText(s, "window_y") +
           "\n"
           "# world_url: the world hall of fame that brixfall /send TAPE sends to (http://... or "
           "https://...),\n"
           "# or nothing; the game itself never sends anything\n"
           "world_url = " +
           valueText(s, "world_url") + "\n" + controlsText(s);
}

// Copies the text line by line with changed values swapped in, then adds the changed keys that had
// no line. Changed means different from what this text parses to, not from the defaults: "scale =
// huge" reads as Sharp, so saving Sharp leaves that line as typed.
std::string rewrittenDesktopSettings(std::string_view text, const DesktopSettings& settings) {
    const std::string_view body = withoutMark(text);
    std::string out(text.substr(0, text.size() - body.size()));  // the mark stays
    if (trimmed(body, " \t\r\n").empty()) return out + desktopSettingsText(settings);
    const DesktopSettings before = parseDesktopSettings(body).settings;
    const std::vector<std::string_view>& keys = allKeys();
    std::vector<bool> present(keys.size());
    for (std::size_t start = 0; start < body.size();) {
        const std::size_t end = std::min(body.find('\n', start), body.size());
        const std::string_view line = body.substr(start, end - start);  // with a '\r' of its own
        const std::string_view ending = end < body.size() ? "\n" : "";
        start = end + 1;
        const auto key = keyOf(line);
        const auto known = key ? std::find(keys.begin(), keys.end(), *key) : keys.end();
        // Marked even when the value is unchanged; the second loop must add only keys that have no
        // live line.
        if (known != keys.end()) present[static_cast<std::size_t>(known - keys.begin())] = true;
        if (known == keys.end() || valueText(before, *known) == valueText(settings, *known)) {
            out.append(line).append(ending);
            continue;
        }
        // Repeated lines of a changed key all get the new value, since an old one left further
        // down could win at the next load. The old line's own spacing is lost, but its '\r' is put
        // back.
        out.append(*known).append(" = ").append(valueText(settings, *known));
        out.append(line.ends_with('\r') ? "\r" : "").append(ending);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (present[i] || valueText(before, keys[i]) == valueText(settings, keys[i])) continue;
        // Without this the new key would run on from an unfinished last line, as in "scale =
        // fillwindow_x = 5".
        if (!out.empty() && out.back() != '\n') out += '\n';
        out.append(keys[i]).append(" = ").append(valueText(settings, keys[i])).append("\n");
    }
    return out;
}

DesktopSettings savableDesktopSettings(DesktopSettings s) {
    // Zero and anything below become 0, which is auto. A width of 100 becomes 160 and one of 20000
    // becomes 16384; written as they were, they would lie outside the range the reader takes.
    const auto side = [](int value, int smallest) {
        return value > 0 ? std::clamp(value, smallest, largestWindowSide) : 0;
    };
    s.windowWidth = side(s.windowWidth, smallestWindowWidth);
    s.windowHeight = side(s.windowHeight, smallestWindowHeight);
    for (std::optional<int>* place : {&s.windowX, &s.windowY})
        if (*place) **place = std::clamp(**place, -furthestWindowPlace, furthestWindowPlace);
    return s;
}

std::string shownText(std::string_view text, std::size_t longest) {
    std::string shown;
    const std::size_t end = std::min(text.size(), longest);
    for (std::size_t i = 0; i < end;) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += text[i++];
            continue;
        }
        // The text passed on is not cut at the limit, so a character that starts just before it is
        // shown whole and not as broken bytes.
        if (const std::size_t length = utf8Length(text.substr(i)); length > 0) {
            shown.append(text.substr(i, length));
            i += length;
            continue;
        }
        constexpr std::string_view digits = "0123456789ABCDEF";
        // The two halves of the byte pick the digits: 0x1B gives 1 and 11, so it is shown as
        // "\x1B".
        shown.append("\\x").append(1, digits[byte >> 4]).append(1, digits[byte & 15]);
        ++i;
    }
    if (text.size() > longest) shown += "...";
    return shown;
}

std::optional<fs::path> desktopSettingsPath([[maybe_unused]] const Environment& variable) {
#ifdef _WIN32
    // Beside the game's own files: the game folder is the current one.
    std::error_code error;
    fs::path folder = fs::current_path(error);
    if (error) return std::nullopt;
    return folder / "desktop.ini";
#endif
    // Only an absolute folder counts, as the XDG rules say.
    const char* config = variable("XDG_CONFIG_HOME");
    // A relative or empty value is passed over, and HOME is tried next.
    if (config != nullptr && *config == '/') return fs::path(config) / "brixfall" / "desktop.ini";
    const char* home = variable("HOME");
    if (home != nullptr && *home == '/') return fs::path(home) / ".config" / "brixfall" / "desktop.ini";
    return std::nullopt;
}

DesktopSettings withEnvironment(DesktopSettings settings, const Environment& variable,
                                std::vector<std::string>& messages) {
    // An empty variable counts as unset and gives no message. The change is made to the copy that
    // is returned, so the caller still has the settings without it.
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

DesktopSettingsFile loadDesktopSettings(const fs::path& path) {
    const std::string name = shownText(path.string(), 4096);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) return {};  // a link to nothing too
    DesktopSettingsFile file;
    // Raised early so that the returns below that hand back this object protect what is on disk. A
    // missing file gives a fresh object with kept false instead, so a later save may create it.
    file.kept = true;
    const std::string keptAsItIs = "; the desktop settings are the defaults and the file is left as it is";
    if (status.type() != fs::file_type::regular) {
        // Never opened: a FIFO would hold the game up, a device is no settings file.
        printMessage(error ? "cannot read " + name + keptAsItIs
                           : name + " is not a regular file" + keptAsItIs);
        return file;
    }
    FileContents contents = readFile(path, largestFile + 1);
    if (contents.outcome == ReadOutcome::Missing) return {};
    if (contents.outcome == ReadOutcome::Unreadable) {
        printMessage("cannot read " + name + keptAsItIs);
        return file;
    }
    const bool tooLong = contents.bytes.size() > largestFile;
    if (tooLong) {
        // Up to the last whole line of the first 64 KiB.
        contents.bytes.resize(largestFile);
        // With no '\n' in the first 64 KiB rfind gives npos, and adding 1 wraps it to 0: nothing
        // is kept, rather than part of a line.
        contents.bytes.resize(contents.bytes.rfind('\n') + 1);
    }
    ParsedDesktopSettings parsed = parseDesktopSettings(contents.bytes);
    // An empty file or one of comments alone has no refused lines and passes, and one usable line
    // is enough for the rest to be treated as settings. With none, the file may be something else
    // altogether, so it must not be overwritten.
    if (parsed.taken == 0 && parsed.refused > 0) {
        printMessage(name + " holds no desktop settings (" + parsed.messages.front() + ")" + keptAsItIs);
        return file;
    }
    printLineMessages(name, parsed.messages);
    if (tooLong)
        printMessage(name + " is longer than 64 KiB: the rest was ignored, and the file is left as it is");
    file.settings = parsed.settings;
    file.text = std::move(contents.bytes);
    // After a cut, text holds only the start of the file, and a save made from it would lose the
    // rest.
    file.kept = tooLong;
    return file;
}

bool saveDesktopSettings(const fs::path& path, DesktopSettingsFile& file, const DesktopSettings& settings) {
    if (file.kept) return false;
    // Brought into range before writing, so the values recorded at the end may differ from those
    // passed in.
    const DesktopSettings saved = savableDesktopSettings(settings);
    const std::string text = rewrittenDesktopSettings(file.text, saved);
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const std::optional<fs::path> target = followLinks(path);
    // Only a regular file (or nothing) is replaced by one.
    const fs::file_type type = target ? fs::symlink_status(*target, error).type() : fs::file_type::none;
    // Not found is the case of a first save. The type was asked without following links, so a
    // target that is still a link is refused, as a folder or a device is.
    const bool replaceable = type == fs::file_type::regular || type == fs::file_type::not_found;
    if (!target || !replaceable || !replaceFileContents(*target, "desktop.ini.tmp", text)) {
        printMessage("cannot save the desktop settings in " + shownText(path.string(), 4096));
        return false;
    }
    // Recorded only once the write has succeeded; after a failure the next save starts from the
    // same earlier text and tries the change again.
    file.settings = saved;
    file.text = text;
    return true;
}

}  // namespace brixfall::console
