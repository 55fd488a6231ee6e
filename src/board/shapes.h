// The shape catalogue: two sets of seven kinds in four turns. Shape number
// = kind + 7 * turns, 1 to 28; set 0 is the four-cell set, any set above 0
// the mixed set of one-, three- and five-cell pieces.
#pragma once

#include <array>
#include <string_view>

namespace brixfall {

inline constexpr int shapeSlots = 6;
inline constexpr int shapeCount = 28;
inline constexpr int kindCount = 7;

// Six cell slots: column offsets 0 to 3, row offsets 1 to 4 (1 = the piece's
// own row). An unused slot holds -1 in both; unused slots follow the used.
struct ShapeCells {
    std::array<int, shapeSlots> columns{};
    std::array<int, shapeSlots> rows{};
};

inline bool slotUsed(const ShapeCells& cells, int slot) { return cells.columns[slot] > -1; }

// The catalogue entry: twelve 2-character fields, x and y of slots 1 to 6.
std::string_view shapeEntry(int shape, int set);

// All slots unused for a shape number outside 1 to 28 or a negative set.
ShapeCells shapeCells(int shape, int set);

}  // namespace brixfall
