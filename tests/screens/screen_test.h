// Test helper: a screen run on the headless backend with scripted keys, and
// the text page read back as rows of code page 437 bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/cp437.h"
#include "console/headless/headless.h"
#include "console/program.h"
#include "console/reset.h"
#include "console/screen.h"
#include "screens/banner.h"
#include "store/hall_of_fame.h"
#include "store/settings.h"

namespace brixfall::testing {

inline constexpr double keyInterval = 0.05;  // simulated seconds between scripted keys

// Every test starts at program start: fresh screen and devices, delivered
// settings, an empty hall of fame, all flags clear.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        console::resetScreen();
        console::resetDevices();
        gameSettings = deliveredSettings;
        currentSpeed = 0;
        settingsChanged = false;
        hallOfFame = HallOfFame{};
        hallOfFameChanged = false;
        forgetBanner();
        play({});
    }

    // The keys, one every keyInterval; with `thenClose` the window is closed after them.
    static void play(const std::vector<std::string>& keys, bool thenClose = false, double until = 60) {
        console::HeadlessConfig config;
        config.until = until;
        double time = keyInterval;
        for (const auto& key : keys) {
            config.events.push_back({time, console::ScriptEvent::Kind::Key, key});
            time += keyInterval;
        }
        if (thenClose) config.events.push_back({time, console::ScriptEvent::Kind::Close, {}});
        console::resetDevices();
        console::useHeadlessBackend(std::move(config));
    }

    // Text mode opened as mainMenu leaves it, so that prints land on page 0.
    static void openTextScreen() { console::setMode(console::Mode::TextMode); }

    static const console::TextCell& cell(int row, int column, int page = 0) {
        return console::screenMemory().pages[static_cast<std::size_t>(page)][static_cast<std::size_t>(
            (row - 1) * console::textColumns + column - 1)];
    }

    // Columns `column` to `column + length - 1` of a row as bytes.
    static std::string textAt(int row, int column, int length, int page = 0) {
        std::string text;
        for (int c = column; c < column + length; ++c)
            text += static_cast<char>(cell(row, c, page).character);
        return text;
    }

    static std::string rowText(int row, int page = 0) { return textAt(row, 1, console::textColumns, page); }

    // Whether every cell of the span has these colours (backgrounds as shown, 0 to 7).
    static ::testing::AssertionResult coloured(int row, int column, int length, int foreground,
                                               int background) {
        for (int c = column; c < column + length; ++c) {
            const auto& cl = cell(row, c);
            if (cl.foreground != foreground || cl.background != background)
                return ::testing::AssertionFailure()
                       << "row " << row << " column " << c << " is " << int(cl.foreground) << " on "
                       << int(cl.background) << ", not " << foreground << " on " << background;
        }
        return ::testing::AssertionSuccess();
    }
};

// Runs a screen to its end; a run that stops for want of keys fails the test.
template <class Screen>
auto runToEnd(Screen screen) {
    try {
        return screen();
    } catch (const console::ProgramEnd& end) {
        ADD_FAILURE() << "the screen was still waiting when the script ended (status " << end.status << ")";
        throw;
    }
}

// A working folder of its own, so that bare file names land there.
class ScratchFolder {
public:
    ScratchFolder() : previous_(std::filesystem::current_path()) {
        path_ = std::filesystem::temp_directory_path() /
                ("brixfall-screens-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    static int& counter() {
        static int next = 0;
        return next;
    }
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace brixfall::testing
