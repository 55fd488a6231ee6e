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
