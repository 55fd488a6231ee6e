#include "console/sdl/desktop_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/game_folder.h"

namespace brixfall::console {
namespace {

using Variables = std::map<std::string, std::string>;

Environment environment(const Variables& variables) {
    return [variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

DesktopSettings changed() {
    DesktopSettings s;
    s.fullScreen = false;
    s.scaling = Scaling::Fill;
    s.windowWidth = 1024;
    s.windowHeight = 700;
    s.windowX = -40;
    s.windowY = 1100;
    s.worldUrl = "https://world.brixfall.example/";
    return s;
}

TEST(DesktopSettingsText, ReadsBackWhatItWrites) {
    for (const DesktopSettings& s : {DesktopSettings{}, changed()}) {
        std::vector<std::string> messages;
        EXPECT_EQ(parseDesktopSettings(desktopSettingsText(s), messages), s);
        EXPECT_TRUE(messages.empty());
    }
    const std::string text = desktopSettingsText(DesktopSettings{});
    EXPECT_NE(text.find("\nfull_screen = yes\n"), std::string::npos);
    EXPECT_NE(text.find("\nscale = sharp\n"), std::string::npos);
    EXPECT_NE(text.find("\nwindow_width = auto\n"), std::string::npos);
    EXPECT_NE(text.find("\nwindow_x = centre\n"), std::string::npos);
}

struct LineCase {
    const char* name;
    std::string text;
    DesktopSettings expected;
    std::size_t messages;
};

DesktopSettings windowed() {
    DesktopSettings s;
    s.fullScreen = false;
    return s;
}

DesktopSettings placed(int x, int y) {
    DesktopSettings s;
    s.windowX = x;
    s.windowY = y;
    return s;
}

DesktopSettings world(std::string url) {
    DesktopSettings s;
    s.worldUrl = std::move(url);
    return s;
}

DesktopSettings onlyY(int y) {
    DesktopSettings s;
    s.windowY = y;
    return s;
}

class Lines : public ::testing::TestWithParam<LineCase> {};

// A damaged or unknown line gives the default for its key and one message;
// the other lines count.
TEST_P(Lines, GiveTheirValueOrTheDefault) {
    const LineCase& c = GetParam();
    std::vector<std::string> messages;
    EXPECT_EQ(parseDesktopSettings(c.text, messages), c.expected);
    ASSERT_EQ(messages.size(), c.messages);
    for (const std::string& message : messages) EXPECT_EQ(message.rfind("line ", 0), 0u) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lines,
    ::testing::Values(LineCase{"Empty", "", {}, 0}, LineCase{"CommentsAndBlanks", "# a note\n\n   \n", {}, 0},
                      LineCase{"Windowed", "full_screen = no\n", windowed(), 0},
                      LineCase{"BlanksAndCase", "  full_screen=NO  \r\n", windowed(), 0},
                      LineCase{"BadYesNo", "full_screen = no\nfull_screen = maybe\n", {}, 1},
                      LineCase{"BadScale", "scale = blurry\n", {}, 1},
                      LineCase{"UnknownKey", "colour = red\nfull_screen = no\n", windowed(), 1},
                      LineCase{"NoEquals", "full_screen no\n", {}, 1},
                      LineCase{"TooSmall", "window_width = 20\n", {}, 1},
                      LineCase{"TooLarge", "window_height = 99999\n", {}, 1},
                      LineCase{"NotANumber", "window_x = 1e3\nwindow_y = 12\n", onlyY(12), 1},
                      LineCase{"Place", "window_x = -5\nwindow_y = 7\n", placed(-5, 7), 0},
                      LineCase{"CentreAgain", "window_x = 5\nwindow_x = center\n", {}, 0},
                      LineCase{"WorldUrl", "world_url = https://world.example:8100\n",
                               world("https://world.example:8100"), 0},
                      LineCase{"WorldUrlNone", "world_url = http://a\nworld_url =\n", {}, 0},
                      LineCase{"WorldUrlNotAnAddress", "world_url = ftp://a\n", {}, 1},
                      LineCase{"WorldUrlWithBlanks", "world_url = http://a b\n", {}, 1},
                      LineCase{"Binary", std::string("\0\xff\n", 3), {}, 1}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST(DesktopSettingsFile, LivesInTheConfigFolder) {
    EXPECT_EQ(desktopSettingsPath(environment({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})),
              std::filesystem::path("/c/brixfall/desktop.ini"));
    EXPECT_EQ(desktopSettingsPath(environment({{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}})),
              std::filesystem::path("/h/.config/brixfall/desktop.ini"));
    EXPECT_EQ(desktopSettingsPath(environment({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}})),
              std::filesystem::path("/h/.config/brixfall/desktop.ini"));
    EXPECT_EQ(desktopSettingsPath(environment({})), std::nullopt);
}

TEST(DesktopSettingsFile, TakesTheEnvironmentForOneRun) {
    std::vector<std::string> messages;
    const DesktopSettings s =
        withEnvironment({}, environment({{"BRIXFALL_WINDOW", "1"}, {"BRIXFALL_SCALE", "WHOLE"}}), messages);
    EXPECT_FALSE(s.fullScreen);
    EXPECT_EQ(s.scaling, Scaling::Whole);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(withEnvironment(windowed(), environment({{"BRIXFALL_WINDOW", "0"}}), messages).fullScreen);
    EXPECT_EQ(
        withEnvironment(changed(), environment({{"BRIXFALL_WINDOW", ""}, {"BRIXFALL_SCALE", ""}}), messages),
        changed());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(withEnvironment(changed(), environment({{"BRIXFALL_WINDOW", "yes"}, {"BRIXFALL_SCALE", "big"}}),
                              messages),
              changed());
    EXPECT_EQ(messages.size(), 2u);
}

TEST(DesktopSettingsFile, SavesAndLoadsThroughAMissingFolder) {
    testing::TemporaryDirectory folder;
    const auto file = folder.path / "config" / "brixfall" / "desktop.ini";
    EXPECT_EQ(loadDesktopSettings(file), DesktopSettings{});
    ASSERT_TRUE(saveDesktopSettings(file, changed()));
    EXPECT_EQ(loadDesktopSettings(file), changed());
    EXPECT_FALSE(std::filesystem::exists(file.parent_path() / "desktop.ini.tmp"));
}

TEST(DesktopSettingsFile, SavesThroughALink) {
    testing::TemporaryDirectory folder;
    std::filesystem::create_directories(folder.path / "brixfall");
    std::filesystem::create_directories(folder.path / "dotfiles");
    testing::writeWholeFile(folder.path / "dotfiles" / "desktop.ini", "full_screen = yes\n");
    std::filesystem::create_symlink("../dotfiles/desktop.ini", folder.path / "brixfall" / "desktop.ini");
    ASSERT_TRUE(saveDesktopSettings(folder.path / "brixfall" / "desktop.ini", windowed()));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "brixfall" / "desktop.ini"));
    EXPECT_EQ(loadDesktopSettings(folder.path / "dotfiles" / "desktop.ini"), windowed());
}

TEST(DesktopSettingsFile, TellsOfDamagedLinesOnStandardError) {
    testing::TemporaryDirectory folder;
    const auto file = folder.path / "desktop.ini";
    testing::writeWholeFile(file, "full_screen = no\nscale = wobbly\nspeed = 9\n");
    ::testing::internal::CaptureStderr();
    const DesktopSettings s = loadDesktopSettings(file);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, windowed());
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed;
    EXPECT_NE(printed.find("line 2"), std::string::npos) << printed;
    EXPECT_NE(printed.find("line 3"), std::string::npos) << printed;
}

// A config folder that cannot be made costs the settings, never the game.
TEST(DesktopSettingsFile, FailsCleanlyWhereNothingCanBeWritten) {
    testing::TemporaryDirectory folder;
    testing::writeWholeFile(folder.path / "config", "a file where the folder should be");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(saveDesktopSettings(folder.path / "config" / "brixfall" / "desktop.ini", changed()));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(loadDesktopSettings(folder.path / "config" / "brixfall" / "desktop.ini"), DesktopSettings{});
}

}  // namespace
}  // namespace brixfall::console
