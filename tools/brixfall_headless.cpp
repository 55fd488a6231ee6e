// brixfall-headless: the whole program on a simulated clock with a scripted player.
#include <string>
#include <vector>

#include "app/program.h"
#include "console/headless/runner.h"
#include "console/program.h"
#include "replay/check.h"

int main(int argc, char** argv) {
    return brixfall::console::runHeadless(brixfall::console::commandLineArguments(argc, argv),
                                          brixfall::runProgram, brixfall::replay::verifyTapeFile);
}
