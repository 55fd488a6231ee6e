/*
 * Checks that a rendered screen survives the trip through a PNG file, and that a refused write
 * leaves nothing behind. The tests draw or set a mode, turn screen memory into an RgbImage and
 * hand it to writePng. The reader below decodes the file with libpng directly, so writing is
 * checked against an independent decoder. Every test works in its own temporary folder.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/headless/shot.h"
#include "console/render.h"
#include "console/reset.h"
#include "console/screen.h"
#include "support/fresh_console.h"

namespace brixfall::console {
namespace {

namespace fs = std::filesystem;

struct Shot : ::testing::Test {
    fs::path folder;

    void SetUp() override {
        testing::freshConsole();
        // Process id and test name together keep test processes running at the same time out of
        // each other's folders.
        folder =
            fs::temp_directory_path() / ("brixfall-shot-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // A folder without owner write permission could not be emptied, so permissions come back
        // before the removal. The error code overloads keep a failed cleanup from throwing.
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
        resetScreen();
        resetDevices();
    }
};

std::optional<RgbImage> readPng(const fs::path& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
    // This must precede PNG_IMAGE_SIZE, which depends on the format: 640 by 480 at three bytes
    // gives 921600. The row stride of 0 below means rows without padding, so the loop can step
    // through triples.
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) return std::nullopt;
    RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
        image.pixels.push_back((std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                               bytes[i + 2]);
    return image;
}

TEST_F(Shot, PngIsWrittenAndReadsBackPixelForPixel) {
    setMode(Mode::ColourGraphics);
    for (int colour = 0; colour < 16; ++colour) fillBox(colour * 40, 0, colour * 40 + 39, 479, colour);
    // The sixteen bars fill all 640 columns, and this corner lies in bar 15 (600 to 639), so a
    // lost or shifted last pixel shows up.
    setPixel(639, 479, 0);
    const RgbImage image = renderScreen(screenMemory());
    const fs::path path = folder / "shot.png";
    ASSERT_TRUE(writePng(image, path.c_str()));

    const auto read = readPng(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->width, 640);
    EXPECT_EQ(read->height, 480);
    EXPECT_TRUE(read->pixels == image.pixels);
    EXPECT_FALSE(fs::exists(folder / "shot.png.part"));
}

TEST_F(Shot, PngThatCannotBeWrittenReportsItAndLeavesTheOldFile) {
    setMode(Mode::TextMode);
    const RgbImage image = renderScreen(screenMemory());
    EXPECT_FALSE(writePng(image, (folder / "missing" / "shot.png").c_str()));
    EXPECT_FALSE(writePng(RgbImage{}, (folder / "empty.png").c_str()));
    // Two by two needs four pixels, but only three are given.
    EXPECT_FALSE(writePng(RgbImage{2, 2, {1, 2, 3}}, (folder / "short.png").c_str()));
    EXPECT_FALSE(fs::exists(folder / "empty.png"));
    EXPECT_FALSE(fs::exists(folder / "short.png"));

    // A folder where the picture should go: nothing replaces it, nothing is left beside it.
    fs::create_directory(folder / "taken.png");
    // The file inside keeps the directory from being empty, so a plain remove could not delete it
    // either.
    std::ofstream(folder / "taken.png" / "keep") << "kept";
    EXPECT_FALSE(writePng(image, (folder / "taken.png").c_str()));
    EXPECT_TRUE(fs::exists(folder / "taken.png" / "keep"));
    EXPECT_FALSE(fs::exists(folder / "taken.png.part"));
}

}  // namespace
}  // namespace brixfall::console
