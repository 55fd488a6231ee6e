/*
 * Gives the fuzz targets a place on disk to work in and moves whole files to and from it as raw
 * bytes. One class owns a uniquely named temporary folder, the other switches the working
 * directory and restores it. That directory belongs to the whole process, so nested switches must
 * end in reverse order. The destructors drop file system errors, because an exception must not
 * leave them.
 */
#include "fuzz_support.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace brixfall::fuzz {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view target) {
    std::string pattern =
        (fs::temp_directory_path() / ("brixfall-fuzz-" + std::string(target) + "-XXXXXX")).string();
    // mkdtemp replaces the six X's inside the buffer itself, so pattern names the real folder only
    // after this call.
    if (mkdtemp(pattern.data()) == nullptr) {
        invariantBroken("cannot make a scratch folder");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);  // never stay inside a folder being removed
    fs::remove_all(path_, ignored);
}

InsideFolder::InsideFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
}

InsideFolder::~InsideFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

void writeBytes(const fs::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "the scratch file can be written");
}

void writeBytes(const fs::path& file, std::string_view bytes) {
    writeBytes(file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace brixfall::fuzz
