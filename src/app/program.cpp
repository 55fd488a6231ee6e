#include "app/program.h"

namespace brixfall {

int runProgram(std::vector<std::string> arguments) {
    (void)arguments;
    return 0;
}

}  // namespace brixfall
