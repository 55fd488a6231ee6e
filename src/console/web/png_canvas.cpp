// PNG files of the screen in the browser, encoded by a canvas (the page has
// no libpng; the headless backend's shots use this).
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "console/render.h"
#include "console/web/rgba.h"

// Written beside the target and renamed, so a failed write leaves an older picture whole.
EM_JS(int, pageWritePng, (const char* path, const std::uint8_t* rgba, int width, int height), {
    try {
        const target = UTF8ToString(path);
        const bytes = brixfallPage.encodePng(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
        FS.writeFile(target + ".part", bytes);
        FS.rename(target + ".part", target);
        return 1;
    } catch (e) {
        return 0;
    }
});

namespace brixfall::console {

bool writePng(const RgbImage& image, const char* path) {
    if (path == nullptr || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return false;
    }
    std::vector<std::uint8_t> rgba;
    toRgba(image, rgba);
    return pageWritePng(path, rgba.data(), image.width, image.height) != 0;
}

}  // namespace brixfall::console
