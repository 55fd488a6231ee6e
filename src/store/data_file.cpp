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

bool dataFilePasses() {
    std::optional<console::InputFile> file = console::openRead(dataFileName);
    if (!file || console::fileLength(*file) != dataFileLength) {
        return false;  // the content of a file of the wrong length is not read
    }
    int sum = 0;
    for (std::uint64_t done = 0; done < dataFileLength; done += dataFileBlockSize) {
        const std::vector<std::uint8_t> block = console::readBytes(*file, dataFileBlockSize);
        if (block.size() != dataFileBlockSize) {
            return false;  // shrank while being read
        }
        sum = foldedSum(sum, block);
    }
    return reduce(sum) == dataFileSum;
}

bool verifyDataFile() {
    if (!console::fileExists(dataFileName) || dataFilePasses()) {
        return true;
    }
    // A file the program may not read is no proof of damage: it is reported
    // as missing but kept.
    if (!console::openRead(dataFileName)) {
        return false;
    }
    return console::deleteFile(dataFileName);
}

}  // namespace brixfall
