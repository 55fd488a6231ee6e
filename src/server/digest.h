#pragma once

#include <string>
#include <string_view>

namespace brixfall::server {

// SHA-256 of the bytes, as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace brixfall::server
