#include "app/startup.h"

#include <string>

#include "app/delivered_files.h"
#include "console/files.h"
#include "console/program.h"
#include "console/screen.h"
#include "console/text.h"
#include "screens/banner.h"
#include "screens/credits.h"
#include "store/data_file.h"
#include "store/hall_of_fame.h"
#include "store/merge.h"
#include "store/settings.h"

namespace brixfall {

namespace {

// A picture that failed its test but could not be deleted (a read-only
// folder) is still reported missing: nothing may read it.
bool dataFileRejected = false;

// On this platform the program file has no ending.
bool programFilePresent() { return console::fileExists(programFileName) || console::fileExists("BRIXFALL"); }

bool deliveredFilePresent(std::string_view name) {
    if (name == dataFileName && dataFileRejected) {
        return false;
    }
    return console::fileExists(name);
}

[[noreturn]] void endMissing(std::string_view name) {
    console::printLine("File " + std::string(name) + " is missing!");
    console::endProgram();
}

// Read once, so the table is decoded from the very bytes that were verified.
// Only a file read whole that failed verification is replaced; one that could
// not be read is kept and the game plays with an empty table in its stead.
HallOfFameFileRead checkHallOfFame() {
    HallOfFameFileRead own = readVerifiedHallOfFame(console::resolveName(hallOfFameFileName));
    // Replaced as every save replaces it: behind a link, the file it leads to,
    // so that copies sharing one file through links stay together.
    if (own.state == HallOfFameFileState::Damaged) {
        writeBlankHallOfFameFile();
    }
    hallOfFameFileUnreadable = own.state == HallOfFameFileState::Unreadable;
    return own;
}

}  // namespace

bool isMergeCommand(std::string_view commandLine) {
    return console::upperCase(commandLine.substr(0, 8)) == "/ADDHOF ";
}

void checkRequiredFiles() {
    if (!programFilePresent()) {
        endMissing(programFileName);
    }
    for (std::string_view name : deliveredFiles) {
        if (!deliveredFilePresent(name)) {
            endMissing(name);
        }
    }
    if (!console::fileExists(hallOfFameFileName)) {
        writeBlankHallOfFameFile();
    }
}

void printUsage() {
    using console::printLine;
    console::clearScreen();
    printLine();
    printLine("Brixfall v" + std::string(versionText) + std::string(creditNotice));
    printLine("-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
    printLine();
    printLine("To launch Brixfall you have just to type 'BRIXFALL'");
    printLine();
    printLine();
    printLine("If you want to add the 'Hall of Fame' records from another Brixfall's copy,");
    printLine("you have to use the following syntax:");
    printLine();
    printLine("BRIXFALL /addhof <your_another_HOF_file>");
    printLine();
    printLine("For example, if you have another Brixfall's copy on a floppy disk (copied");
    printLine("from another computer) and you want to add its 'Hall of Fame' records to");
    printLine("the Brixfall copy you're using, then you will have just to type:");
    printLine();
    printLine("BRIXFALL /addhof A:\\BRIXFALL.HOF");
    printLine();
    printLine("For more informations on the game, take a look in the BRIXFALL.TXT file!");
    printLine(std::string(77, '-'));
    printLine();
}

NextScreen startUp() {
    settingsChanged = false;
    hallOfFameChanged = false;
    hallOfFameFileUnreadable = false;
    forgetBanner();  // a run before this one in the same process may have left it set
    dataFileRejected = false;
    console::printLine();
    console::printLine("Loading...");
    console::printLine();

    checkRequiredFiles();
    dataFileRejected = !verifyDataFile();
    const HallOfFameFileRead own = checkHallOfFame();
    checkRequiredFiles();
    loadSettings();
    // A replaced file is the blank one, whose table is the empty one.
    hallOfFame = own.state == HallOfFameFileState::Sound ? own.table : HallOfFame{};

    const std::string commandLine = console::readCommandLine();
    if (isMergeCommand(commandLine)) {
        mergeHallOfFame(commandLine);
    }
    if (!commandLine.empty()) {
        printUsage();
        console::endProgram();
    }
    console::setMode(console::Mode::MonoGraphics);
    return MainMenu{};
}

}  // namespace brixfall
