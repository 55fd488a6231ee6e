// libFuzzer's entry: BRIXFALL_FUZZ_ENTRY names the target's entry function.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"

namespace brixfall::fuzz {

void invariantBroken(std::string_view what) {
    std::fprintf(stderr, "broken invariant: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace brixfall::fuzz

// What the program prints (the merge's lines) would drown libFuzzer's own report.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return std::freopen("/dev/null", "w", stdout) == nullptr ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return brixfall::fuzz::BRIXFALL_FUZZ_ENTRY(brixfall::fuzz::Input(data, size));
}
