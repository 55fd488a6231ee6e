/*
 * Works out where the picture goes on an output of a given size, and maps scaling modes to their
 * names and back. displayPlan first rejects empty sizes, then picks a target rectangle by mode:
 * the whole output, the largest centred 4:3 area, or a whole-factor area inside that one. For the
 * modes other than Whole it also derives whole factors and whether smoothing is needed.
 */
#include "display_rules.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text.h"

namespace brixfall::console {

namespace {

constexpr std::array<std::pair<Scaling, std::string_view>, 3> names{{
    {Scaling::Sharp, "sharp"},
    {Scaling::Whole, "whole"},
    {Scaling::Fill, "fill"},
}};

// Also keeps zero picture sizes away from the divisions in displayPlan and wholeFactorArea.
bool isEmptyOutput(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight) {
    return outputWidth <= 0 || outputHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0;
}

PictureRect centred(int outputWidth, int outputHeight, int width, int height) {
    // With an odd remainder the division rounds down, so the spare pixel falls on the right or at
    // the bottom.
    return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

// The width a whole factor when one fits, so that the columns stay even;
// the height three quarters of it.
PictureRect wholeFactorArea(int outputWidth, int outputHeight, int pictureWidth) {
    const PictureRect area = fourByThreeArea(outputWidth, outputHeight);
    const int factor = area.width / pictureWidth;
    // An area narrower than the picture has no whole factor, so the plain 4:3 area is used instead
    // of an empty one.
    if (factor < 1) return area;
    // For a 640 wide picture on 1920 by 1080, the area is 1440 wide, the factor 2 and the result
    // 1280 by 960 at (320, 60).
    const int width = factor * pictureWidth;
    return centred(outputWidth, outputHeight, width, width * 3 / 4);
}

}  // namespace

std::string_view scalingName(Scaling scaling) {
    for (const auto& [value, name] : names)
        if (value == scaling) return name;
    return {};
}

std::optional<Scaling> scalingNamed(std::string_view name) {
    for (const auto& [value, known] : names)
        if (sameLetters(known, name)) return value;
    return std::nullopt;
}

PictureRect fourByThreeArea(int outputWidth, int outputHeight) {
    if (outputWidth <= 0 || outputHeight <= 0) return {};
    // In 64-bit: a height times four must not overflow.
    const bool wide = static_cast<long long>(outputWidth) * 3 >= static_cast<long long>(outputHeight) * 4;
    // The tighter side sets the size: 1920 by 1080 gives 1440 by 1080, while 600 by 800 gives 600
    // by 450.
    const int width = wide ? static_cast<int>(static_cast<long long>(outputHeight) * 4 / 3) : outputWidth;
    const int height = wide ? outputHeight : static_cast<int>(static_cast<long long>(outputWidth) * 3 / 4);
    return centred(outputWidth, outputHeight, width, height);
}

DisplayPlan displayPlan(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                        Scaling scaling) {
    if (isEmptyOutput(outputWidth, outputHeight, pictureWidth, pictureHeight)) return {};
    DisplayPlan plan;
    if (scaling == Scaling::Whole) {
        plan.target = wholeFactorArea(outputWidth, outputHeight, pictureWidth);
        return plan;
    }
    plan.target = scaling == Scaling::Fill ? PictureRect{0, 0, outputWidth, outputHeight}
                                           : fourByThreeArea(outputWidth, outputHeight);
    // Kept at 1 or more even when the target is smaller than the picture; the size test below then
    // turns smoothing on.
    plan.wholeX = std::max(1, plan.target.width / pictureWidth);
    plan.wholeY = std::max(1, plan.target.height / pictureHeight);
    plan.smooth =
        plan.target.width != plan.wholeX * pictureWidth || plan.target.height != plan.wholeY * pictureHeight;
    return plan;
}

}  // namespace brixfall::console
