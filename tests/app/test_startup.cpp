#include "app/startup.h"

#include <gtest/gtest.h>

namespace brixfall {
namespace {

// The command line reaches this test with its leading blanks removed.
TEST(MergeCommand, IsTheWordAndItsBlankInAnyCase) {
    struct Case {
        std::string_view commandLine;
        bool merge;
    };
    const Case cases[] = {
        {"/ADDHOF A:\\BRIXFALL.HOF", true},
        {"/addhof x", true},
        {"/AdDhOf x", true},
        {"/ADDHOF ", true},  // the merge itself then asks for a name
        {"/ADDHOF   ", true},
        {"/ADDHOF", false},
        {"/ADDHOFX.HOF", false},
        {"/ADDHO F", false},
        {"ADDHOF X", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isMergeCommand(c.commandLine), c.merge) << "'" << c.commandLine << "'";
    }
}

}  // namespace
}  // namespace brixfall
