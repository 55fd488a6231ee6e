// The picture of a screen shot. Only the runner writes pictures, so only it
// needs libpng.
#pragma once

#include "../render.h"

namespace brixfall::console {

// Writes a PNG file; false when the file cannot be written.
bool writePng(const RgbImage& image, const char* path);
// Whether this build has libpng (the Windows build has not).
bool writesPng();

}  // namespace brixfall::console
