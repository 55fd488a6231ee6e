// Files: bare names in the current directory, matched without regard to case.
// Every operation reports failure instead of throwing.
#pragma once

#include <chrono>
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

// A path from UTF-8 text (a name the player gave), and a path as UTF-8
// text: the library's own conversions of narrow text are not UTF-8
// everywhere (Windows takes its ANSI code page).
std::filesystem::path pathFromText(std::string_view text);
std::string textOfPath(const std::filesystem::path& path);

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
    std::filesystem::path path;
    bool failed = false;  // a read met an error: what was read is not the whole file
};

// What reading a file gave. A file that is there but cannot be read is not
// a missing one: it must be kept as it is.
enum class ReadOutcome { Read, Missing, Unreadable };
struct FileContents {
    ReadOutcome outcome = ReadOutcome::Missing;
    std::string bytes;  // Read: the first `limit` bytes, or the whole file when shorter
};
FileContents readFile(const std::filesystem::path& path, std::size_t limit);

std::optional<InputFile> openRead(std::string_view name);
std::optional<InputFile> openReadPath(const std::filesystem::path& path);
std::vector<std::uint8_t> readBytes(InputFile& file, std::size_t count);  // fewer at the end or on an error
bool readFailed(const InputFile& file);  // some read from the file met an error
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

// Where a save of `name` writes: the file, or the one its symbolic links lead
// to, so that the links stay. nullopt for links that go round in a loop.
std::optional<std::filesystem::path> saveTarget(std::string_view name);
std::optional<std::filesystem::path> followLinks(const std::filesystem::path& path);

// The steps of replacing a file, for a hook that watches (or stops) a save.
enum class SaveStep { Created, Written, Synced, Closed, Renamed };

// Writes `bytes` to a new file beside `file`, flushes it to the disk and
// renames it over `file` in one step, keeping its permission bits; then the
// folder is flushed. The new file's name is `temporary` with a suffix of
// this process and a count (".<pid>.<n>"), created exclusively, so two
// writers never share one; an entry left under the bare `temporary` name,
// or under a suffixed one older than an hour, is removed first (never
// followed). False when any step failed; `file` is then as it was and the
// new file is gone. `reached` hears of each step.
bool replaceFileContents(const std::filesystem::path& file, std::string_view temporary,
                         std::string_view bytes, void (*reached)(SaveStep) = nullptr);
// A new file at `path` for writing, made only where nothing is, once a stale
// entry of that name (a file, a link, a FIFO; never a folder) is removed; it
// never follows a link. It gets the permission bits of `modeOf` if that exists.
std::optional<OutputFile> createFresh(const std::filesystem::path& path, const std::filesystem::path& modeOf);
// Renames in one step, replacing `to`, and makes the change durable.
bool renamePath(const std::filesystem::path& from, const std::filesystem::path& to);
bool removeEntry(const std::filesystem::path& path);  // a file or a link, never a folder

// The name prefix a save's new file has, before its unique suffix.
bool isTemporaryOf(std::string_view entryName, std::string_view temporary);

// An exclusive lock on the folder that holds `file` (flock on the folder
// itself, so that nothing is created there and a read-only folder locks
// too), taken in turns by every copy that saves there. The kernel releases
// it when its holder dies. It waits at most `patience`; a system that
// cannot lock (some network shares) gives Unsupported at once. In the
// browser the page answers flock with a lock shared by its tabs, and
// brings in what the other tabs stored before it says Held. Windows cannot
// lock a folder: there it is LockFileEx on a hidden lock file in it,
// BRIXFALL.LCK, and a folder where that cannot be made gives Unsupported.
// Released when the object goes.
enum class LockState { Held, Unsupported, Busy };
class FolderLock {
public:
    FolderLock(const std::filesystem::path& file, std::chrono::milliseconds patience);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    LockState state() const { return state_; }

private:
    std::intptr_t handle_ = -1;  // the system's own: a descriptor, a HANDLE
    LockState state_ = LockState::Unsupported;
};

bool deleteFile(std::string_view name);
// Gives the file the new name in one step, replacing a file of that name,
// and makes the change durable.
bool renameFile(std::string_view oldName, std::string_view newName);
void closeAllFiles();

// Every flush of a file or folder to the disk goes through here: fsync(2),
// unless a test puts something in its place to see or fail the call.
extern int (*syncToDisk)(int fd);

// For tests: asked before each opening of a file for reading and before each
// read from it; an errno it returns fails that call as the system would. So a
// test meets an unreadable file even as the superuser, whom modes do not stop.
enum class ReadCall { Open, Read };
extern int (*readFault)(const std::filesystem::path& path, ReadCall call);

}  // namespace brixfall::console
