// brixfall: the whole program on the desktop backend (SDL2).
#include <string>
#include <vector>

#include "app/program.h"
#include "console/sdl/desktop.h"

int main(int argc, char** argv) {
    brixfall::console::useDesktopBackend();
    return brixfall::runProgram(std::vector<std::string>(argv + 1, argv + argc));
}
