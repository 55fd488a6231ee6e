// brixfall: the whole program on the desktop backend (SDL2).
#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/sdl/desktop.h"
#include "console/sdl/desktop_settings.h"
#include "send_tape.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // "/send TAPE [URL]" sends a kept game and opens no window.
    if (const auto send = brixfall::sendArgument(arguments)) {
        const auto file =
            brixfall::console::desktopSettingsPath([](const char* name) { return std::getenv(name); });
        const std::string worldUrl =
            file ? brixfall::console::loadDesktopSettings(*file).settings.worldUrl : std::string();
        return brixfall::sendTape(*send, worldUrl);
    }
    brixfall::console::useDesktopBackend();
    return brixfall::runProgram(arguments);
}
