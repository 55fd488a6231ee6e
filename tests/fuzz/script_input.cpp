// A script of the headless runner as any file may hold it: parsed, then
// played for a moment of simulated time.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/keyboard.h"
#include "console/program.h"
#include "console/reset.h"
#include "fuzz_support.h"

namespace brixfall::fuzz {

namespace {

using console::ScriptEvent;

constexpr double playedFor = 0.2;  // simulated seconds, 200 polls
constexpr double surelyDue = 0.1;  // keys due by then have 100 polls left to come out
constexpr std::size_t surelyDelivered = 90;

void checkEvent(const ScriptEvent& event) {
    check(std::isfinite(event.time) && event.time >= 0, "event times are finite and not negative");
    switch (event.kind) {
    case ScriptEvent::Kind::Key:
        check(event.key.size() == 1 || (event.key.size() == 2 && event.key[0] == '\0'),
              "a key is one character, or 0 and a code");
        break;
    case ScriptEvent::Kind::Stick:
        check(event.x >= 0 && event.x <= 200 && event.y >= 0 && event.y <= 200,
              "stick positions are 0 to 200");
        break;
    case ScriptEvent::Kind::Pad:
        check(static_cast<std::size_t>(event.padButton) < console::padButtonCount,
              "a pad button is one of ten");
        break;
    case ScriptEvent::Kind::Button:
    case ScriptEvent::Kind::Close: break;
    }
}

// The keys a program polling once per step receives; the run ends when its
// time is up or the script closes the window.
std::vector<std::string> polledKeys(const std::vector<ScriptEvent>& events) {
    console::resetDevices();
    console::HeadlessConfig config;
    config.until = playedFor;
    config.events = events;
    console::useHeadlessBackend(std::move(config));
    std::vector<std::string> keys;
    try {
        while (true) {
            std::string key = console::pollKey();
            if (!key.empty()) keys.push_back(std::move(key));
        }
    } catch (const console::ProgramEnd&) {}
    console::resetDevices();
    return keys;
}

}  // namespace

int scriptInput(Input data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::string error;
    const auto events = console::parseScript(text, error);
    if (!events) {
        check(error.starts_with("line "), "a rejected script names its line");
        return 0;
    }
    check(std::is_sorted(events->begin(), events->end(),
                         [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; }),
          "events come in time order");
    std::for_each(events->begin(), events->end(), checkEvent);

    std::vector<std::string> scripted;
    std::size_t dueEarly = 0;
    bool closedInTime = false;
    bool padUsed = false;  // a pad's presses become keys of their own
    for (const ScriptEvent& event : *events) {
        if (event.kind == ScriptEvent::Kind::Close && event.time <= playedFor) closedInTime = true;
        if (event.kind == ScriptEvent::Kind::Pad) padUsed = true;
        // Letting a held key go types nothing.
        if (event.kind != ScriptEvent::Kind::Key || event.hold == ScriptEvent::Hold::Up) continue;
        scripted.push_back(event.key);
        if (event.time <= surelyDue) ++dueEarly;
    }
    const std::vector<std::string> polled = polledKeys(*events);
    if (padUsed) return 0;
    check(polled.size() <= scripted.size() && std::equal(polled.begin(), polled.end(), scripted.begin()),
          "keys arrive in the script's order, none made up, none lost in between");
    if (!closedInTime && dueEarly <= surelyDelivered) {
        check(polled.size() >= dueEarly, "every key due early arrives while the program polls");
    }
    return 0;
}

}  // namespace brixfall::fuzz
