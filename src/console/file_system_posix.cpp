// The file system calls on POSIX systems (Linux, the browser's Emscripten).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "file_system.h"
#include "files.h"

namespace brixfall::console {

namespace fs = std::filesystem;

// A variable, so another function can stand in for fsync. It serves the folder sync below as well.
int (*syncToDisk)(int fd) = ::fsync;

namespace detail {

namespace {

void syncFolderOf(const fs::path& path) {
    fs::path directory = path.parent_path();
    // A rename changes the folder, so the folder needs a sync of its own to outlast a power cut. A
    // bare file name has an empty parent, which means the current folder.
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    syncToDisk(fd);  // best effort: some file systems cannot sync a directory
    ::close(fd);
}

}  // namespace

fs::path pathOf(std::string_view utf8) { return fs::path(std::string(utf8)); }
std::string textOf(const fs::path& path) { return path.string(); }

std::FILE* openRegularFile(const fs::path& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here. The type is then
    // checked on the open descriptor, so it is the opened file that is judged, not whatever the
    // path names later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    std::FILE* file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fdopen(fd, "rb") : nullptr;
    if (!file) ::close(fd);
    return file;
}

std::FILE* openForWriting(const fs::path& path) { return std::fopen(path.c_str(), "wb"); }

// An empty file gives 0 too, so 0 alone does not tell a failure.
std::uint64_t openFileLength(std::FILE* file) {
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0 || info.st_size < 0) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool seekFile(std::FILE* file, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return ::fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

std::FILE* createNewFile(const fs::path& path, const fs::path& modeOf) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat existing {};
    // If `modeOf` does not exist, the umask's default stays. Otherwise fchmod sets the bits past
    // the umask: a 0600 file is replaced by a 0600 one.
    const bool modeKept =
        ::stat(modeOf.c_str(), &existing) != 0 || ::fchmod(fd, existing.st_mode & 0777) == 0;
    std::FILE* file = modeKept ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        ::close(fd);
        ::unlink(path.c_str());
    }
    return file;
}

bool removeName(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

// Just the folder is synced here; the contents of `from` must have been synced before the call.
bool renameOver(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    syncFolderOf(to);
    return true;
}

long long processId() { return ::getpid(); }

bool processGone(long long id) {
    // Signal 0 sends nothing and merely tests. A process owned by someone else fails with EPERM
    // and counts as running. Ids of 0 or less would address process groups, so they are ruled out
    // first.
    return id > 0 && id <= INT32_MAX && ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

}  // namespace detail

FolderLock::FolderLock(const fs::path& file, std::chrono::milliseconds patience) {
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // Unsupported: the save goes on and meets the folder's own error
    // Stored before the first attempt, so the destructor closes the folder however the wait ends.
    handle_ = fd;
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    constexpr auto pause = std::chrono::milliseconds(5);
    while (true) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            state_ = LockState::Held;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;  // this file system does not lock
        // The time is checked after an attempt, so even a patience of zero tries once.
        if (std::chrono::steady_clock::now() >= giveUp) {
            state_ = LockState::Busy;
            return;
        }
        std::this_thread::sleep_for(pause);
    }
}

FolderLock::~FolderLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));  // closing releases the lock
}

}  // namespace brixfall::console
