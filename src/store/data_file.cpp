#include "store/data_file.h"

#include <optional>

#include "console/files.h"
#include "store/hall_of_fame.h"

namespace brixfall {

namespace {

int foldedSum(int sum, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        sum = addToChecksum(sum, byte);
    }
    return sum;
}

// Unlike the hall-of-fame checksum, at least one subtraction is made.
int reduce(int sum) {
    sum -= checksumFold;
    while (sum >= checksumFold) {
        sum -= checksumFold;
    }
    return sum;
}

}  // namespace

int reducedByteSum(std::span<const std::uint8_t> bytes) { return reduce(foldedSum(0, bytes)); }

namespace {

enum class Check { Passed, Failed, Unreadable };

Check checkDataFile() {
    std::optional<console::InputFile> file = console::openRead(dataFileName);
    if (!file) {
        return Check::Unreadable;
    }
    if (console::fileLength(*file) != dataFileLength) {
        return Check::Failed;  // the content of a file of the wrong length is not read
    }
    int sum = 0;
    for (std::uint64_t done = 0; done < dataFileLength; done += dataFileBlockSize) {
        const std::vector<std::uint8_t> block = console::readBytes(*file, dataFileBlockSize);
        if (console::readFailed(*file) || block.size() != dataFileBlockSize) {
            return Check::Unreadable;  // an error, or shrunk while being read: not read whole
        }
        sum = foldedSum(sum, block);
    }
    return reduce(sum) == dataFileSum ? Check::Passed : Check::Failed;
}

}  // namespace

bool dataFilePasses() { return checkDataFile() == Check::Passed; }

bool verifyDataFile() {
    if (!console::fileExists(dataFileName)) {
        return true;
    }
    switch (checkDataFile()) {
    case Check::Passed: return true;
    // A file the program could not read whole is no proof of damage: it
    // is reported as missing but kept.
    case Check::Unreadable: return false;
    case Check::Failed: break;
    }
    return console::deleteFile(dataFileName);
}

}  // namespace brixfall
