/*
 * Checks the start-up test of the data file and the decoding of the picture it holds. The check's
 * functions take no path, so the fixture moves each of its tests into a temporary folder and the
 * test puts a good, altered or missing file there first. The decoding tests work on bytes in
 * memory instead: a small independent PCX reader decodes the shipped picture, and the game's
 * decoder must agree with it pixel by pixel.
 */
#include "store/data_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "screens/picture.h"
#include "support/game_folder.h"

namespace brixfall {
namespace {

using testing::readWholeFile;
using testing::writeWholeFile;

std::string shippedPicture() {
    return readWholeFile(std::filesystem::path(BRIXFALL_SOURCE_DIR) / "data/BRIXFALL.DAT");
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

class DataFile : public ::testing::Test {
protected:
    // The order of these members matters: both later ones are built from folder.path, and
    // destruction runs backwards, so inFolder goes before the folder it refers to.
    testing::TemporaryDirectory folder;
    testing::WorkingDirectory inFolder{folder.path};
    std::filesystem::path dat = folder.path / "BRIXFALL.DAT";
};

TEST_F(DataFile, ShippedFilePassesAndStaysUntouched) {
    writeWholeFile(dat, shippedPicture());
    // The write time is kept because comparing contents alone would miss a rewrite with the same
    // bytes.
    const auto before = std::filesystem::last_write_time(dat);
    EXPECT_TRUE(dataFilePasses());
    EXPECT_TRUE(verifyDataFile());
    ASSERT_TRUE(std::filesystem::exists(dat));
    EXPECT_EQ(readWholeFile(dat), shippedPicture());
    EXPECT_EQ(std::filesystem::last_write_time(dat), before);
}

TEST_F(DataFile, FilesThatDifferFromTheShippedOneAreDeleted) {
    const std::string good = shippedPicture();
    struct Case {
        const char* what;
        std::string content;
    };
    std::string oneByteChanged = good;
    oneByteChanged[5000] = static_cast<char>(oneByteChanged[5000] + 1);
    std::string changedBy255 = good;
    // Going down by one moves the sum by -1, or by +255 if the byte was 0 and wraps. Both leave
    // the same remainder modulo 256, which differs from the good one.
    changedBy255[0] = static_cast<char>(changedBy255[0] - 1);
    const Case cases[] = {
        {"one byte shorter", good.substr(0, good.size() - 1)},
        {"one byte longer", good + '\0'},
        {"empty", ""},
        {"one byte changed by 1", oneByteChanged},
        {"one byte changed by 255", changedBy255},
        {"right length, sum below the fold", std::string(good.size(), '\0')},
    };
    for (const Case& c : cases) {
        writeWholeFile(dat, c.content);
        // The result is true even for a file that gets deleted, so only the file's absence shows
        // that it was refused.
        EXPECT_TRUE(verifyDataFile()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dat)) << c.what;
    }
}

// The check's length and sum are those of the delivered picture, written out
// here rather than taken from the code: 29184 bytes whose sum, folded by 256
// at least once, is 37.
TEST_F(DataFile, CheckKeepsTheDeliveredFigures) {
    // The rest of the file is zeros, so its sum is that of the listed bytes: {255, 38} gives 293,
    // and 293 - 256 = 37.
    auto withBytes = [](std::initializer_list<unsigned char> first) {
        std::string file(29184, '\0');
        std::copy(first.begin(), first.end(), file.begin());
        return file;
    };
    struct Case {
        const char* what;
        std::string content;
        bool passes;
    };
    const Case cases[] = {
        {"the delivered picture", shippedPicture(), true},
        {"sum 293, one fold to 37", withBytes({255, 38}), true},
        {"sum 549, two folds to 37", withBytes({255, 255, 39}), true},
        {"sum 37, never folded", withBytes({37}), false},
        {"sum 294", withBytes({255, 39}), false},
        {"sum 293 in a byte more", withBytes({255, 38}) + '\0', false},
    };
    for (const Case& c : cases) {
        writeWholeFile(dat, c.content);
        EXPECT_EQ(dataFilePasses(), c.passes) << c.what;
    }
}

TEST_F(DataFile, MissingFileIsLeftToTheStartUpTest) {
    // A missing file counts as success here, and the call must not create one.
    EXPECT_TRUE(verifyDataFile());
    EXPECT_FALSE(std::filesystem::exists(dat));
}

TEST(ReducedByteSum, NeedsASumOfAtLeastTheFoldToMatch) {
    // Ten ones add up to 10, which never reaches 256, so the result is negative and cannot be
    // mistaken for a remainder. A sum of exactly 256 folds to 0.
    EXPECT_LT(reducedByteSum(std::vector<std::uint8_t>(10, 1)), 0);
    EXPECT_EQ(reducedByteSum(std::vector<std::uint8_t>{255, 1}), 0);
    EXPECT_EQ(reducedByteSum(std::vector<std::uint8_t>(1000, 255)), 1000 * 255 % 256);
    const std::vector<std::uint8_t> picture = bytesOf(shippedPicture());
    EXPECT_EQ(picture.size(), dataFileLength);
    EXPECT_EQ(reducedByteSum(picture), dataFileSum);
}

// What any PCX reader does, row by row as the header's bytes per line say,
// once the header is unscrambled.
struct StandardPcx {
    int version = 0, encoding = 0, bitsPerPixel = 0, planes = 0, bytesPerLine = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<std::uint8_t> pixels;  // width * height
    std::vector<std::uint8_t> palette;
    bool runsCrossRows = false;
    std::size_t dataEnd = 0;
};

// The file is taken by value because the header is unscrambled in place; the caller's bytes stay
// scrambled for the game's own decoder.
StandardPcx readStandardPcx(std::vector<std::uint8_t> file) {
    for (std::size_t i = 0; i < 128; ++i) {
        file[i] = static_cast<std::uint8_t>(file[i] + pictureHeaderScramble);
    }
    // Words are stored low byte first, so the bytes 188, 0 read as 188.
    auto word = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
    StandardPcx pcx;
    pcx.version = file[1];
    pcx.encoding = file[2];
    pcx.bitsPerPixel = file[3];
    pcx.x0 = word(4);
    pcx.y0 = word(6);
    pcx.x1 = word(8);
    pcx.y1 = word(10);
    pcx.planes = file[65];
    pcx.bytesPerLine = word(66);
    // Both corners belong to the picture, hence the + 1: columns 0 to 187 are 188 wide.
    const int width = pcx.x1 - pcx.x0 + 1;
    std::size_t at = 128;
    for (int y = pcx.y0; y <= pcx.y1; ++y) {
        std::vector<std::uint8_t> row;
        // Asking for two bytes left keeps the value after a run's count inside the file.
        while (row.size() < static_cast<std::size_t>(pcx.bytesPerLine) && at + 1 < file.size()) {
            std::uint8_t b = file[at++];
            std::size_t count = 1;
            // A byte with both top bits set is a count for the byte after it: 195 & 63 repeats the
            // next byte 3 times. Smaller bytes are single pixels.
            if (b >= 192) {
                count = b & 63u;
                b = file[at++];
            }
            row.insert(row.end(), count, b);
        }
        // Runs are inserted uncut, so one that passes the row's end makes the row too long. A row
        // cut short by the end of the file sets the flag too, and once set it stays set.
        pcx.runsCrossRows |= row.size() != static_cast<std::size_t>(pcx.bytesPerLine);
        // Bytes beyond the picture's width are padding; dropping them lets pixels be indexed by
        // width alone.
        row.resize(static_cast<std::size_t>(width));
        pcx.pixels.insert(pcx.pixels.end(), row.begin(), row.end());
    }
    pcx.dataEnd = at;
    // The last 769 bytes are a marker and 256 colours of three bytes, so colour c starts at index
    // 1 + 3 * c.
    pcx.palette.assign(file.end() - 769, file.end());
    return pcx;
}

TEST(ShippedPicture, IsAStandardPcxOnceTheHeaderIsUnscrambled) {
    const StandardPcx pcx = readStandardPcx(bytesOf(shippedPicture()));
    EXPECT_EQ(pcx.version, 5);
    EXPECT_EQ(pcx.encoding, 1);
    EXPECT_EQ(pcx.bitsPerPixel, 8);
    EXPECT_EQ(pcx.planes, 1);
    EXPECT_EQ(pcx.x0, 0);
    EXPECT_EQ(pcx.y0, 0);
    EXPECT_EQ(pcx.x1 - pcx.x0 + 1, 188);
    EXPECT_LE(pcx.y1 - pcx.y0 + 1, 200);
    EXPECT_EQ(pcx.bytesPerLine, 188);
    EXPECT_FALSE(pcx.runsCrossRows);
    EXPECT_EQ(pcx.dataEnd, dataFileLength - 769);  // the pixels fill everything up to the marker
    EXPECT_EQ(pcx.palette.front(), 12);
}

TEST(ShippedPicture, GameShowsWhatAStandardReaderSees) {
    const std::vector<std::uint8_t> file = bytesOf(shippedPicture());
    const StandardPcx pcx = readStandardPcx(file);
    const DecodedPicture shown = decodePicture(file);
    ASSERT_EQ(shown.outcome, PictureOutcome::Shown);
    ASSERT_EQ(shown.pixels.size(), static_cast<std::size_t>(pictureScreenWidth * pictureScreenHeight));
    const int width = pcx.x1 - pcx.x0 + 1;
    for (int y = pcx.y0; y <= pcx.y1; ++y) {
        for (int x = pcx.x0; x <= pcx.x1; ++x) {
            // The reader's pixels are packed by picture width, the game's by screen width with a
            // shift: for x = 0, y = 1 that is index 188 here against pictureScreenWidth +
            // pictureShiftX there.
            const int expected = pcx.pixels[static_cast<std::size_t>((y - pcx.y0) * width + (x - pcx.x0))];
            ASSERT_EQ(shown.pixels[static_cast<std::size_t>(y * pictureScreenWidth + x + pictureShiftX)],
                      expected)
                << x << "," << y;
        }
    }
    for (std::size_t c = 0; c < 256; ++c) {
        // The file's colour parts run to 255 and the game's to 63, so 255 / 4 = 63 is the
        // brightest.
        EXPECT_EQ(shown.palette[c].red, pcx.palette[1 + 3 * c] / 4);
        EXPECT_EQ(shown.palette[c].blue, pcx.palette[3 + 3 * c] / 4);
    }
}

}  // namespace
}  // namespace brixfall
