// The file system calls on Windows, through the wide (UTF-16) API.
//
// A file another program holds open (a virus scan, a backup, an editor) makes
// an opening, a rename or a deletion fail with a sharing violation for a
// moment: such calls are tried again for a while before they fail, and then
// the save reports it as any failed save does. The game's own readers share
// everything, deletion included, so that they never stand in a save's way.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "file_system.h"
#include "files.h"

namespace brixfall::console {

namespace fs = std::filesystem;

namespace {

int flushHandle(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) ? 0 : -1;
}

}  // namespace

int (*syncToDisk)(int fd) = flushHandle;

namespace detail {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How long a file held by another program is waited for, in all.
constexpr auto sharingPatience = std::chrono::milliseconds(1500);

bool heldElsewhere(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Calls `attempt` until it succeeds, fails for another reason than `retried`
// says, or the patience runs out; the system's error stays for the caller.
template <typename Attempt, typename Retried>
bool withPatience(Attempt attempt, Retried retried) {
    const auto giveUp = std::chrono::steady_clock::now() + sharingPatience;
    auto pause = std::chrono::milliseconds(5);
    while (true) {
        if (attempt()) return true;
        const DWORD error = GetLastError();
        if (!retried(error) || std::chrono::steady_clock::now() >= giveUp) {
            SetLastError(error);
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

void setErrno(DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    default: errno = EIO; break;
    }
}

HANDLE openHandle(const fs::path& path, DWORD access, DWORD share, DWORD disposition) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    withPatience(
        [&] {
            handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
            return handle != INVALID_HANDLE_VALUE;
        },
        heldElsewhere);
    if (handle == INVALID_HANDLE_VALUE) setErrno(GetLastError());
    return handle;
}

// The C library's stream on the handle, which it then owns.
std::FILE* streamOf(HANDLE handle, bool writing) {
    const int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), (writing ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, writing ? "wb" : "rb");
    if (!file) _close(fd);
    return file;
}

}  // namespace

// Windows' own conversions, which never throw: bytes that are not UTF-8 and
// a name's lone UTF-16 halves (NTFS allows them) become U+FFFD.
fs::path pathOf(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), INT32_MAX));
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    return fs::path(std::move(wide));
}

std::string textOf(const fs::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(wide.size(), INT32_MAX));
    std::string text(static_cast<std::size_t>(
                         WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), static_cast<int>(text.size()), nullptr,
                        nullptr);
    return text;
}

std::FILE* openRegularFile(const fs::path& path) {
    const HANDLE handle = openHandle(path, GENERIC_READ, shareAll, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        errno = EINVAL;
        return nullptr;
    }
    return streamOf(handle, false);
}

std::FILE* openForWriting(const fs::path& path) {
    const HANDLE handle = openHandle(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS);
    return handle == INVALID_HANDLE_VALUE ? nullptr : streamOf(handle, true);
}

std::uint64_t openFileLength(std::FILE* file) {
    LARGE_INTEGER size{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size) || size.QuadPart < 0) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool seekFile(std::FILE* file, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return _fseeki64(file, static_cast<long long>(position), SEEK_SET) == 0;
}

// Windows keeps no permission bits: a new file takes the folder's access
// rules, as the file it replaces had them.
std::FILE* createNewFile(const fs::path& path, const fs::path&) {
    const HANDLE handle = openHandle(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    std::FILE* file = streamOf(handle, true);
    if (!file) DeleteFileW(path.c_str());
    return file;
}

bool removeName(const fs::path& path) {
    const bool removed = withPatience([&] { return DeleteFileW(path.c_str()) != 0; }, heldElsewhere);
    if (!removed) setErrno(GetLastError());
    return removed;
}

// Replacing a file that another program has open without sharing its
// deletion is refused as "access denied" too, so that is waited out as well.
bool renameOver(const fs::path& from, const fs::path& to) {
    const bool renamed = withPatience(
        [&] {
            return MoveFileExW(from.c_str(), to.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        },
        [](DWORD error) { return heldElsewhere(error) || error == ERROR_ACCESS_DENIED; });
    if (!renamed) setErrno(GetLastError());
    return renamed;
}

long long processId() { return static_cast<long long>(GetCurrentProcessId()); }

bool processGone(long long id) {
    if (id <= 0 || id > 0xFFFFFFFFLL) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // denied: someone's
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

}  // namespace detail

namespace {

// A folder cannot be locked on Windows: the copies take turns on a byte of a
// lock file of their own in it, hidden, made by the first save and left there.
constexpr const wchar_t* lockFileName = L"BRIXFALL.LCK";

HANDLE openLockFile(const fs::path& folder) {
    const fs::path path = folder / lockFileName;
    for (const DWORD access : {GENERIC_READ | GENERIC_WRITE, static_cast<DWORD>(GENERIC_READ)}) {
        const HANDLE handle =
            CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        access == GENERIC_READ ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

FolderLock::FolderLock(const fs::path& file, std::chrono::milliseconds patience) {
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const HANDLE handle = openLockFile(folder);
    if (handle == INVALID_HANDLE_VALUE) return;  // Unsupported: a read-only folder, say
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    constexpr auto pause = std::chrono::milliseconds(5);
    while (true) {
        OVERLAPPED first{};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first)) {
            state_ = LockState::Held;
            return;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) return;
        if (std::chrono::steady_clock::now() >= giveUp) {
            state_ = LockState::Busy;
            return;
        }
        std::this_thread::sleep_for(pause);
    }
}

FolderLock::~FolderLock() {
    // Closing the handle releases the lock, as does the holder's end.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace brixfall::console
