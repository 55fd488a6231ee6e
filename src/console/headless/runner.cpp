// The brixfall-headless command line.
#include "runner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

#include "../file_system.h"
#include "../files.h"
#include "../program.h"
#include "../reset.h"
#include "../tape.h"
#include "../text.h"
#include "headless.h"

namespace brixfall::console {

namespace {

// Turns a command line into one run of the program under the headless backend, or into one check
// of a tape. Options are parsed into a RunOptions, whose HeadlessConfig gathers what the backend
// needs, and the input script is read into events before anything starts. A mistake found on the
// way is thrown as BadUsage and ends in a message and a status. Then the screen and devices are
// reset, the backend takes over the config, and the program is called; its return value, a
// ProgramEnd or an exception becomes the exit status.
constexpr std::string_view helpText =
    "Usage: brixfall-headless [OPTIONS] [-- PROGRAM ARGUMENTS]\n"
    "Runs Brixfall in the current directory on a simulated clock with a scripted player.\n"
    "Every call the program spins on lets a millisecond pass; passes of its loops that\n"
    "change nothing go by at once, to the moment the next one would differ, so a run\n"
    "is the same, reading for reading and tone for tone, only faster.\n"
    "\n"
    "Options:\n"
    "  --keys FILE            the input script (below); without it, no input. It is\n"
    "                         a regular file of at most 1048576 bytes, each line at\n"
    "                         most 65536 bytes, with no NUL byte\n"
    "  --start HH:MM:SS[.ff]  the time of day at the start (default 12:00:00)\n"
    "  --until SECONDS        stop after that much simulated time (default 600),\n"
    "                         then exit with status 124\n"
    "  --shot SECONDS=PREFIX  the screen at that simulated time as PREFIX.png, and in\n"
    "                         text mode PREFIX.txt and PREFIX.attr (repeatable)\n"
    "  --final PREFIX         the screen when the run ends, in the same files\n"
    "  --sound FILE           one line per tone or note: start, frequency in Hz and\n"
    "                         sounding duration, in seconds with three decimals\n"
    "  --trace FILE           the run as the program saw it, one line each: every\n"
    "                         clock reading that differs from the one before\n"
    "                         (clock TICKS), every key taken (key SECONDS NAME),\n"
    "                         every tone (tone START FREQUENCY DURATION), every shot\n"
    "                         (shot SECONDS MODE SIZE DIGEST), then the end (end\n"
    "                         SECONDS status STATUS) and the last screen (final ...)\n"
    "  --replay FILE          play the tape FILE (a kept game, .bxr) on the simulated\n"
    "                         clock instead of running the program's menus; without\n"
    "                         --keys the run ends on the game-over box, with them the\n"
    "                         script is the viewer (Esc, Space, Left, Right, Home)\n"
    "  --verify               with --replay: play the tape as fast as it goes and\n"
    "                         print its outcome on one line; exit 0 when it reaches\n"
    "                         exactly the end it records, 1 with the tick and\n"
    "                         reading where it first differs, 2 for a tape it cannot\n"
    "                         read\n"
    "  --key-repeat DELAY,INTERVAL\n"
    "                         a key the script holds down (NAME down) repeats after\n"
    "                         DELAY, then every INTERVAL milliseconds, by the\n"
    "                         console's own rule; without it a held key comes once\n"
    "  --help                 this text\n"
    "\n"
    "The script has one event per line: a time, then the event. The time is in\n"
    "seconds from the start, or +D for D seconds after the previous event. A \"#\"\n"
    "at the start of a word begins a comment (not after char and text).\n"
    "Events:\n"
    "  Enter Esc Space Backspace Tab Up Down Left Right Home End PgUp PgDn Ins Del\n"
    "  F1 ... F12     that key\n"
    "  NAME down      that key pressed and held (it repeats with --key-repeat)\n"
    "  NAME up        that key let go\n"
    "  char C         the one key C (a character of code page 437); char C down and\n"
    "                 char C up hold it and let it go\n"
    "  code N         the one-character key with code N (0 to 255)\n"
    "  text STRING    each character of the rest of the line in turn\n"
    "  stick X Y      the joystick axes from now on, each 0 to 200 with the centre\n"
    "                 at 100; X grows to the right, Y downwards\n"
    "  button         one press of the first joystick button\n"
    "  pad NAME       a tap of a gamepad button (held 0.05 s, or until the script\n"
    "                 next presses or lets go of it): up down left right (the\n"
    "                 D-pad) a b x y (south, east, west, north) start back lb rb\n"
    "  pad NAME down  that button pressed and held\n"
    "  pad NAME up    that button let go\n"
    "  close          the window is asked to close\n"
    "Keys the program does not take yet wait in order.\n"
    "\n"
    "Exit status: the program's; 124 when --until ran out; 2 for a bad option or script.\n";

// Thrown by the parsers and script readers and caught in runHeadless, which prints the message. It
// does not derive from std::exception, so code that can throw it belongs in the first try block
// there; the later catch clauses do not know it.
struct BadUsage {
    std::string message;
};

// What the command line asked for. config is moved into the backend when the run starts; the other
// fields stay with runHeadless, which still passes programArguments to the program afterwards.
struct RunOptions {
    bool help = false;
    std::optional<std::string> keysFile;
    std::optional<std::string> replayFile;
    bool verify = false;
    bool untilGiven = false;
    HeadlessConfig config;
    std::vector<std::string> programArguments;
};

// Accepts text only if all of it is a finite number in plain decimal form. The fixed format stops
// at an exponent, so "1e3" leaves "e3" unread and gives nothing. from_chars also takes "inf" and
// "nan", which isfinite turns away. A minus sign passes, so a caller that needs a range must check
// it.
std::optional<double> parseDecimal(std::string_view text) {
    double value = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// One field of a clock time, from 0 to limit - 1: with limit 24, "23" passes and "24" does not.
// More than two characters are refused, so "007" is no field.
std::optional<int> parseField(std::string_view text, int limit) {
    if (text.size() > 2) return std::nullopt;
    return wholeNumber(text, 0, limit - 1);
}

// HH:MM:SS with an optional fraction of the seconds.
double parseTimeOfDay(std::string_view text) {
    BadUsage bad{"--start needs HH:MM:SS[.ff], got '" + std::string(text) + "'"};
    std::size_t first = text.find(':');
    // A missing first colon is carried into second, so the one test below catches both cases.
    std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) throw bad;
    std::string_view secondsText = text.substr(second + 1);
    std::size_t point = secondsText.find('.');
    auto hours = parseField(text.substr(0, first), 24);
    auto minutes = parseField(text.substr(first + 1, second - first - 1), 60);
    auto seconds = parseField(secondsText.substr(0, point), 60);
    double fraction = 0;
    if (point != std::string_view::npos) {
        std::string_view digits = secondsText.substr(point + 1);
        // The digits are also checked by themselves: "0." is a valid number to from_chars, so
        // "12:00:05." would pass without the empty test.
        auto value = parseDecimal("0." + std::string(digits));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos || !value)
            throw bad;
        fraction = *value;
    }
    if (!hours || !minutes || !seconds) throw bad;
    // 07:05:09.25 gives 25200 + 300 + 9 + 0.25 = 25509.25 seconds since midnight.
    return *hours * 3600.0 + *minutes * 60.0 + *seconds + fraction;
}

// Zero is allowed, a negative number is not. The option name is read through data(), so it must
// end in a NUL, as the literals passed here do.
double parseSeconds(std::string_view option, std::string_view text) {
    auto value = parseDecimal(text);
    if (!value || *value < 0)
        throw BadUsage{option.data() + std::string(" needs a number of seconds, got '") + std::string(text) +
                       "'"};
    return *value;
}

Shot parseShot(std::string_view text) {
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals + 1 == text.size())
        throw BadUsage{"--shot needs SECONDS=PREFIX, got '" + std::string(text) + "'"};
    return Shot{parseSeconds("--shot", text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

KeyRepeat parseKeyRepeat(std::string_view text) {
    const std::size_t comma = text.find(',');
    // Without a comma this is the whole text and interval stays empty, so the test below refuses
    // it whatever the delay.
    const auto delay = wholeNumber(text.substr(0, comma), shortestRepeatDelayMs, longestRepeatDelayMs);
    const auto interval =
        comma == std::string_view::npos
            ? std::nullopt
            : wholeNumber(text.substr(comma + 1), shortestRepeatIntervalMs, longestRepeatIntervalMs);
    if (!delay || !interval)
        throw BadUsage{"--key-repeat needs DELAY,INTERVAL in milliseconds (" +
                       std::to_string(shortestRepeatDelayMs) + " to " + std::to_string(longestRepeatDelayMs) +
                       ", " + std::to_string(shortestRepeatIntervalMs) + " to " +
                       std::to_string(longestRepeatIntervalMs) + "), got '" + std::string(text) + "'"};
    return KeyRepeat{false, *delay, *interval};
}

// Reads the arguments in order; a repeated option replaces its earlier value, except --shot, which
// adds another shot. The first mistake throws. --help does not end the reading, so a bad option
// after it is still reported.
RunOptions parseOptions(const std::vector<std::string>& args) {
    RunOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        if (option == "--") {
            options.programArguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--verify") {
            options.verify = true;
            continue;
        }
        std::optional<std::string> value;
        // Splits --name=value at the first equals sign: "--shot=2=a" becomes the option "--shot"
        // with the value "2=a". Flags are matched before this point, so "--verify=1" ends as an
        // unknown option.
        if (std::size_t equals = option.find('='); option.starts_with("--") && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        // A value after the equals sign comes first; otherwise the next argument is used up, even
        // one that starts with dashes. Advancing i here keeps the loop from reading it again as an
        // option.
        auto takeValue = [&]() -> std::string {
            if (value) return *value;
            if (i + 1 >= args.size()) throw BadUsage{option + " needs a value"};
            return args[++i];
        };
        if (option == "--keys")
            options.keysFile = takeValue();
        else if (option == "--start")
            options.config.startTimeOfDay = parseTimeOfDay(takeValue());
        else if (option == "--until") {
            options.config.until = parseSeconds("--until", takeValue());
            options.untilGiven = true;
        } else if (option == "--replay")
            options.replayFile = takeValue();
        else if (option == "--shot")
            options.config.shots.push_back(parseShot(takeValue()));
        else if (option == "--final")
            options.config.finalShot = takeValue();
        else if (option == "--sound")
            options.config.soundLog = takeValue();
        else if (option == "--trace")
            options.config.trace = takeValue();
        else if (option == "--key-repeat")
            options.config.keyRepeat = parseKeyRepeat(takeValue());
        else if (option.starts_with("-"))
            throw BadUsage{"unknown option '" + option + "'"};
        else
            throw BadUsage{"unexpected argument '" + option + "' (program arguments go after --)"};
        // An empty value can come from "--final=" or from an empty argument; the files would then
        // be named just ".png" and the like.
        if (options.config.finalShot && options.config.finalShot->empty())
            throw BadUsage{"--final needs a prefix"};
    }
    // Checked after the loop so that the two options may come in either order.
    if (options.verify && !options.replayFile) throw BadUsage{"--verify needs --replay FILE"};
    // For a replay runHeadless puts its own arguments in place of these, so given ones would be
    // lost silently.
    if (options.replayFile && !options.programArguments.empty())
        throw BadUsage{"--replay takes no program arguments"};
    return options;
}

// The whole script, read without waiting: a FIFO, a device or a folder is
// refused at once, and no more than longestScript bytes are ever read.
#ifdef _WIN32
// Windows has no FIFOs among files; a device or a pipe is refused by the
// opening itself.
std::string scriptText(const std::string& path) {
    const std::filesystem::path file = detail::pathOf(path);
    std::error_code error;
    // A failed query gives the type none, so a path that cannot be examined gets the same message
    // as a missing one.
    const std::filesystem::file_type type = std::filesystem::status(file, error).type();
    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none)
        throw BadUsage{"cannot read the script '" + path + "'"};
    if (type != std::filesystem::file_type::regular)
        throw BadUsage{"the script '" + path + "' is not a regular file"};
    // Asking for one byte more than the limit tells a script of exactly longestScript bytes, which
    // is accepted, from a longer one.
    const FileContents contents = readFile(file, longestScript + 1);
    if (contents.outcome != ReadOutcome::Read) throw BadUsage{"cannot read the script '" + path + "'"};
    if (contents.bytes.size() > longestScript)
        throw BadUsage{"the script '" + path + "' is larger than " + std::to_string(longestScript) +
                       " bytes"};
    return contents.bytes;
}
#else
std::string scriptText(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. The type and
    // size are then asked of the descriptor, not the path, so they belong to the very file that is
    // read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw BadUsage{"cannot read the script '" + path + "'"};
    // Closes the descriptor on every way out, the throws included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw BadUsage{"the script '" + path + "' is not a regular file"};
    const std::string tooLarge =
        "the script '" + path + "' is larger than " + std::to_string(longestScript) + " bytes";
    if (static_cast<std::uintmax_t>(info.st_size) > longestScript) throw BadUsage{tooLarge};
    std::string text;
    std::array<char, 65536> block{};
    while (true) {
        // A read may return less than a block, so only 0 means the end; a call interrupted by a
        // signal is tried again.
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw BadUsage{"cannot read the script '" + path + "'"};
        if (got == 0) return text;
        text.append(block.data(), static_cast<std::size_t>(got));
        if (text.size() > longestScript) throw BadUsage{tooLarge};  // it grew while being read
    }
}
#endif

std::vector<ScriptEvent> readScript(const std::string& path) {
    std::string error;
    auto events = parseScript(scriptText(path), error);
    if (!events) throw BadUsage{path + ": " + error};
    return *events;
}

}  // namespace

// A bad command line or script returns badUsageStatus before the screen, the devices or the
// backend are touched. verify may be empty as long as --verify is not asked for.
int runHeadless(std::vector<std::string> args, std::function<int(std::vector<std::string>)> program,
                TapeVerifier verify) {
    RunOptions options;
    try {
        options = parseOptions(args);
        // Answered before the script is opened, so help works even when --keys names a missing
        // file.
        if (options.help) {
            std::fwrite(helpText.data(), 1, helpText.size(), stdout);
            return 0;
        }
        if (options.keysFile) options.config.events = readScript(*options.keysFile);
        if (options.verify && !verify) throw BadUsage{"--verify is not available in this runner"};
    } catch (const BadUsage& bad) {
        std::fprintf(stderr, "brixfall-headless: %s\nTry brixfall-headless --help.\n", bad.message.c_str());
        return badUsageStatus;
    }

    // A verification installs no backend and does not call program; the verifier's status is
    // returned as it is, without shutdown.
    if (options.verify) {
        const int status = verify(*options.replayFile);
        std::fflush(stdout);
        return status;
    }
    if (options.replayFile) {
        // The program watches the tape; a viewer's keys come from the script, if any.
        options.programArguments = {"--replay", *options.replayFile};
        // The default of 600 s could cut a long tape short, so it is raised unless --until was
        // given. 1e8 s is over three years and stays below the 1e9 s at which the headless backend
        // caps times.
        if (!options.untilGiven) options.config.until = 1e8;
    }
    // Called with false as well, so a replay run earlier in the same process does not decide for
    // this one.
    setWatchEndsAtHold(options.replayFile && !options.keysFile);

    resetScreen();
    resetDevices();
    // The config is moved away here, so nothing below may read options.config; programArguments is
    // still whole.
    useHeadlessBackend(std::move(options.config));
    setArguments(options.programArguments);
    installEndSignals();

    int status = 0;
    try {
        status = program(options.programArguments);
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "brixfall-headless: the program failed: %s\n", failure.what());
        // A failed program still goes through shutdown below, with this status.
        status = 70;
    }
    shutdown(status);  // nothing more when the program did it itself
    std::fflush(stdout);
    return status;
}

}  // namespace brixfall::console
