// BRIXFALL.DAT: the picture of the info screen, tested at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace brixfall {

inline constexpr std::string_view dataFileName = "BRIXFALL.DAT";
// The length and reduced byte sum of the delivered file (L and E), as
// tools/make_picture --describe gives them.
inline constexpr std::uint64_t dataFileLength = 29184;
inline constexpr int dataFileSum = 37;
inline constexpr std::size_t dataFileBlockSize = 512;
static_assert(dataFileLength % dataFileBlockSize == 0);

// The byte sum folded as the hall-of-fame checksum folds it, then reduced
// with at least one subtraction: a sum below the fold amount comes out
// negative and never matches.
int reducedByteSum(std::span<const std::uint8_t> bytes);

// Whether BRIXFALL.DAT has the delivered length and byte sum; read only.
bool dataFilePasses();

// Deletes BRIXFALL.DAT when, read whole, its length or byte sum is not the
// delivered one. False when such a file could not be deleted, or when the
// file could not be read whole (it is then kept).
bool verifyDataFile();

}  // namespace brixfall
