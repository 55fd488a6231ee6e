// BRIXFALL.DAT: the picture of the info screen, tested at start-up.
#pragma once

#include <cstdint>

namespace brixfall {

// Each byte of the picture's 128-byte header is stored as the true byte
// minus this amount, wrapping in 8 bits.
inline constexpr std::uint8_t pictureHeaderScramble = 0x5A;

// Deletes BRIXFALL.DAT when its length or byte sum is not the delivered one.
void verifyDataFile();

}  // namespace brixfall
