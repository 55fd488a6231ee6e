// The committed tapes of scripted games (tests/e2e/tapes), and forged ones made from them.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "console/tape.h"

namespace brixfall::server::testing {

inline std::string goldenTape(const std::string& name) {
    std::ifstream in(std::string(BRIXFALL_SOURCE_DIR) + "/tests/e2e/tapes/" + name + ".bxr",
                     std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string forged(const std::string& bytes, const std::function<void(console::Tape&)>& change) {
    console::Tape tape = std::get<console::Tape>(console::decodeTape(bytes));
    change(tape);
    return console::encodeTape(tape);
}

// The first key that can move, taken one reading later.
inline void moveAKey(console::Tape& tape) {
    std::vector<console::TapeEvent> events;
    console::TapeEventReader reader(tape.events, tape.header.startTick);
    while (auto event = reader.next()) {
        events.push_back(*event);
    }
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        if (events[i].kind == console::TapeEventKind::Key && events[i + 1].reading > events[i].reading + 1) {
            ++events[i].reading;
            break;
        }
    }
    console::TapeEventWriter writer(tape.header.startTick);
    for (const auto& event : events) {
        writer.add(event);
    }
    tape.events = writer.finish();
}

}  // namespace brixfall::server::testing

#include "support/game_folder.h"

namespace brixfall::server::testing {

// `count` different games that play to their end: the classic script started at
// other times of day, so each game has its own seed. Some 20 ms each.
inline std::vector<std::string> recordedGames(int count) {
    std::vector<std::string> tapes;
    const std::string script =
        brixfall::testing::readWholeFile(std::string(BRIXFALL_SOURCE_DIR) + "/tests/e2e/traces/classic.keys");
    for (int i = 0; i < count; ++i) {
        brixfall::testing::GameFolder folder;
        char start[16];
        std::snprintf(start, sizeof start, "10:%02d:%02d", i / 60, i % 60);
        folder.run({.script = script, .options = {"--start", start, "--until", "60"}, .finalShot = false});
        for (const auto& entry : std::filesystem::directory_iterator(folder.path / "replays")) {
            tapes.push_back(brixfall::testing::readWholeFile(entry.path()));
        }
    }
    return tapes;
}

}  // namespace brixfall::server::testing
