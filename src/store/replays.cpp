/*
 * Keeps a game's tape as a file of its own in the replays folder, under a name built from
 * recording time and score.
 */
#include "store/replays.h"

#include <filesystem>
#include <system_error>

#include "console/files.h"

namespace brixfall {

std::string keptTapeName(const console::Tape& tape) {
    return std::to_string(tape.header.recordedAt) + "-" + std::to_string(tape.outcome.score) +
           std::string(console::tapeExtension);
}

bool keepTape(const console::Tape& tape) {
    const std::filesystem::path folder = console::resolveName(replaysFolderName);
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    // An existing directory is no error for create_directory, and the second test refuses a name
    // that is no directory.
    if (error || !std::filesystem::is_directory(folder, error)) return false;
    const std::string name = keptTapeName(tape);
    return console::replaceFileContents(folder / name, name + ".tmp", console::encodeTape(tape));
}

}  // namespace brixfall
