// What the makers of the delivered files share: write the file they draw, or
// check that a file holds exactly those bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace brixfall::tools {

inline std::vector<std::uint8_t> readFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Exit status 0 when `name` holds `bytes`, else 1 with a message naming `what`.
inline int checkFile(const char* name, const std::vector<std::uint8_t>& bytes, const char* what) {
    if (readFile(name) != bytes) {
        std::fprintf(stderr, "%s differs from the %s this tool draws\n", name, what);
        return 1;
    }
    return 0;
}

// Exit status 0 when the file was written whole, else 1.
inline int writeFile(const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();  // a write that fails only when flushed shows here
    return out ? 0 : 1;
}

}  // namespace brixfall::tools
