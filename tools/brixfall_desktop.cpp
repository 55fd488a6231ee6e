// brixfall: the whole program on the desktop backend (SDL2).
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/delivered_files.h"
#include "app/program.h"
#include "console/game_folder.h"
#include "console/program.h"
#include "console/sdl/desktop.h"
#include "store/settings.h"
#ifdef BRIXFALL_SEND
#include "console/sdl/desktop_settings.h"
#include "send_tape.h"
#endif

namespace {

// The player's settings are kept; the other delivered files follow the program.
void enterGameFolder() {
    std::vector<std::string_view> updated;
    for (std::string_view name : brixfall::deliveredFiles)
        if (name != brixfall::settingsFileName) updated.push_back(name);
    const std::array kept{brixfall::settingsFileName};
    brixfall::console::enterGameFolder(kept, updated);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = brixfall::console::commandLineArguments(argc, argv);
#ifdef BRIXFALL_SEND
    // "/send TAPE [URL]" sends a kept game and opens no window.
    if (const auto send = brixfall::sendArgument(arguments)) {
        const auto file =
            brixfall::console::desktopSettingsPath([](const char* name) { return std::getenv(name); });
        const std::string worldUrl =
            file ? brixfall::console::loadDesktopSettings(*file).settings.worldUrl : std::string();
        return brixfall::sendTape(*send, worldUrl);
    }
#endif
    enterGameFolder();
    brixfall::console::useDesktopBackend();
    return brixfall::runProgram(arguments);
}
