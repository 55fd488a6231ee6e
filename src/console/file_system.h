// The system calls under files.cpp, one implementation per system
// (file_system_posix.cpp, file_system_windows.cpp). Paths are the system's
// own (UTF-16 on Windows); names given as text are UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace brixfall::console::detail {

std::filesystem::path pathOf(std::string_view utf8);
std::string textOf(const std::filesystem::path& path);  // UTF-8

// A regular file opened for reading without waiting on it (a FIFO put in
// its place is refused); nullptr with errno set otherwise.
std::FILE* openRegularFile(const std::filesystem::path& path);
std::FILE* openForWriting(const std::filesystem::path& path);  // made or emptied
std::uint64_t openFileLength(std::FILE* file);                 // 0 when unknown
bool seekFile(std::FILE* file, std::uint64_t position);

// A new file at `path`, made only where nothing is and never through a link,
// with the permission bits of `modeOf` where it exists and the system has
// them. nullptr with errno set (EEXIST: the name is taken).
std::FILE* createNewFile(const std::filesystem::path& path, const std::filesystem::path& modeOf);
bool removeName(const std::filesystem::path& path);  // a file or a link, never a folder
// Renames in one step, replacing `to`, and makes the change durable.
bool renameOver(const std::filesystem::path& from, const std::filesystem::path& to);

long long processId();
bool processGone(long long id);  // no process of that id runs here

}  // namespace brixfall::console::detail
