// Test helper: a game on the headless backend, driven pass by pass.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/drawing.h"
#include "board/fit.h"
#include "board/playfield.h"
#include "board/well_picture.h"
#include "console/backend.h"
#include "console/headless/headless.h"
#include "console/keyboard.h"
#include "console/program.h"
#include "console/reset.h"
#include "play/game.h"
#include "play/game_state.h"
#include "play/setup.h"

namespace brixfall::testing {

namespace con = console;

using Cells = std::set<std::pair<int, int>>;  // (column, row)

inline Cells fallingCells() {
    Cells cells;
    for (int column = 0; column < wellColumns; ++column)
        for (int row = 1; row <= wellRows; ++row)
            if (isFalling(column, row)) cells.emplace(column, row);
    return cells;
}

inline Cells shifted(const Cells& cells, int columns, int rows) {
    Cells result;
    for (auto [c, r] : cells) result.emplace(c + columns, r + rows);
    return result;
}

inline con::ScriptEvent keyAt(double time, std::string key) {
    con::ScriptEvent event;
    event.time = time;
    event.kind = con::ScriptEvent::Kind::Key;
    event.key = std::move(key);
    return event;
}

inline con::HeadlessConfig script(std::vector<con::ScriptEvent> events, double startTimeOfDay = 12 * 3600.0) {
    con::HeadlessConfig config;
    config.events = std::move(events);
    config.startTimeOfDay = startTimeOfDay;
    config.until = 3600;
    return config;
}

// The frequencies of the sound log, in order.
inline std::vector<double> loggedFrequencies() {
    std::vector<double> frequencies;
    for (const std::string& line : con::headlessSoundLog()) {
        std::istringstream in(line);
        double start = 0, frequency = 0;
        in >> start >> frequency;
        frequencies.push_back(frequency);
    }
    return frequencies;
}

inline std::vector<double> loggedStarts() {
    std::vector<double> starts;
    for (const std::string& line : con::headlessSoundLog()) {
        std::istringstream in(line);
        double start = 0;
        in >> start;
        starts.push_back(start);
    }
    return starts;
}

class GameTest : public ::testing::Test {
protected:
    int speed = 1;
    int sound = 1;
    GameState state;

    void TearDown() override {
        con::resetScreen();
        con::resetDevices();
    }

    // Resets the machine and runs the set-up; `options` pointers are filled in.
    void start(GameOptions options = {}, con::HeadlessConfig config = {}) {
        con::resetScreen();
        con::resetDevices();
        config.until = std::max(config.until, 3600.0);
        con::useHeadlessBackend(std::move(config));
        options.currentSpeed = &speed;
        options.sound = &sound;
        state.options = options;
        setUpGame(state);
    }

    std::optional<GameResult> pass() { return runOnePass(state); }

    // Passes until `done` holds or the game ends; fails after `limit` passes.
    std::optional<GameResult> passUntil(const std::function<bool()>& done, int limit = 200000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return std::nullopt;
            if (auto next = pass()) return next;
        }
        ADD_FAILURE() << "condition not reached";
        return std::nullopt;
    }

    // Puts a falling piece into the well as if it had fallen there, drawn.
    void placePiece(int kind, int set, int column, int row, int turn = 0) {
        for (auto [c, r] : fallingCells()) cellAt(c, r) = 'e';
        state.pieceKind = kind;
        state.pieceSet = set;
        state.pieceColumn = column;
        state.pieceRow = row;
        state.pieceTurn = turn;
        state.noPiece = false;
        state.fallMode = FallMode::Normal;
        ASSERT_TRUE(pieceFits(column, row, kind + 7 * turn, set));
        stampPiece(column, row, kind + 7 * turn, set);
        redrawPlayfield();
        holdFall();
    }

    // The fall timing restarts now, so the next passes make no fall step.
    void holdFall() { state.lastStepTime = hundredthsNow(); }
    // The next pass makes a fall step.
    void fallNow() { state.lastStepTime = hundredthsNow() - 1000; }

    static void press(const std::string& key) { con::pushKey(key); }
};

}  // namespace brixfall::testing
