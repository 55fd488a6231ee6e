#include "store/settings.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "console/files.h"
#include "store/safe_file.h"

namespace brixfall {

GameSettings gameSettings = deliveredSettings;
int currentSpeed = deliveredSettings.speed;
bool settingsChanged = false;

namespace {

// Rounded to the nearest whole number as the label tables are indexed, then
// kept inside the table.
int settingValue(const console::NumberRead& read, const SettingField& field) {
    if (read.atEnd || !read.value || std::isnan(*read.value)) {
        return deliveredSettings.*field.value;
    }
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

GameSettings readSettingsFile(std::string_view name) {
    GameSettings settings = deliveredSettings;
    std::optional<console::InputFile> file = console::openTextRead(name);
    if (!file) {
        return settings;
    }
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
    return settings;
}

void loadSettings() { gameSettings = readSettingsFile(settingsFileName); }

bool saveSettings() {
    return replaceFile(settingsFileName, settingsTemporaryName, settingsLine(gameSettings));
}

}  // namespace brixfall
