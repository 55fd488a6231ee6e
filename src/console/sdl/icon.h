// The window icon from an ICO file of 32-bit BMP images.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brixfall::console {

struct IconImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// The image closest to 32 by 32 among the file's 32-bit uncompressed ones;
// nullopt for anything damaged or of another kind.
std::optional<IconImage> parseIcon(std::span<const std::uint8_t> file);

}  // namespace brixfall::console
