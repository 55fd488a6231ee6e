// What the fuzz targets share: the entry functions, the invariant check and a
// scratch folder per target. The same entry functions run under libFuzzer and,
// on the kept inputs, as ordinary tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace brixfall::fuzz {

using Input = std::span<const std::uint8_t>;

// One entry per reader of outside input; each returns 0 (libFuzzer's "keep going").
int hallOfFameInput(Input data);     // BRIXFALL.HOF: verification and reading
int settingsInput(Input data);       // BRIXFALL.CFG: loadSettings
int pictureInput(Input data);        // BRIXFALL.DAT: decodePicture
int mergeNameInput(Input data);      // the command line of "/addhof NAME", NUL between arguments
int scriptInput(Input data);         // a script of the headless runner
int iconInput(Input data);           // BRIXFALL.ICO: the desktop's window icon
int tapeInput(Input data);           // a tape (.bxr): decodeTape and checkTape
int controlsInput(Input data);       // the player's controls: desktop.ini's lines, an imported file
int serverRequestInput(Input data);  // a request to brixfall-server, mostly a tape (built with the server)
int serverHttpInput(Input data);     // raw HTTP bytes in front of brixfall-server's parser (the same)

// A broken invariant. The fuzzer build aborts so that libFuzzer keeps the
// input; the test build throws so that the test can name the input.
[[noreturn]] void invariantBroken(std::string_view what);

inline void check(bool holds, std::string_view what) {
    if (!holds) {
        invariantBroken(what);
    }
}

// A fresh folder under the temporary directory, made on first use and
// removed with its contents when the program ends.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view target);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Works inside a folder for as long as it lives, then goes back: the
// program's files are bare names, but libFuzzer's are relative to where it started.
class InsideFolder {
public:
    explicit InsideFolder(const std::filesystem::path& folder);
    ~InsideFolder();
    InsideFolder(const InsideFolder&) = delete;
    InsideFolder& operator=(const InsideFolder&) = delete;

private:
    std::filesystem::path previous_;
};

void writeBytes(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
void writeBytes(const std::filesystem::path& file, std::string_view bytes);
std::string readBytes(const std::filesystem::path& file);

}  // namespace brixfall::fuzz
