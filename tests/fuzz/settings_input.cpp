// BRIXFALL.CFG as any file may hold it, read by loadSettings as start-up
// reads it.
#include "console/files.h"
#include "fuzz_support.h"
#include "store/settings.h"

namespace brixfall::fuzz {

int settingsInput(Input data) {
    static const ScratchFolder folder("settings");
    const InsideFolder inside(folder.path());
    writeBytes(folder.path() / settingsFileName, data);

    gameSettings = GameSettings{-7, -7, -7, -7, -7, -7, -7};  // nothing of this may survive
    loadSettings();
    for (const SettingField& field : settingFields) {
        const int value = gameSettings.*field.value;
        check(value >= field.lowest && value <= field.highest, "every setting read lies in its label table");
    }
    const GameSettings loaded = gameSettings;
    check(readSettingsFile(settingsFileName) == loaded,
          "reading the same file twice gives the same settings");

    // What was read survives a save and the next start.
    const std::string line = settingsLine(loaded);
    check(line.size() >= 2 && line.ends_with("\r\n"), "the settings line ends in CR LF");
    writeBytes(folder.path() / settingsFileName, line);
    check(readSettingsFile(settingsFileName) == loaded, "saved settings read back the same");
    return 0;
}

}  // namespace brixfall::fuzz
