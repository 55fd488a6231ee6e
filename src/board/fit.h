// Placing pieces into the Playfield by shape number and set. A piece's
// position is the top-left cell of its 4 by 4 box; the column may be -1.
#pragma once

namespace brixfall {

// Settled cells block; empty cells and the falling piece's own cells do not.
bool pieceFits(int column, int row, int shape, int set);

// Writes "d" at every cell of the shape. Call only where pieceFits said yes.
void stampPiece(int column, int row, int shape, int set);

}  // namespace brixfall
