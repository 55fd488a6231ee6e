// The program's start: its files, its settings and hall of fame, its command line.
#pragma once

#include <string_view>

#include "screens/next_screen.h"

namespace brixfall {

// Tested first, before the delivered files; on this platform it has no ending.
inline constexpr std::string_view programFileName = "BRIXFALL.EXE";

// Checks and loads the program's files and reads the command line. Returns
// the main menu; every other path ends the program.
NextScreen startUp();

// Ends the program at the first required file that is missing (the program
// file, then the delivered files); writes a blank hall of fame when there is
// none.
void checkRequiredFiles();

void printUsage();

// "/addhof " in any case, with its blank.
bool isMergeCommand(std::string_view commandLine);

}  // namespace brixfall
