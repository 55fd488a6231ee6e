// The title banner drawn cell by cell against its restore from the saved
// page, and the decoding of a full-screen picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "screens/banner.h"
#include "screens/picture.h"
#include "support/fresh_console.h"

namespace {

using namespace brixfall;

// forgetBanner sits inside the timed loop so that each round draws the cells again; without it,
// rounds after the first would measure the restore instead.
void BM_BannerDrawnInFull(benchmark::State& state) {
    testing::freshConsole();
    console::setMode(console::Mode::TextMode);
    for (auto _ : state) {
        forgetBanner();
        drawTitleBanner();
    }
}
BENCHMARK(BM_BannerDrawnInFull);

void BM_BannerRestoredFromPage(benchmark::State& state) {
    testing::freshConsole();
    console::setMode(console::Mode::TextMode);
    // One untimed full draw fills the saved page first, so the loop measures restores only.
    forgetBanner();
    drawTitleBanner();
    for (auto _ : state) drawTitleBanner();
}
BENCHMARK(BM_BannerRestoredFromPage);

// A 254x200 picture (as far right as the shift allows) of short runs.
std::vector<std::uint8_t> fullScreenPicture() {
    // Bytes 8 and 10 hold the last column and row, counted from 0: 253 and 199 for 254 by 200. The
    // scramble is subtracted from each header byte.
    std::vector<std::uint8_t> header(pictureHeaderSize, 0);
    header[1] = 5;
    header[8] = 253;
    header[10] = 199;
    std::vector<std::uint8_t> file;
    for (std::uint8_t byte : header) file.push_back(static_cast<std::uint8_t>(byte - pictureHeaderScramble));
    // Each pair of bytes is a run of three pixels. 50800 pixels take 16934 pairs, which cover
    // 50802, two more than the picture holds.
    for (int pixels = 0; pixels < 254 * 200; pixels += 3) {
        file.push_back(0xC3);
        file.push_back(static_cast<std::uint8_t>(pixels % 256));
    }
    file.push_back(paletteMarker);
    file.resize(file.size() + picturePaletteSize, 0x80);
    return file;
}

void BM_DecodeFullScreenPicture(benchmark::State& state) {
    const std::vector<std::uint8_t> file = fullScreenPicture();
    for (auto _ : state) {
        DecodedPicture picture = decodePicture(file);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    // The rate counts encoded file bytes, not decoded pixels.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_DecodeFullScreenPicture);

}  // namespace
