// Where and how the screen's picture goes on an output of some size, the
// same for every backend. Every mode is shown at 4:3, the shape of the
// monitor it was made for, so the text mode's 720 by 400 dots and the
// picture's 320 by 200 are not square.
#pragma once

#include <optional>
#include <string_view>

namespace brixfall::console {

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PictureRect&) const = default;
};

enum class Scaling {
    Sharp,  // as large as fits at 4:3: whole factors, then one smooth last step
    Whole,  // the width by whole factors only, and no smoothing
    Fill,   // the whole output, stretched where it is not 4:3
};

std::string_view scalingName(Scaling scaling);               // "sharp", "whole", "fill"
std::optional<Scaling> scalingNamed(std::string_view name);  // in any case

struct DisplayPlan {
    PictureRect target;  // the output pixels the picture covers; black around them
    // Sharp and Fill: each picture pixel becomes wholeX by wholeY output
    // pixels, then that goes smoothly to the target, which is at most twice
    // as large; the blur at an edge is then one output pixel.
    int wholeX = 1, wholeY = 1;
    bool smooth = false;  // false: every output pixel shows one picture pixel
};

DisplayPlan displayPlan(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                        Scaling scaling);

// The largest 4:3 area of the output, centred.
PictureRect fourByThreeArea(int outputWidth, int outputHeight);

}  // namespace brixfall::console
