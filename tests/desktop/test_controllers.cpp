#include "console/sdl/controllers.h"

#include <gtest/gtest.h>

namespace brixfall::console {
namespace {

// The game's thresholds are 20 units from the centre: a fifth of the way.
TEST(StickScale, RunsFrom0To200AroundTheCentre) {
    EXPECT_EQ(stickReading(0), 100);
    EXPECT_EQ(stickReading(32767), 200);
    EXPECT_EQ(stickReading(-32768), 0);
    EXPECT_EQ(stickReading(-32767), 0);
    EXPECT_EQ(stickReading(32767 / 5), 120);
    EXPECT_EQ(stickReading(-32767 / 5), 80);
    EXPECT_EQ(stickReading(3000), 109);  // a worn stick at rest stays inside the dead zone
}

TEST(StickScale, LetsTheDpadWinWhileHeld) {
    EXPECT_EQ(combinedReading(0, true, false), 0);
    EXPECT_EQ(combinedReading(-20000, false, true), 200);
    EXPECT_EQ(combinedReading(16384, false, false), 150);
    EXPECT_EQ(combinedReading(16384, true, true), 150);  // both ways at once: the stick decides
}

}  // namespace
}  // namespace brixfall::console
