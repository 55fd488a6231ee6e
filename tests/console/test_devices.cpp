#include <gtest/gtest.h>

#include <functional>

#include "console/clock.h"
#include "console/joystick.h"
#include "console/keyboard.h"
#include "console/reset.h"
#include "console/screen.h"
#include "console/speaker.h"

namespace brixfall::console {
namespace {

// The game chooses its backend at start; one that forgets must not run on a
// backend made up behind its back.
TEST(Devices, AConsoleCallWithoutABackendStopsTheProgramWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::function<void()> calls[] = {
        [] { clockSeconds(); },
        [] { pollKey(); },
        [] { readStickX(); },
        [] { tone(440, 1); },
        [] { setMode(Mode::ColourGraphics); },
    };
    for (const auto& call : calls) {
        EXPECT_DEATH(
            {
                resetScreen();
                resetDevices();
                call();
            },
            "no console backend was chosen");
    }
}

}  // namespace
}  // namespace brixfall::console
