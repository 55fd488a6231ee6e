/*
 * Checks desktop settings as text and as a file: parsing, writing, rewriting a player's text,
 * limiting values before a save, and loading and saving on disk. Small builders make the expected
 * DesktopSettings, and tables of cases feed the parameterised suites, which compare settings,
 * message counts and exact bytes. Text goes through parseDesktopSettings and comes back from
 * desktopSettingsText or rewrittenDesktopSettings, and the round trip must give equal settings.
 * The file tests put something at a path in a temporary folder, load it, and where they save, pass
 * on the DesktopSettingsFile from that load, because it carries what the load found out.
 */
#include "console/sdl/desktop_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/files.h"
#include "support/game_folder.h"

namespace brixfall::console {
namespace {

using Variables = std::map<std::string, std::string>;

// Stands in for the process environment, so that no test depends on the real one. The map is
// captured by value because callers pass temporaries; a returned pointer points into that copy and
// is good only while the lambda holding it lives. An unset variable gives nullptr, a variable set
// to nothing gives "", and the tests tell the two apart.
Environment environment(const Variables& variables) {
    return [variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

// The settings with these lines of the controls.
DesktopSettings withControls(const std::vector<std::pair<std::string, std::string>>& lines,
                             DesktopSettings s = {}) {
    // One reader takes the lines in order, so a later line is judged against the keys that earlier
    // ones have taken. Refusals are not reported here: pass only lines the reader accepts, or the
    // expected value quietly lacks them.
    ControlsReader reader;
    std::string why;
    for (const auto& [setting, value] : lines) reader.read(setting, value, why);
    // Replaces whatever controls came in with s; its other fields pass through.
    s.controls = reader.controls();
    return s;
}

// The settings used wherever a test needs values away from the defaults. Found also relies on them
// differing from what each of its cases reads, so that a save can be told from no save. The
// negative windowX shows that a place left of the origin survives the round trip.
DesktopSettings changed() {
    DesktopSettings s = withControls({{"key_left", "Left, A"},
                                      {"key_turn", "W"},
                                      {"pad_turn", "LB"},
                                      {"key_repeat_delay_ms", "200"},
                                      {"key_repeat_interval_ms", "30"}});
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
    // Both extremes are needed: defaults are partly written as words or commented-out lines,
    // changed values as live lines, and both forms must read back without a message.
    for (const DesktopSettings& s : {DesktopSettings{}, changed()}) {
        const ParsedDesktopSettings parsed = parseDesktopSettings(desktopSettingsText(s));
        EXPECT_EQ(parsed.settings, s);
        EXPECT_TRUE(parsed.messages.empty());
    }
    const std::string text = desktopSettingsText(DesktopSettings{});
    // The leading line end in the searched text pins the match to the start of a line. Without it,
    // "key_left = Left" would also be found inside "# key_left = Left", and a commented line could
    // pass for a live one.
    EXPECT_NE(text.find("\nfull_screen = yes\n"), std::string::npos);
    EXPECT_NE(text.find("\nscale = sharp\n"), std::string::npos);
    EXPECT_NE(text.find("\nwindow_width = auto\n"), std::string::npos);
    EXPECT_NE(text.find("\nwindow_x = centre\n"), std::string::npos);
    EXPECT_NE(text.find("\n# key_left = Left\n"), std::string::npos)
        << "the controls as they always were, to change";
    EXPECT_NE(text.find("\n# key_repeat = system\n"), std::string::npos);
    const std::string set = desktopSettingsText(changed());
    // Live and commented controls stand side by side: pad_drop was not changed, so it stays a
    // comment with its default. changed() gives only the two repeat times, yet key_repeat comes
    // out as game, so giving the times also moves the repeat from system to game.
    for (const char* line : {"\nkey_left = Left, A\n", "\nkey_turn = W\n", "\npad_turn = LB\n",
                             "\n# pad_drop = A\n", "\nkey_repeat = game\n", "\nkey_repeat_delay_ms = 200\n"})
        EXPECT_NE(set.find(line), std::string::npos) << line;
}

// A line of the controls that is wrong is named, and the rest of the file counts.
TEST(DesktopSettingsText, NamesTheLineOfAKeyGivenTwice) {
    const ParsedDesktopSettings parsed =
        parseDesktopSettings("key_left = W\n# the same key again\nkey_turn = Up, W\nfull_screen = no\n");
    ASSERT_EQ(parsed.messages.size(), 1u);
    EXPECT_EQ(parsed.messages[0],
              "line 3: key_turn = 'Up, W' gives W, which an earlier line gives to key_left; left out");
    EXPECT_FALSE(parsed.settings.fullScreen);
    EXPECT_EQ(parsed.settings.controls.keys[static_cast<std::size_t>(Action::Turn)],
              std::vector<std::string>{"Up"});
}

// One text and what parsing it must give. The text is a std::string rather than a pointer so that
// it can hold a NUL byte; messages is also the expected count of refused lines.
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

// Sets both coordinates and leaves full screen at its default, unlike windowedAt, which also turns
// it off.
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

// For a text whose window_x is refused: windowX must keep its default, so placed(), which sets
// both, would not do.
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
    const ParsedDesktopSettings parsed = parseDesktopSettings(c.text);
    EXPECT_EQ(parsed.settings, c.expected);
    // ASSERT stops the case here on a wrong count, before the messages are looked at one by one.
    ASSERT_EQ(parsed.messages.size(), c.messages);
    EXPECT_EQ(parsed.refused, static_cast<int>(c.messages));
    for (const std::string& message : parsed.messages) {
        EXPECT_EQ(message.rfind("line ", 0), 0u) << message;
        // The cast to unsigned char matters: where char is signed, a byte from 0x80 up would be
        // negative, compare below 0x20 and make valid UTF-8 in a message look like a control byte.
        EXPECT_EQ(std::find_if(message.begin(), message.end(),
                               [](char b) { return static_cast<unsigned char>(b) < 0x20 || b == 0x7F; }),
                  message.end())
            << "a raw control byte in " << message;
    }
}

// A refused line resets its key rather than keeping an earlier value: in BadYesNo, "no" then
// "maybe" ends at the default. In ButtonForTwoActions RB is dropped from pad_drop and the A left
// over is its default, so only pad_turn differs. Binary needs its explicit length of 3, or the
// text would end at the NUL and be empty. A byte order mark is skipped only at the very start;
// later it becomes part of the key name, which is then unknown.
INSTANTIATE_TEST_SUITE_P(
    Table, Lines,
    ::testing::Values(
        LineCase{"Empty", "", {}, 0}, LineCase{"CommentsAndBlanks", "# a note\n\n   \n", {}, 0},
        LineCase{"Windowed", "full_screen = no\n", windowed(), 0},
        LineCase{"BlanksAndCase", "  full_screen=NO  \r\n", windowed(), 0},
        LineCase{"BadYesNo", "full_screen = no\nfull_screen = maybe\n", {}, 1},
        LineCase{"BadScale", "scale = blurry\n", {}, 1},
        LineCase{"UnknownKey", "colour = red\nfull_screen = no\n", windowed(), 1},
        LineCase{"NoEquals", "full_screen no\n", {}, 1}, LineCase{"TooSmall", "window_width = 20\n", {}, 1},
        LineCase{"TooLarge", "window_height = 99999\n", {}, 1},
        LineCase{"NotANumber", "window_x = 1e3\nwindow_y = 12\n", onlyY(12), 1},
        LineCase{"Place", "window_x = -5\nwindow_y = 7\n", placed(-5, 7), 0},
        LineCase{"CentreAgain", "window_x = 5\nwindow_x = center\n", {}, 0},
        LineCase{"WorldUrl", "world_url = https://world.example:8100\n", world("https://world.example:8100"),
                 0},
        LineCase{"WorldUrlNone", "world_url = http://a\nworld_url =\n", {}, 0},
        LineCase{"WorldUrlNotAnAddress", "world_url = ftp://a\n", {}, 1},
        LineCase{"WorldUrlWithBlanks", "world_url = http://a b\n", {}, 1},
        LineCase{"Binary", std::string("\0\xff\n", 3), {}, 1},
        LineCase{"ByteOrderMark",
                 "\xEF\xBB\xBF"
                 "full_screen = no\n",
                 windowed(), 0},
        LineCase{"MarkOnlyAtTheStart", "full_screen = no\n\xEF\xBB\xBFscale = fill\n", windowed(), 1},
        LineCase{"TerminalControls", "\x1b]0;owned\x07 = 1\nscale = \x1b[2J\n", {}, 2},
        LineCase{"Controls", "key_left = Left, A\nkey_turn = Up, W\nkey_drop = Space\npad_drop = A\n",
                 withControls({{"key_left", "Left, A"}, {"key_turn", "Up, W"}}), 0},
        LineCase{"KeyForTwoActions", "key_left = W\nkey_turn = W\nfull_screen = no\n",
                 withControls({{"key_left", "W"}}, windowed()), 1},
        LineCase{"ButtonForTwoActions", "pad_turn = RB\npad_drop = RB, A\n",
                 withControls({{"pad_turn", "RB"}}), 1},
        LineCase{"UnknownKeyName", "key_left = Joystick\nscale = fill\nkey_esc = Q\n",
                 withControls({{"key_esc", "Q"}},
                              [] {
                                  // The bad key_left line costs one message, while the scale and
                                  // key_esc lines after it must still take effect, so both appear
                                  // in the expected value.
                                  DesktopSettings s;
                                  s.scaling = Scaling::Fill;
                                  return s;
                              }()),
                 1},
        LineCase{"UnknownButtonName", "pad_drop = Z\n", {}, 1},
        LineCase{"RepeatNumbers", "key_repeat_delay_ms = 5\nkey_repeat_interval_ms = 40\n",
                 withControls({{"key_repeat_interval_ms", "40"}}), 1},
        LineCase{"RepeatWord", "key_repeat = often\n", {}, 1},
        LineCase{"ControlsAfterAMark",
                 "\xEF\xBB\xBF"
                 "key_sound = M\n",
                 withControls({{"key_sound", "M"}}), 0}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

// Both members are std::string because one input holds a NUL, which a plain C string could not
// carry into the comparison.
struct ShownCase {
    const char* name;
    std::string text, shown;
};

class Shown : public ::testing::TestWithParam<ShownCase> {};

// A message never carries a byte that a terminal would act on.
TEST_P(Shown, EscapesWhatATerminalWouldActOn) { EXPECT_EQ(shownText(GetParam().text), GetParam().shown); }

// Escaped bytes become \x and two capital hex digits. Valid UTF-8 passes unchanged, except that
// the C1 control U+009B, encoded as C2 9B, is escaped byte by byte, because terminals may take it
// as the start of a control sequence. In BrokenUtf8 only C3 and FF are escaped and the "(" between
// them stays. Long text is cut: 70 letters give 60 and "...".
INSTANTIATE_TEST_SUITE_P(
    Table, Shown,
    ::testing::Values(ShownCase{"Plain", "window_x = 5", "window_x = 5"},
                      ShownCase{"Escape", "\x1b[31mred", "\\x1B[31mred"},
                      ShownCase{"BellAndDelete", "a\x07\x7F", "a\\x07\\x7F"},
                      ShownCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
                      ShownCase{"Utf8", "f\xC3\xBCr \xE2\x82\xAC", "f\xC3\xBCr \xE2\x82\xAC"},
                      ShownCase{"C1Control",
                                "\xC2\x9B"
                                "2J",
                                "\\xC2\\x9B2J"},
                      ShownCase{"BrokenUtf8", "\xC3(\xFF", "\\xC3(\\xFF"},
                      ShownCase{"Long", std::string(70, 'a'), std::string(60, 'a') + "..."}),
    [](const ::testing::TestParamInfo<ShownCase>& p) { return std::string(p.param.name); });

// The player's text before the save, the settings to store, and the exact bytes that must result.
struct RewriteCase {
    const char* name;
    std::string text;
    DesktopSettings settings;
    std::string expected;
};

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

// A rewrite changes the values that changed and keeps the rest of the
// player's file; what it writes reads back as the settings.
TEST_P(Rewrite, KeepsThePlayersLines) {
    const RewriteCase& c = GetParam();
    const std::string rewritten = rewrittenDesktopSettings(c.text, c.settings);
    EXPECT_EQ(rewritten, c.expected);
    // Only the settings are compared, not the messages: UnknownKeysAndBadLines keeps its damaged
    // lines on purpose, so reading the result back still complains about them.
    const ParsedDesktopSettings parsed = parseDesktopSettings(rewritten);
    EXPECT_EQ(parsed.settings, c.settings);
}

// Three values away from the defaults, so a rewrite of a file that lacks these keys has to append
// them.
DesktopSettings windowedAt(int x, int y) {
    DesktopSettings s = windowed();
    s.windowX = x;
    s.windowY = y;
    return s;
}

// A value is rewritten only where the line reads as something else: NothingChanged keeps its odd
// spacing, and "scale = wobbly" stays because it already reads as the wanted default.
// EveryLineOfAKey changes both window_x lines to 9 and keeps their CR LF. Missing keys are
// appended if they differ from the defaults, after a line end is added where the last line had
// none. An empty text gives the full text of a new file.
INSTANTIATE_TEST_SUITE_P(
    Table, Rewrite,
    ::testing::Values(RewriteCase{"NewFile", "", changed(), desktopSettingsText(changed())},
                      RewriteCase{"Comments", "# mine\nfull_screen = yes\n\n# more\n", windowed(),
                                  "# mine\nfull_screen = no\n\n# more\n"},
                      RewriteCase{"UnknownKeysAndBadLines",
                                  "colour = red\nnonsense\nscale = wobbly\nfull_screen=yes\n", windowed(),
                                  "colour = red\nnonsense\nscale = wobbly\nfull_screen = no\n"},
                      RewriteCase{"EveryLineOfAKey", "window_x = 1\r\nwindow_x = 2\r\n", windowedAt(9, 8),
                                  "window_x = 9\r\nwindow_x = 9\r\nfull_screen = no\nwindow_y = 8\n"},
                      RewriteCase{"NoLastLineEnd", "# mine\nfull_screen = yes", windowedAt(3, 4),
                                  "# mine\nfull_screen = no\nwindow_x = 3\nwindow_y = 4\n"},
                      RewriteCase{"ByteOrderMark", "\xEF\xBB\xBF# mine\nfull_screen = yes\n", windowed(),
                                  "\xEF\xBB\xBF# mine\nfull_screen = no\n"},
                      RewriteCase{"NothingChanged", "# mine\n  full_screen =no \n", windowed(),
                                  "# mine\n  full_screen =no \n"},
                      // As the Controls screen saves: comments, other keys and the mark stay.
                      RewriteCase{"Controls",
                                  "\xEF\xBB\xBF# my keys\nkey_left = A\n\n# the repeat\nkey_repeat = system\n"
                                  "full_screen = no\nfoo = bar\n",
                                  withControls({{"key_left", "J"},
                                                {"pad_drop", "RB"},
                                                {"key_repeat_delay_ms", "200"},
                                                {"key_repeat_interval_ms", "30"}},
                                               windowed()),
                                  "\xEF\xBB\xBF# my keys\nkey_left = J\n\n# the repeat\nkey_repeat = game\n"
                                  "full_screen = no\nfoo = bar\npad_drop = RB\nkey_repeat_delay_ms = 200\n"
                                  "key_repeat_interval_ms = 30\n"}),
    [](const ::testing::TestParamInfo<RewriteCase>& p) { return std::string(p.param.name); });

// The window as it stands, then what may be stored of it. Only width, height and x vary; the test
// fixes y at 0.
struct SavableCase {
    const char* name;
    int width, height, x;
    int savedWidth, savedHeight, savedX;
};

class Savable : public ::testing::TestWithParam<SavableCase> {};

// A window is never saved at a size or place the reader refuses.
TEST_P(Savable, StaysWithinWhatTheReaderTakes) {
    const SavableCase& c = GetParam();
    DesktopSettings s = windowedAt(c.x, 0);
    s.windowWidth = c.width;
    s.windowHeight = c.height;
    const DesktopSettings saved = savableDesktopSettings(s);
    EXPECT_EQ(saved.windowWidth, c.savedWidth);
    EXPECT_EQ(saved.windowHeight, c.savedHeight);
    EXPECT_EQ(saved.windowX, c.savedX);
    const ParsedDesktopSettings parsed = parseDesktopSettings(desktopSettingsText(saved));
    // googletest evaluates the streamed part only when the expectation fails, and then there is at
    // least one message, so front() is not called on an empty list.
    EXPECT_TRUE(parsed.messages.empty()) << parsed.messages.front();
    EXPECT_EQ(parsed.settings, saved);
}

// Sizes are held to 160 by 120 at the least and 16384 each way at the most, places to -32767 and
// 32767. Tiny asks for 1 by 50 and gets 160 by 120; Huge asks for x = 40000 and gets 32767. A size
// of 0 means automatic and must stay 0 instead of being raised to the minimum.
INSTANTIATE_TEST_SUITE_P(Table, Savable,
                         ::testing::Values(SavableCase{"InRange", 800, 600, 10, 800, 600, 10},
                                           SavableCase{"Auto", 0, 0, 0, 0, 0, 0},
                                           SavableCase{"Tiny", 1, 50, -5, 160, 120, -5},
                                           SavableCase{"Huge", 20000, 99999, 40000, 16384, 16384, 32767},
                                           SavableCase{"FarLeft", 640, 480, -50000, 640, 480, -32767}),
                         [](const ::testing::TestParamInfo<SavableCase>& p) {
                             // googletest builds the test's name from this, so a case name must be
                             // unique in its table and made of letters, digits and underscores,
                             // without blanks or dashes.
                             return std::string(p.param.name);
                         });

// ---- the file as it is found -------------------------------------------

namespace fs = std::filesystem;

// Installed as readFault to make a read fail with "permission denied". Taking the permissions off
// a real file would not do the same for root, who may read it anyway.
int refuseEveryRead(const fs::path&, ReadCall) { return EACCES; }

// What to put at the path and what loading and then saving must do with it. readable comes last
// with a default so that only the case which needs a failing read has to name it.
struct FoundCase {
    const char* name;
    std::function<void(const fs::path& file)> make;  // puts something at `file`
    DesktopSettings read;
    const char* message;  // a part of the one line printed; nullptr: none
    bool saved;           // a save replaces it
    bool readable = true;
};

class Found : public ::testing::TestWithParam<FoundCase> {};

// Whatever is found where the file should be: the settings it gives, the
// word it says, and whether a save may replace it (what cannot be read, is
// no regular file or holds no settings stays exactly as it is).
TEST_P(Found, IsReadAndKeptAsItDeserves) {
    const FoundCase& c = GetParam();
    testing::TemporaryDirectory folder;
    const fs::path file = folder.path / "desktop.ini";
    c.make(file);
    // Takes a picture of the entry itself for the comparison after a refused save. symlink_status
    // does not follow a link, so a link replaced by a file shows up as a change. Bytes are read
    // from a regular file only, since opening a FIFO with no writer would block the test.
    const auto entry = [&] {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(file, error);
        const fs::path behind = fs::is_symlink(status) ? fs::read_symlink(file, error) : fs::path{};
        const std::string bytes = fs::is_regular_file(status) ? testing::readWholeFile(file) : "";
        return std::tuple{status.type(), behind, bytes};
    };
    const auto before = entry();
    // The fault covers the load alone and is cleared before the save. The save must therefore
    // refuse because of what found remembers, not because reading fails again. No early-returning
    // ASSERT may stand between setting and clearing it, or the fault would leak into later tests.
    if (!c.readable) readFault = refuseEveryRead;
    ::testing::internal::CaptureStderr();
    DesktopSettingsFile found = loadDesktopSettings(file);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    readFault = nullptr;
    EXPECT_EQ(found.settings, c.read);
    if (c.message == nullptr) {
        EXPECT_EQ(printed, "");
    } else {
        // One line end means one line of output, however many things are wrong with the file.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    ::testing::internal::CaptureStderr();
    const bool saved = saveDesktopSettings(file, found, changed());
    const std::string printedBySave = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(saved, c.saved) << printedBySave;
    if (c.saved) {
        EXPECT_EQ(loadDesktopSettings(file).settings, changed());
        // Guards the table itself: if a case's read value equalled changed(), the check above
        // would pass even when nothing had been saved.
        EXPECT_NE(loadDesktopSettings(file).settings, c.read);
    } else {
        EXPECT_EQ(printedBySave, "") << "its reading said why already";
        EXPECT_EQ(entry(), before);
    }
}

// Reads back as windowed(). It has the signature of FoundCase::make, so the table can name it
// directly.
void plain(const fs::path& file) { testing::writeWholeFile(file, "# mine\nfull_screen = no\n"); }

// A link to a device: to a null device of the test's own where it may make
// one (as root: a save that wrongly renamed over it harms nothing), else to
// /dev/null, which no other user may rename over.
void linkToADevice(const fs::path& file) {
    // Major 1, minor 3 is the null device on Linux. Making it needs privilege, so for an ordinary
    // user mknod fails and the link goes to the system's device; for root a failure ends the
    // helper before any link is made.
    const fs::path device = file.parent_path() / "null-device";
    const bool own = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    ASSERT_TRUE(own || ::geteuid() != 0) << "as root the test makes a device of its own";
    fs::create_symlink(own ? device : fs::path("/dev/null"), file);
}

// What a player or another program may put in the file's place after the
// game has read it: a save refuses it and leaves it exactly as it is.
TEST(DesktopSettingsFile, ASaveLeavesWhatTookTheFilesPlaceSinceItWasRead) {
    const struct {
        const char* what;
        void (*make)(const fs::path& file);
    } cases[] = {
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a link to a device", linkToADevice},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
    };
    // Each case gets a fresh folder, so nothing left by one can affect the next.
    for (const auto& c : cases) {
        testing::TemporaryDirectory folder;
        const fs::path file = folder.path / "desktop.ini";
        plain(file);
        DesktopSettingsFile found = loadDesktopSettings(file);
        // The load saw a plain file and gave no reason to hold back, so the refusal below can only
        // come from a fresh look at the path during the save.
        ASSERT_FALSE(found.kept) << c.what;
        // The name must be free first: mkfifo, a new link and a new folder cannot take a name that
        // is in use.
        fs::remove(file);
        c.make(file);
        std::error_code error;
        // status follows a link, so this is the type of what lies behind it, while the link's own
        // target is noted separately. Together they show both a link that was replaced and a
        // device that was renamed over.
        const fs::file_type before = fs::status(file, error).type();
        const fs::path behind = fs::is_symlink(file) ? fs::read_symlink(file) : fs::path{};
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(saveDesktopSettings(file, found, changed())) << c.what;
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // Here the save has to speak up itself, unlike in Found, where the load has already given
        // the reason and the save stays silent.
        EXPECT_NE(printed.find("cannot save the desktop settings"), std::string::npos)
            << c.what << ": " << printed;
        EXPECT_EQ(fs::status(file, error).type(), before) << c.what;
        EXPECT_EQ(fs::is_symlink(file) ? fs::read_symlink(file) : fs::path{}, behind) << c.what;
    }
}

// A missing file and a dangling link both count as no settings yet: defaults, no message, and a
// save may go ahead. In the refused cases the settings may still be used: LongerThan64KiB gives
// windowed() from the part that was read.
INSTANTIATE_TEST_SUITE_P(
    Table, Found,
    ::testing::Values(FoundCase{"Missing", [](const fs::path&) {}, {}, nullptr, true},
                      FoundCase{"DanglingLink",
                                [](const fs::path& file) { fs::create_symlink("elsewhere.ini", file); },
                                {},
                                nullptr,
                                true},
                      FoundCase{"PlainFile", plain, windowed(), nullptr, true},
                      FoundCase{"LinkToAPlainFile",
                                [](const fs::path& file) {
                                    // The link's target is relative and is resolved from the
                                    // link's own folder, so the real file has to be made beside
                                    // it.
                                    plain(file.parent_path() / "mine.ini");
                                    fs::create_symlink("mine.ini", file);
                                },
                                windowed(), nullptr, true},
                      FoundCase{"Folder",
                                [](const fs::path& file) { fs::create_directory(file); },
                                {},
                                "not a regular file",
                                false},
                      FoundCase{"Fifo",
                                [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
                                {},
                                "not a regular file",
                                false},
                      FoundCase{"LinkToADevice", linkToADevice, {}, "not a regular file", false},
                      FoundCase{"Unreadable", plain, {}, "cannot read", false, false},
                      FoundCase{"NoSettingsAtAll",
                                [](const fs::path& file) {
                                    // Two damaged lines, yet the table asks for a single printed
                                    // line: the verdict on the whole file takes the place of a
                                    // message for each. The literal is split after \x7F because
                                    // the E that follows is itself a hex digit and would join the
                                    // escape.
                                    testing::writeWholeFile(file,
                                                            "\x7F"
                                                            "ELF\x02\x01\nrubbish\n");
                                },
                                {},
                                "holds no desktop settings",
                                false},
                      FoundCase{"LongerThan64KiB",
                                [](const fs::path& file) {
                                    std::string text = "full_screen = no\n";
                                    // Comment lines fill the text past 65536 bytes without causing
                                    // messages of their own. The scale line added afterwards thus
                                    // lies beyond the limit, and the expected windowed() shows
                                    // that it was not read.
                                    while (text.size() <= 64 * 1024)
                                        text += "# a long note ..........................\n";
                                    testing::writeWholeFile(file, text + "scale = fill\n");
                                },
                                windowed(), "the rest was ignored", false}),
    [](const ::testing::TestParamInfo<FoundCase>& p) { return std::string(p.param.name); });

// A file full of damaged lines tells of a few and says how many more.
TEST(DesktopSettingsFile, TellsOfAFewDamagedLines) {
    testing::TemporaryDirectory folder;
    const auto file = folder.path / "desktop.ini";
    std::string text = "full_screen = no\n";
    for (int i = 0; i < 50; ++i) text += "speed = 9\n";
    testing::writeWholeFile(file, text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(loadDesktopSettings(file).settings, windowed());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // 50 damaged lines give 11 printed ones: 10 messages and a last line for the other 40.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 11) << printed;
    EXPECT_NE(printed.find("40 more lines left out"), std::string::npos) << printed;
}

// XDG_CONFIG_HOME counts only as an absolute path. Empty or relative, it is passed over for
// .config under HOME, and with neither variable there is no path at all, which callers must
// handle.
TEST(DesktopSettingsFile, LivesInTheConfigFolder) {
    EXPECT_EQ(desktopSettingsPath(environment({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})),
              std::filesystem::path("/c/brixfall/desktop.ini"));
    EXPECT_EQ(desktopSettingsPath(environment({{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}})),
              std::filesystem::path("/h/.config/brixfall/desktop.ini"));
    EXPECT_EQ(desktopSettingsPath(environment({{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/h"}})),
              std::filesystem::path("/h/.config/brixfall/desktop.ini"));
    EXPECT_EQ(desktopSettingsPath(environment({})), std::nullopt);
}

// A window value of 1 means windowed and 0 full screen, each overriding the settings passed in,
// and the scale word is read without regard to case. An empty variable acts like an unset one. A
// value that is not understood leaves its setting alone and adds one message.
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
    // The list is shared by the calls and only grows, so it must still be empty here for the two
    // messages counted below to belong to the last call.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(withEnvironment(changed(), environment({{"BRIXFALL_WINDOW", "yes"}, {"BRIXFALL_SCALE", "big"}}),
                              messages),
              changed());
    EXPECT_EQ(messages.size(), 2u);
}

// Neither config nor brixfall exists at first: the load takes that as defaults, and the save has
// to make both folders.
TEST(DesktopSettingsFile, SavesAndLoadsThroughAMissingFolder) {
    testing::TemporaryDirectory folder;
    const auto file = folder.path / "config" / "brixfall" / "desktop.ini";
    DesktopSettingsFile found = loadDesktopSettings(file);
    EXPECT_EQ(found.settings, DesktopSettings{});
    ASSERT_TRUE(saveDesktopSettings(file, found, changed()));
    EXPECT_EQ(loadDesktopSettings(file).settings, changed());
    // No temporary file may be left beside the settings after a successful save.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path() / "desktop.ini.tmp"));
}

TEST(DesktopSettingsFile, SavesThroughALink) {
    testing::TemporaryDirectory folder;
    std::filesystem::create_directories(folder.path / "brixfall");
    std::filesystem::create_directories(folder.path / "dotfiles");
    testing::writeWholeFile(folder.path / "dotfiles" / "desktop.ini", "full_screen = yes\n");
    // The target is relative to the brixfall folder, not to the working directory, so a save that
    // resolved it from anywhere else would miss the file.
    std::filesystem::create_symlink("../dotfiles/desktop.ini", folder.path / "brixfall" / "desktop.ini");
    DesktopSettingsFile found = loadDesktopSettings(folder.path / "brixfall" / "desktop.ini");
    ASSERT_TRUE(saveDesktopSettings(folder.path / "brixfall" / "desktop.ini", found, windowed()));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "brixfall" / "desktop.ini"));
    // Loads the target by its own path: the new settings must have landed there, with the link
    // still in place, and not in a file that replaced the link.
    EXPECT_EQ(loadDesktopSettings(folder.path / "dotfiles" / "desktop.ini").settings, windowed());
}

TEST(DesktopSettingsFile, TellsOfDamagedLinesOnStandardError) {
    testing::TemporaryDirectory folder;
    const auto file = folder.path / "desktop.ini";
    testing::writeWholeFile(file, "full_screen = no\nscale = wobbly\nspeed = 9\n");
    ::testing::internal::CaptureStderr();
    const DesktopSettings s = loadDesktopSettings(file).settings;
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, windowed());
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2) << printed;
    EXPECT_NE(printed.find("line 2"), std::string::npos) << printed;
    EXPECT_NE(printed.find("line 3"), std::string::npos) << printed;
}

// A config folder that cannot be made costs the settings, never the game.
TEST(DesktopSettingsFile, FailsCleanlyWhereNothingCanBeWritten) {
    testing::TemporaryDirectory folder;
    // A plain file named config blocks the path, so no folder can be made below it. This holds for
    // root too, whom folder permissions would not stop.
    testing::writeWholeFile(folder.path / "config", "a file where the folder should be");
    ::testing::internal::CaptureStderr();
    DesktopSettingsFile found = loadDesktopSettings(folder.path / "config" / "brixfall" / "desktop.ini");
    EXPECT_FALSE(saveDesktopSettings(folder.path / "config" / "brixfall" / "desktop.ini", found, changed()));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The capture spans the load and the save, so the two together may print just one line.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(loadDesktopSettings(folder.path / "config" / "brixfall" / "desktop.ini").settings,
              DesktopSettings{});
}

}  // namespace
}  // namespace brixfall::console
