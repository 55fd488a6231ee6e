// The seeds and the inputs that once found faults, fed through the fuzz
// targets' entry functions on every build, so each fix stays guarded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace brixfall::fuzz {

namespace {

namespace fs = std::filesystem;

// Carries a failed check from invariantBroken() out of the target's entry function to the test,
// which adds the path of the input file.
struct BrokenInvariant {
    std::string what;
};

struct Target {
    const char* name;  // the folder under corpus/ and regressions/
    int (*entry)(Input);
};

// Each name is a folder and also the suffix of a test name, so it may hold letters, digits and
// underscores alone. A new entry needs at least one kept input, or its test fails.
const Target targets[] = {
    {"hall_of_fame", hallOfFameInput},
    {"settings", settingsInput},
    {"picture", pictureInput},
    {"merge_name", mergeNameInput},
    {"script", scriptInput},
    {"icon", iconInput},
    {"tape", tapeInput},
    {"controls", controlsInput},
#ifdef BRIXFALL_FUZZ_SERVER
    {"server_request", serverRequestInput},
    {"server_http", serverHttpInput},
#endif
};

std::vector<fs::path> keptInputs(const char* target) {
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path folder = fs::path(BRIXFALL_SOURCE_DIR) / "tests" / "fuzz" / kind / target;
        // A target may have just one of the two folders.
        if (!fs::is_directory(folder)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().filename() != "README") files.push_back(entry.path());
        }
    }
    // A directory is listed in no fixed order; sorting makes the runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KeptInputs : public ::testing::TestWithParam<Target> {
protected:
    // Puts back the working folder noted at construction, so a target that changes it does not
    // affect the next test.
    void TearDown() override { fs::current_path(startFolder); }
    fs::path startFolder = fs::current_path();
};

TEST_P(KeptInputs, KeepEveryInvariant) {
    const std::vector<fs::path> files = keptInputs(GetParam().name);
    ASSERT_FALSE(files.empty()) << "no seeds for " << GetParam().name;
    for (const fs::path& file : files) {
        const std::vector<std::uint8_t> bytes = contents(file);
        // Caught inside the loop, so one bad file is reported and the files after it still run.
        try {
            GetParam().entry(bytes);
        } catch (const BrokenInvariant& broken) {
            ADD_FAILURE() << file.string() << ": " << broken.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, KeptInputs, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<Target>& target) {
                             return std::string(target.param.name);
                         });

}  // namespace

// Stands outside the unnamed namespace so that other source files can link to it; by throwing, it
// leaves the target at the first broken rule.
void invariantBroken(std::string_view what) { throw BrokenInvariant{std::string(what)}; }

}  // namespace brixfall::fuzz
