#include "latency.h"

#include <chrono>
#include <random>
#include <thread>

namespace brixfall::measure {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Presses `key` and reads `grab` until it differs from `before` or `timeoutMs` passes.
std::optional<double> pressAndWatch(const XConnection& x, const std::string& key, ScreenGrab& grab,
                                    const std::vector<std::uint8_t>& before, int timeoutMs) {
    const auto start = Clock::now();
    x.sendKey(key, true);
    std::optional<double> latencyMs;
    while (!latencyMs && msSince(start) < timeoutMs) {
        grab.read();
        if (!grab.sameAs(before)) latencyMs = msSince(start);
    }
    x.sendKey(key, false);
    return latencyMs;
}

// Where in the window the keys change pixels: the union of what each of a few
// presses changed in the first picture that shows a change, so that a piece
// falling or coming in later does not count.
std::optional<Area> findChangingArea(const XConnection& x, const Area& window,
                                     const LatencyOptions& options) {
    auto grab = ScreenGrab::create(x, window);
    if (!grab || !grab->read()) return std::nullopt;
    std::vector<std::uint8_t> before;
    std::optional<Area> changed;
    for (int i = 0; i < options.calibrationPresses; ++i) {
        grab->read();
        grab->copyTo(before);
        const auto& key = options.keys[static_cast<std::size_t>(i) % options.keys.size()];
        if (pressAndWatch(x, key, *grab, before, options.timeoutMs)) {
            const auto* earlier = reinterpret_cast<const std::uint32_t*>(before.data());
            const auto area =
                changedArea(earlier, grab->pixels(), grab->stride(), window.width, window.height);
            if (area) changed = changed ? unite(*changed, *area) : *area;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    if (!changed) return std::nullopt;
    Area found = grown(*changed, window.width / 16, {0, 0, window.width, window.height});
    if (options.wholeHeight) found = {found.x, 0, found.width, window.height};
    return Area{window.x + found.x, window.y + found.y, found.width, found.height};
}

// Waits at least `gapMs`, then until the pixels are at rest: unchanged for
// `quietMs`, or, on a screen that changes by itself (a piece sliding down
// pixel by pixel), just after such a change has settled, which leaves the
// longest time before the next one. `latest` ends holding the pixels just read.
void waitForRest(ScreenGrab& grab, std::vector<std::uint8_t>& latest, int gapMs, int quietMs) {
    constexpr double settledMs = 2;  // a change drawn in parts is whole by then
    constexpr int giveUpMs = 5000;   // a screen that never rests still gets its press
    const auto start = Clock::now();
    auto lastChange = start;
    bool changedBySelf = false;  // since the gap ended
    while (true) {
        grab.read();
        if (!grab.sameAs(latest)) {
            grab.copyTo(latest);
            lastChange = Clock::now();
            changedBySelf = msSince(start) >= gapMs;
        }
        const double restMs = msSince(lastChange);
        const bool atRest = restMs >= quietMs || (changedBySelf && restMs >= settledMs);
        if ((msSince(start) >= gapMs && atRest) || msSince(start) >= giveUpMs) return;
        std::this_thread::sleep_for(std::chrono::microseconds(changedBySelf ? 50 : 200));
    }
}

double meanReadMs(ScreenGrab& grab) {
    constexpr int reads = 50;
    const auto start = Clock::now();
    for (int i = 0; i < reads; ++i) grab.read();
    return msSince(start) / reads;
}

}  // namespace

std::optional<LatencyRun> measureLatency(const XConnection& x, Window window, const LatencyOptions& options,
                                         std::string& error) {
    const auto windowArea = x.areaOf(window);
    if (!windowArea) {
        error = "the window is not on the screen";
        return std::nullopt;
    }
    if (options.keys.empty()) {
        error = "no keys to press";
        return std::nullopt;
    }
    x.focus(window);
    const auto watched = findChangingArea(x, *windowArea, options);
    if (!watched) {
        error = "the keys change nothing in the window";
        return std::nullopt;
    }
    auto grab = ScreenGrab::create(x, *watched);
    if (!grab || !grab->read()) {
        error = "cannot read the window's pixels";
        return std::nullopt;
    }
    LatencyRun run{*watched, meanReadMs(*grab), {}};
    std::mt19937 random(options.seed);
    std::uniform_int_distribution<int> gapMs(options.gapMinMs, std::max(options.gapMinMs, options.gapMaxMs));
    std::vector<std::uint8_t> latest;
    grab->copyTo(latest);
    for (int i = 0; i < options.presses; ++i) {
        waitForRest(*grab, latest, gapMs(random), options.quietMs);
        const auto& key = options.keys[static_cast<std::size_t>(i) % options.keys.size()];
        run.pressMs.push_back(pressAndWatch(x, key, *grab, latest, options.timeoutMs));
    }
    return run;
}

}  // namespace brixfall::measure
