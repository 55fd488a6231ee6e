/*
 * Compares two gamepad readings and reports only the changes: a new joystick position, a button
 * press in a game, or key texts on the text screens. No state is kept here, so the caller must
 * hand in the previous reading each time. A button that stays held gives nothing more.
 */
#include "console/web/pad_reading.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "console/joystick.h"
#include "console/keyboard.h"

namespace brixfall::console {

namespace {

// A stick pushed this far counts as a direction on the text screens.
constexpr double stickDirection = 0.5;

PadReading asDirections(const PadReading& reading) {
    PadReading result = reading;
    auto add = [&](PadButton button, bool pushed) {
        if (pushed) result.buttons |= static_cast<std::uint16_t>(button);
    };
    add(PadButton::Up, reading.y <= -stickDirection);
    add(PadButton::Down, reading.y >= stickDirection);
    add(PadButton::Left, reading.x <= -stickDirection);
    add(PadButton::Right, reading.x >= stickDirection);
    return result;
}

std::pair<int, int> stickOf(const PadReading& reading) {
    return {padStickReading(reading.x, reading.held(PadButton::Left), reading.held(PadButton::Right)),
            padStickReading(reading.y, reading.held(PadButton::Up), reading.held(PadButton::Down))};
}

}  // namespace

int padStickReading(double axis, bool lower, bool higher) {
    if (lower && !higher) return stickCentre - stickRange;
    if (higher && !lower) return stickCentre + stickRange;
    // With both directions held, or neither, the axis decides. NaN would pass through clamp, so a
    // non-finite axis counts as centred.
    const double clamped = std::isfinite(axis) ? std::clamp(axis, -1.0, 1.0) : 0.0;
    return stickCentre + static_cast<int>(std::lround(clamped * stickRange));
}

PadEffects padEffects(const PadReading& before, const PadReading& now, bool textScreen) {
    PadEffects effects;
    const auto stick = stickOf(now);
    // Compared after conversion, so axis jitter that rounds to the same joystick value reports
    // nothing.
    if (stick != stickOf(before)) effects.stick = stick;
    if (!textScreen) {
        effects.buttonPress = now.held(PadButton::South) && !before.held(PadButton::South);
        return effects;
    }
    // Stick and D-pad are merged before comparing: changing from one to the other while still
    // pointing up sends no second key.
    const PadReading was = asDirections(before), is = asDirections(now);
    const std::pair<PadButton, std::string> keys[] = {
        {PadButton::Up, keyUp},       {PadButton::Down, keyDown}, {PadButton::Left, keyLeft},
        {PadButton::Right, keyRight}, {PadButton::South, "\r"},   {PadButton::Start, "\r"},
        {PadButton::East, "\x1b"},
    };
    for (const auto& [button, key] : keys) {
        if (is.held(button) && !was.held(button)) effects.keys.push_back(key);
    }
    return effects;
}

}  // namespace brixfall::console
