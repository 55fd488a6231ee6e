// Files: bare names in the current directory, matched without regard to case.
// Every operation reports failure instead of throwing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brixfall::console {

// The file of that name in any case, else the name as given (for creating).
std::filesystem::path resolveName(std::string_view name);

// A path whose components arrive upper-cased ("A:\X\BRIXFALL.HOF" or
// "../copy/brixfall.hof"): each component is matched without regard to case,
// "/" and "\" both separate. nullopt when some component is not found.
std::optional<std::filesystem::path> resolvePath(std::string_view path);

bool fileExists(std::string_view name);  // a regular file of that name

struct FileCloser {
    void operator()(std::FILE* file) const;
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

struct InputFile {
    FileHandle handle;
};
std::optional<InputFile> openRead(std::string_view name);
std::optional<InputFile> openReadPath(const std::filesystem::path& path);
std::vector<std::uint8_t> readBytes(InputFile& file, std::size_t count);  // fewer at the end
std::uint64_t fileLength(InputFile& file);
bool seekTo(InputFile& file, std::uint64_t position);

// Numbers one after another: blanks skipped, a number ends at a blank, a
// comma or a line end.
struct NumberRead {
    bool atEnd = false;           // nothing left in the file
    std::optional<double> value;  // nullopt: the item there is not a number
};
std::optional<InputFile> openTextRead(std::string_view name);
NumberRead readNumber(InputFile& file);

struct OutputFile {
    FileHandle handle;
    std::filesystem::path path;
};
std::optional<OutputFile> createWrite(std::string_view name);
bool writeText(OutputFile& file, std::string_view bytes);
bool writeNumbersLine(OutputFile& file, std::span<const long long> numbers);
std::string numbersLine(std::span<const long long> numbers);  // the same line as text
bool syncFile(OutputFile& file);                              // flushed and on the disk
bool closeFile(OutputFile& file);                             // false when a buffered write failed

bool deleteFile(std::string_view name);
// Gives the file the new name in one step, replacing a file of that name,
// and makes the change durable.
bool renameFile(std::string_view oldName, std::string_view newName);
void closeAllFiles();
void flushDisks();

// Every flush of a file or folder to the disk goes through here: fsync(2),
// unless a test puts something in its place to see or fail the call.
extern int (*syncToDisk)(int fd);

}  // namespace brixfall::console
