// brixfall-headless: the whole program on a simulated clock with a scripted player.
#include <string>
#include <vector>

#include "app/program.h"
#include "console/headless/runner.h"
#include "replay/check.h"

int main(int argc, char** argv) {
    return brixfall::console::runHeadless(std::vector<std::string>(argv + 1, argv + argc),
                                          brixfall::runProgram, brixfall::replay::verifyTapeFile);
}
