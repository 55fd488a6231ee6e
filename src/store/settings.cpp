/*
 * Carries the options between the one-line file and memory, with settingFields giving the order
 * both ways. A load fills gameSettings and also the snapshot settingsAsRead. A save reads the file
 * once more and compares memory with the snapshot to tell this run's changes from another copy's,
 * so the snapshot has to move with each load and each successful save.
 */
#include "store/settings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "console/files.h"
#include "store/safe_file.h"

namespace brixfall {

GameSettings gameSettings = deliveredSettings;
int currentSpeed = deliveredSettings.speed;
bool settingsChanged = false;
bool settingsFileUnreadable = false;
GameSettings settingsAsRead = deliveredSettings;

namespace {

// Rounded to the nearest whole number as the label tables are indexed, then
// kept inside the table.
int settingValue(const console::NumberRead& read, const SettingField& field) {
    // NaN has to go here, since clamp would let it through to lround.
    if (read.atEnd || !read.value || std::isnan(*read.value)) {
        return deliveredSettings.*field.value;
    }
    // Clamping comes before rounding, so a huge number never reaches the conversion to int. For
    // speed, 12.7 gives 10, 0.2 gives 1 and 4.5 gives 5.
    const double inRange =
        std::clamp(*read.value, static_cast<double>(field.lowest), static_cast<double>(field.highest));
    return static_cast<int>(std::lround(inRange));
}

}  // namespace

std::string settingsLine(const GameSettings& settings) {
    std::array<long long, settingFields.size()> numbers{};
    std::transform(settingFields.begin(), settingFields.end(), numbers.begin(),
                   [&](const SettingField& field) { return settings.*field.value; });
    return console::numbersLine(numbers);
}

namespace {

struct SettingsRead {
    GameSettings settings = deliveredSettings;
    bool unreadable = false;  // the file is there, but an opening or a read failed
};

SettingsRead readSettingsAt(const std::filesystem::path& path) {
    SettingsRead result;
    std::optional<console::InputFile> file = console::openReadPath(path);
    if (!file) {
        std::error_code error;
        // A missing file is not unreadable, so a later save may create it. When the status query
        // itself fails, the file counts as unreadable.
        result.unreadable =
            std::filesystem::status(path, error).type() != std::filesystem::file_type::not_found;
        return result;
    }
    GameSettings& settings = result.settings;
    bool atEnd = false;
    for (const SettingField& field : settingFields) {
        console::NumberRead read;
        read.atEnd = atEnd;
        if (!atEnd) {
            read = console::readNumber(*file);
            atEnd = read.atEnd;
        }
        settings.*field.value = settingValue(read, field);
    }
    // Values taken before the failure are dropped too, so the result is never half file, half
    // delivered.
    if (console::readFailed(*file)) {
        return {deliveredSettings, true};
    }
    return result;
}

SettingsRead readSettings(std::string_view name) { return readSettingsAt(console::resolveName(name)); }

// Ours where this run changed a value, else the file's.
GameSettings lastChanges(const GameSettings& ours, const GameSettings& file) {
    GameSettings result = file;
    for (const SettingField& field : settingFields) {
        // Say speed was read as 5 and the file now holds 7: if this run set 9, 9 is written; if it
        // left 5, the 7 stays.
        if (ours.*field.value != settingsAsRead.*field.value) {
            result.*field.value = ours.*field.value;
        }
    }
    return result;
}

}  // namespace

GameSettings readSettingsFile(std::string_view name) { return readSettings(name).settings; }

void loadSettings() {
    const SettingsRead read = readSettings(settingsFileName);
    gameSettings = read.settings;
    settingsAsRead = read.settings;
    settingsFileUnreadable = read.unreadable;
}

bool saveSettings() {
    const std::optional<std::filesystem::path> file = console::saveTarget(settingsFileName);
    if (settingsFileUnreadable || !file) {
        return false;
    }
    // Held until the function returns, so it spans both the second read and the replacement.
    const console::FolderLock lock(*file, lockPatience);
    std::error_code error;
    const bool there = std::filesystem::exists(*file, error);
    const SettingsRead now = readSettingsAt(*file);
    if (now.unreadable) {
        return false;
    }
    // With the file gone, the second read yields only delivered values, which would displace the
    // ones this run loaded; ours are written whole instead.
    const GameSettings merged = there ? lastChanges(gameSettings, now.settings) : gameSettings;
    if (!console::replaceFileContents(*file, settingsTemporaryName, settingsLine(merged), saveStepHook)) {
        return false;
    }
    // Moved only after a successful write: after a failed one the differences remain for the next
    // save to find.
    gameSettings = merged;
    settingsAsRead = merged;
    return true;
}

}  // namespace brixfall
