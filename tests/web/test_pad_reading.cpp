/*
 * Checks how two successive gamepad readings turn into input. padEffects compares the earlier with
 * the later one and yields keys on a text screen or a button press in a game, plus a stick
 * position when that has changed. padStickReading is tested alone for one axis, with two D-pad
 * flags that can override it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console/joystick.h"
#include "console/keyboard.h"
#include "console/web/pad_reading.h"

namespace brixfall::console {
namespace {

PadReading pad(std::uint16_t buttons, double x = 0, double y = 0) { return {true, buttons, x, y}; }
constexpr auto bit = [](PadButton button) { return static_cast<std::uint16_t>(button); };

struct PadCase {
    const char* what;
    // Only what is newly pressed counts: Down in both readings gives no key, and South in the
    // earlier one alone gives nothing.
    PadReading before, now;
    bool textScreen;
    std::vector<std::string> keys;
    bool buttonPress;
};

TEST(PadReading, PressesMeanKeysOnTextScreensAndTheJoystickInAGame) {
    const std::vector<PadCase> cases{
        {"D-pad down on a text screen", pad(0), pad(bit(PadButton::Down)), true, {keyDown}, false},
        {"D-pad held: no second key", pad(bit(PadButton::Down)), pad(bit(PadButton::Down)), true, {}, false},
        {"stick pushed up", pad(0), pad(0, 0, -0.8), true, {keyUp}, false},
        {"stick barely pushed", pad(0), pad(0, 0.3, 0), true, {}, false},
        {"stick and D-pad the same way: one key",
         pad(0),
         pad(bit(PadButton::Left), -0.9, 0),
         true,
         {keyLeft},
         false},
        {"south button chooses", pad(0), pad(bit(PadButton::South)), true, {"\r"}, false},
        {"Start chooses", pad(0), pad(bit(PadButton::Start)), true, {"\r"}, false},
        {"east button goes back", pad(0), pad(bit(PadButton::East)), true, {"\x1b"}, false},
        {"two at once, in order",
         pad(0),
         pad(bit(PadButton::Right) | bit(PadButton::South)),
         true,
         {keyRight, "\r"},
         false},
        {"released: nothing", pad(bit(PadButton::South)), pad(0), true, {}, false},
        {"south button in a game", pad(0), pad(bit(PadButton::South)), false, {}, true},
        {"D-pad in a game is the stick only", pad(0), pad(bit(PadButton::Down)), false, {}, false},
    };
    for (const PadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PadEffects effects = padEffects(c.before, c.now, c.textScreen);
        EXPECT_EQ(effects.keys, c.keys);
        EXPECT_EQ(effects.buttonPress, c.buttonPress);
    }
}

TEST(PadReading, TheStickReadingChangesOnlyWhenThePadMoves) {
    EXPECT_FALSE(padEffects(pad(0), pad(bit(PadButton::South)), false).stick);
    // Left overrides the resting x and gives the low end, while y has no D-pad press and follows
    // its axis to the high end.
    const auto moved = padEffects(pad(0), pad(bit(PadButton::Left), 0, 1), false).stick;
    // Ends the test here when there is no value, because the next lines dereference it.
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->first, stickCentre - stickRange);
    EXPECT_EQ(moved->second, stickCentre + stickRange);
}

TEST(PadReading, AxesOnTheJoysticksScaleWithTheDPadWinning) {
    EXPECT_EQ(padStickReading(0, false, false), stickCentre);
    EXPECT_EQ(padStickReading(1, false, false), stickCentre + stickRange);
    EXPECT_EQ(padStickReading(-1, false, false), stickCentre - stickRange);
    EXPECT_EQ(padStickReading(0.5, false, false), stickCentre + stickRange / 2);
    EXPECT_EQ(padStickReading(3, false, false), stickCentre + stickRange);
    // NaN fails every ordered comparison, so limiting to a range need not catch it; it has to read
    // as the centre.
    EXPECT_EQ(padStickReading(std::nan(""), false, false), stickCentre);
    EXPECT_EQ(padStickReading(1, true, false), stickCentre - stickRange);
    EXPECT_EQ(padStickReading(-1, false, true), stickCentre + stickRange);
    // Opposite directions cancel out and the axis decides: 0.4 of the range is 40 below the
    // centre, which fits a stickRange of 100.
    EXPECT_EQ(padStickReading(-0.4, true, true), stickCentre - 40);
}

}  // namespace
}  // namespace brixfall::console
