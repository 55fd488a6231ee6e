// The game folder on each system.
#include "game_folder.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "file_system.h"
#include "files.h"
#endif

namespace brixfall::console {

#ifndef _WIN32

// Chooses the current directory for the process and, where needed, stocks it with files. Outside
// Windows nothing is done. On Windows the program's own folder is tested by creating a file there;
// if that fails, a per-user folder is made, filled from the program's folder and entered instead.
// When no per-user folder can be had, the program's folder is entered after all, so start-up goes
// on either way.
void enterGameFolder(std::span<const std::string_view>, std::span<const std::string_view>) {}

#else

namespace {

namespace fs = std::filesystem;

fs::path programFile() {
    std::wstring name(MAX_PATH, L'\0');
    while (true) {
        // A buffer that is too small makes the call return the buffer's size, so only a smaller
        // length means a whole path. Otherwise the loop doubles the buffer: 260, 520, 1040.
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return fs::path(name);
        }
        name.resize(name.size() * 2);
    }
}

// Whether a file can be made in the folder: one that goes when it is closed.
bool writable(const fs::path& folder) {
    const fs::path probe = folder / ("BRIXFALL.TMP." + std::to_string(GetCurrentProcessId()) + ".0");
    // CREATE_NEW fails if the name exists, so the test cannot open or delete a file that was there
    // already.
    const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

// Compares size and modification time, not contents. The error checks matter: file_size returns
// the same value for every failure, so two missing files would otherwise have equal sizes.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error, other;
    return fs::file_size(a, error) == fs::file_size(b, other) && !error && !other &&
           fs::last_write_time(a, error) == fs::last_write_time(b, other) && !error && !other;
}

// A copy under a name of this start's own, renamed into place: two first
// starts at once never meet. CopyFile keeps the time, which sameFile reads.
void putInPlace(const fs::path& from, const fs::path& to) {
    // The scratch file lies beside the target so that the rename stays within one folder.
    const fs::path scratch =
        to.parent_path() / ("BRIXFALL.TMP." + std::to_string(GetCurrentProcessId()) + ".1");
    if (CopyFileW(from.c_str(), scratch.c_str(), FALSE) && renamePath(scratch, to)) return;
    DeleteFileW(scratch.c_str());
}

void fillFolder(const fs::path& folder, const fs::path& source, const fs::path& program,
                std::span<const std::string_view> keptFiles, std::span<const std::string_view> updatedFiles) {
    std::error_code error;
    for (std::string_view name : keptFiles) {
        const fs::path target = folder / detail::pathOf(name);
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // present and stays.
        if (!fs::exists(fs::symlink_status(target, error))) putInPlace(source / detail::pathOf(name), target);
    }
    const auto update = [&](const fs::path& from, const fs::path& target) {
        if (fs::is_directory(target, error) || sameFile(from, target)) return;
        putInPlace(from, target);
    };
    for (std::string_view name : updatedFiles)
        update(source / detail::pathOf(name), folder / detail::pathOf(name));
    update(program, folder / program.filename());
}

}  // namespace

void enterGameFolder(std::span<const std::string_view> keptFiles,
                     std::span<const std::string_view> updatedFiles) {
    const fs::path program = programFile();
    const fs::path own = program.parent_path();
    if (own.empty() || writable(own)) {
        SetCurrentDirectoryW(own.c_str());
        return;
    }
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || *local == L'\0') {
        SetCurrentDirectoryW(own.c_str());  // the game runs with what is there and says what it misses
        return;
    }
    const fs::path folder = fs::path(local) / L"Brixfall";
    std::error_code error;
    fs::create_directories(folder, error);
    // Tests the outcome, not the error: a folder from an earlier start is fine, a plain file of
    // that name is not.
    if (!fs::is_directory(folder, error)) {
        SetCurrentDirectoryW(own.c_str());
        return;
    }
    fillFolder(folder, own, program, keptFiles, updatedFiles);
    SetCurrentDirectoryW(folder.c_str());
}

#endif

}  // namespace brixfall::console
