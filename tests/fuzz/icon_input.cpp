// BRIXFALL.ICO as any file may hold it, read as the desktop reads the window
// icon at every start.
#include <optional>

#include "console/sdl/icon.h"
#include "fuzz_support.h"

namespace brixfall::fuzz {

int iconInput(Input data) {
    const std::optional<console::IconImage> icon = console::parseIcon(data);
    if (!icon) {
        return 0;
    }
    check(icon->width >= 1 && icon->width <= 256 && icon->height >= 1 && icon->height <= 256,
          "an icon is 1 to 256 pixels a side");
    const auto pixels = static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height);
    check(icon->pixels.size() == pixels, "an icon has one pixel for each place");
    check(pixels * 4 <= data.size(), "every pixel of an icon comes from the file");
    const std::optional<console::IconImage> again = console::parseIcon(data);
    check(again && again->width == icon->width && again->height == icon->height &&
              again->pixels == icon->pixels,
          "the same file gives the same icon");
    return 0;
}

}  // namespace brixfall::fuzz
