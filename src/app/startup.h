// The program's start: its files, its settings and hall of fame, its command line.
#pragma once

#include <array>
#include <string_view>

#include "app/next_screen.h"

namespace brixfall {

// The files that must stand beside the program, in the order they are
// tested, each with the message of its absence.
struct RequiredFile {
    std::string_view name;
    std::string_view missing;
};
inline constexpr std::array<RequiredFile, 5> requiredFiles{{
    {"BRIXFALL.EXE", "File BRIXFALL.EXE is missing!"},
    {"BRIXFALL.DAT", "File BRIXFALL.DAT is missing!"},
    {"BRIXFALL.CFG", "File BRIXFALL.CFG is missing!"},
    {"BRIXFALL.TXT", "File BRIXFALL.TXT is missing!"},
    {"BRIXFALL.ICO", "File BRIXFALL.ICO is missing!"},
}};

// Checks and loads the program's files and reads the command line. Returns
// the main menu; every other path ends the program.
NextScreen startUp();

// Ends the program at the first required file that is missing; writes a
// blank hall of fame when there is none.
void checkRequiredFiles();

void printUsage();

// "/addhof " in any case, with its blank.
bool isMergeCommand(std::string_view commandLine);

}  // namespace brixfall
