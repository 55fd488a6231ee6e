/*
 * Plays the game by itself for a long stretch of simulated time, one child process per life, and
 * collects what went wrong. runSoak copies the game's files to a temporary folder, scripts the
 * input of each life and forks; the child runs the real program on the headless backend while
 * observePass checks the state after every pass. The results come back through a pipe as text, and
 * the parent then compares them with the files on disk. The folder stays the same from life to
 * life, so settings and the hall of fame carry over.
 */
#include "soak.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <variant>

#include "app/delivered_files.h"
#include "app/program.h"
#include "board/playfield.h"
#include "board/shapes.h"
#include "console/backend.h"
#include "console/files.h"
#include "console/headless/headless.h"
#include "console/reset.h"
#include "play/game.h"
#include "play/game_state.h"
#include "store/hall_of_fame.h"
#include "store/settings.h"

namespace brixfall::soak {

namespace {

namespace fs = std::filesystem;
using console::ScriptEvent;
using Rng = std::mt19937;

// The number of problem texts kept per life. decode refuses a report that claims more, so the
// writing and the reading side depend on the same limit.
constexpr std::size_t problemsKept = 8;
constexpr double quitStep = 0.4;     // seconds between the keys that quit at the end of a life
// Three keys a round at 0.4 s each: the whole quit takes 20 * 3 * 0.4 = 24 simulated seconds.
constexpr int quitRounds = 20;       // of Esc, Esc, Enter: out of any screen, then Quit
constexpr double quitGrace = 60;     // more simulated time for the quit to finish
constexpr double shortestLife = 30;  // less than this left: the soak is done

// --- the files of the game folder -------------------------------------------------

std::string readFile(const fs::path& path) {
    // A file that cannot be opened gives an empty string, so in the comparisons before and after a
    // life a missing file equals an empty one.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Owns the temporary folder and removes it when it goes out of scope. It cannot be copied, as two
// owners would both delete the same folder, one of them while the other still used it.
struct GameCopy {
    fs::path path;

    explicit GameCopy(const fs::path& delivered) {
        std::string pattern = (fs::temp_directory_path() / "brixfall-soak-XXXXXX").string();
        // mkdtemp writes the name it chose over the X characters, which is why it gets the
        // string's own writable buffer and the path is taken from it afterwards.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
        path = pattern;
        for (std::string_view name : deliveredFiles) fs::copy_file(delivered / name, path / name);
        std::ofstream(path / "BRIXFALL") << "stand-in for the executable\n";
    }
    ~GameCopy() {
        // Taking the error code keeps remove_all from throwing out of the destructor; a folder
        // that cannot be removed is simply left.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    GameCopy(const GameCopy&) = delete;
    GameCopy& operator=(const GameCopy&) = delete;

    fs::path file(std::string_view name) const { return path / name; }
};

// --- what one life of the program reports from its process -----------------------

struct LifeResult {
    int status = -1;
    double simulated = 0;
    long long passes = 0;
    long long pieces = 0;
    // Sets of bits, one for each value seen: modes 0 and 2 give 1 + 4 = 5. That way runSoak can
    // merge the lives with a plain OR.
    unsigned modes = 0, displays = 0, controls = 0;
    long long problemCount = 0;
    int midnights = 0;
    std::vector<std::string> problems;
    std::string table;  // the hall of fame in memory at the end, as a file would hold it
    GameSettings settings;
    bool tableChanged = false;     // hallOfFameChanged at the end
    bool settingsChanged = false;  // settingsChanged at the end: S in a game alone does not set it
};

// Writes the length, a space and then the raw bytes, so "a b" becomes "3 a b". The text may hold
// spaces, line ends or NULs, because the reader goes by the length and looks for no end mark.
void putText(std::string& out, std::string_view text) {
    out += std::to_string(text.size()) + ' ';
    out += text;
}

// Turns the life into one string for the pipe: first the numbers, parted by spaces, then the texts
// with their lengths. decode reads the fields in this same order, so a field added here has to be
// added there at the same place.
std::string encode(const LifeResult& life) {
    std::ostringstream numbers;
    // Seventeen significant digits are enough for a double to come back as exactly the same value.
    numbers.precision(17);
    numbers << life.status << ' ' << life.simulated << ' ' << life.passes << ' ' << life.pieces << ' '
            << life.modes << ' ' << life.displays << ' ' << life.controls << ' ' << life.problemCount << ' '
            << life.tableChanged << ' ' << life.settingsChanged << ' ' << life.midnights << ' '
            << life.problems.size();
    for (const SettingField& field : settingFields) numbers << ' ' << life.settings.*field.value;
    // Parts the last setting from the length of the first text. Without it a setting of 1 followed
    // by the length 12 would be read as 112.
    numbers << ' ';
    std::string out = numbers.str();
    for (const std::string& problem : life.problems) putText(out, problem);
    putText(out, life.table);
    return out;
}

// Reads back what encode wrote, and gives nothing if any part is missing or cut short. An empty
// report, as from a child that could not write, fails at the first number.
std::optional<LifeResult> decode(const std::string& blob) {
    std::istringstream in(blob);
    LifeResult life;
    std::size_t problems = 0;
    in >> life.status >> life.simulated >> life.passes >> life.pieces >> life.modes >> life.displays >>
        life.controls >> life.problemCount >> life.tableChanged >> life.settingsChanged >> life.midnights >>
        problems;
    for (const SettingField& field : settingFields) in >> life.settings.*field.value;
    auto takeText = [&](std::string& text) {
        std::size_t size = 0;
        // Takes exactly one space after the length. Skipping all white space would swallow spaces
        // that belong to the text and shift everything behind it.
        if (!(in >> size) || in.get() != ' ') return false;
        text.resize(size);
        return static_cast<bool>(in.read(text.data(), static_cast<std::streamsize>(size)));
    };
    // The count is checked before it is used as a size, so a damaged report cannot ask for a huge
    // vector.
    if (!in || problems > problemsKept) return std::nullopt;
    life.problems.resize(problems);
    for (std::string& problem : life.problems)
        if (!takeText(problem)) return std::nullopt;
    if (!takeText(life.table)) return std::nullopt;
    return life;
}

// --- the well after every pass ---------------------------------------------------

struct PassLog {
    long long passes = 0;
    long long pieces = 0;
    // Whether a piece was falling in the pass before. A new piece is counted when one falls now
    // and none did then, so a piece counts once however many passes it takes.
    bool pieceBefore = false;
    unsigned modes = 0, displays = 0, controls = 0;
    long long problemCount = 0;
    std::vector<std::string> problems;
    double startTimeOfDay = 0;
    double lastTimeOfDay = 0;  // of the pass before
    int midnights = 0;
};
// Global because observePass is handed nothing but the game state. lifeHere resets it before the
// program starts and copies it out afterwards.
PassLog passLog;

// Draws the well row by row for a problem report. It must also work on a broken well, so a cell
// beyond the end of its column is shown as '?' and not read.
std::string wellPicture() {
    std::string picture;
    for (int row = 1; row <= wellRows; ++row) {
        picture += "\n  ";
        for (int column = 0; column < wellColumns; ++column) {
            const std::string& codes = playfield.columns[static_cast<std::size_t>(column)];
            picture += static_cast<std::size_t>(row) <= codes.size()
                           ? codes[static_cast<std::size_t>(row - 1)]
                           : '?';
        }
    }
    return picture;
}

std::optional<std::string> stateProblem(const GameState& state) {
    if (*state.options.currentSpeed < 1 || *state.options.currentSpeed > 10) return "the speed left 1 to 10";
    if (*state.options.sound < 0 || *state.options.sound > 1) return "sound is neither 0 nor 1";
    if (state.score < 0) return "the score went below 0";
    // Between two pieces the fields of the last one mean nothing, so their ranges are checked only
    // while a piece falls. The column may be -1 because the cells are placed by adding their own
    // offsets to it.
    if (state.noPiece) return std::nullopt;
    if (state.pieceKind < 1 || state.pieceKind > 7 || state.pieceTurn < 0 || state.pieceTurn > 3 ||
        state.pieceSet < 0 || state.pieceSet > 1 || state.pieceColumn < -1 || state.pieceColumn > 9)
        return "the falling piece's kind, turn, set or column is out of range";
    return std::nullopt;
}

// Checks each cell of the well, then compares the falling cells it found with those the piece's
// shape, column and row call for. Both are sets, so the order in which they were found does not
// matter.
std::optional<std::string> wellProblem(const GameState& state) {
    std::set<std::pair<int, int>> falling;
    for (int column = 0; column < wellColumns; ++column) {
        const std::string& codes = playfield.columns[static_cast<std::size_t>(column)];
        // This has to come before the cells are read: with a column of the wrong length the
        // indexes below could run past its end.
        if (codes.size() != static_cast<std::size_t>(wellRows))
            return "column " + std::to_string(column) + " holds " + std::to_string(codes.size()) + " codes";
        for (int row = 1; row <= wellRows; ++row) {
            const char code = codes[static_cast<std::size_t>(row - 1)];
            if (std::string_view("eEsSdD").find(code) == std::string_view::npos)
                return "cell " + std::to_string(column) + "," + std::to_string(row) + " holds the code " +
                       std::to_string(static_cast<unsigned char>(code));
            if (upperCode(code) == 'D') falling.insert({column, row});
        }
    }
    if (state.noPiece) {
        if (!falling.empty()) return std::to_string(falling.size()) + " falling cells while no piece falls";
        return std::nullopt;
    }
    if (falling.empty() || falling.size() > 5)
        return "the falling piece has " + std::to_string(falling.size()) + " cells";
    // The cells are worked out from the state alone. With pieceColumn 3, pieceRow 10 and a slot at
    // offsets 1 and 2, the cell is column 4, row 10 + 2 - 1 = 11. A cell that falls outside the
    // well can never be in the other set, so it counts as a mismatch.
    const ShapeCells cells = shapeCells(shapeNumber(state), state.pieceSet);
    std::set<std::pair<int, int>> expected;
    for (int slot = 0; slot < shapeSlots; ++slot)
        if (slotUsed(cells, slot))
            expected.insert({state.pieceColumn + cells.columns[static_cast<std::size_t>(slot)],
                             state.pieceRow + cells.rows[static_cast<std::size_t>(slot)] - 1});
    if (expected != falling)
        return "the falling cells are not piece " + std::to_string(shapeNumber(state)) + " of set " +
               std::to_string(state.pieceSet) + " at column " + std::to_string(state.pieceColumn) + ", row " +
               std::to_string(state.pieceRow);
    return std::nullopt;
}

}  // namespace

// The state comes first because wellProblem looks up a shape by the piece's kind, turn and set,
// which must be in range for that. Only the first problem found is returned.
std::optional<std::string> passProblem(const GameState& state) {
    std::optional<std::string> problem = stateProblem(state);
    return problem ? problem : wellProblem(state);
}

namespace {

// Called by the program after each pass, inside the child process. It only reads the game's state
// and notes what it sees in passLog.
void observePass(const GameState& state) {
    PassLog& log = passLog;
    ++log.passes;
    if (!state.noPiece && !log.pieceBefore) ++log.pieces;
    log.pieceBefore = !state.noPiece;
    // The masks keep the shift small even if an option held a value it should not have.
    log.modes |= 1u << (static_cast<int>(state.options.gameMode) & 3);
    log.displays |= 1u << (static_cast<int>(state.options.display) & 1);
    log.controls |= 1u << (static_cast<int>(state.options.control) & 1);
    // Read without polling, so that looking does not move the clock.
    const double timeOfDay = std::fmod(log.startTimeOfDay + console::headlessNow(), 24 * 3600.0);
    // The time of day only ever goes back by wrapping at 24 hours, say from 86399.9 to 0.1, so a
    // smaller value than in the pass before means midnight went by. The first pass has nothing to
    // compare with.
    if (log.passes > 1 && timeOfDay < log.lastTimeOfDay) ++log.midnights;
    log.lastTimeOfDay = timeOfDay;
    const std::optional<std::string> problem = passProblem(state);
    if (!problem) return;
    // Every bad pass is counted, but only the first eight keep their text and picture, so a fault
    // that lasts for thousands of passes does not swell the report.
    if (++log.problemCount <= static_cast<long long>(problemsKept))
        log.problems.push_back("pass " + std::to_string(log.passes) + ": " + *problem + wellPicture());
}

// --- the random player -------------------------------------------------------------

const std::string enter = "\r", escape = "\x1b", space = " ", backspace = "\b";
// Keys without a character are two bytes, a NUL and then the scan code. They are built from single
// characters because a string literal would end at the NUL and leave the key empty.
const std::string up{'\0', 'H'}, down{'\0', 'P'}, left{'\0', 'K'}, right{'\0', 'M'};

// Collects the input of one life. Events are added in the order of the calls, which need not be
// the order of their times: one move queues a key 1.5 s ahead, and the next move may follow after
// 0.02 s.
struct Script {
    std::vector<ScriptEvent> events;
    void key(double time, std::string key) {
        events.push_back({time, ScriptEvent::Kind::Key, std::move(key), 100, 100});
    }
    void stick(double time, int x, int y) { events.push_back({time, ScriptEvent::Kind::Stick, {}, x, y}); }
    void other(double time, ScriptEvent::Kind kind) { events.push_back({time, kind, {}, 100, 100}); }
};

// gameMode runs from 0 to 2, the other two from 0 to 1, which makes 3 * 2 * 2 = 12 combinations.
// The table below holds each of them once, so twelve lives in a row start with all of them.
struct Combination {
    int gameMode, display, control;
};
// The first three lives already play every mode, both displays and both controls.
constexpr std::array<Combination, 12> combinations{{
    {0, 1, 0},
    {1, 0, 1},
    {2, 1, 1},
    {0, 0, 1},
    {1, 1, 0},
    {2, 0, 0},
    {0, 1, 1},
    {1, 0, 0},
    {2, 1, 0},
    {0, 0, 0},
    {1, 1, 1},
    {2, 0, 1},
}};

// Every start first looks at the hall of fame, the info box and the picture
// from the main menu, then opens the options box, steps the three options to
// what this life plays first and starts the game.
void startOfLife(Script& script, const GameSettings& now, const Combination& wanted) {
    // Each press comes 0.3 s after the one before. At most there are 22 of them, so the last falls
    // at 0.2 + 22 * 0.3 = 6.8 s, before the random player begins at 10 s. A longer opening has to
    // stay below that.
    double time = 0.2;
    auto press = [&](const std::string& key, int times = 1) {
        for (int i = 0; i < times; ++i) script.key(time += 0.3, key);
    };
    press(down);
    press(enter);  // Hall Of Fame
    press(enter);  // back to the main menu
    press(down, 2);
    press(enter);  // Info
    press("m");    // the picture
    press(enter);  // back to the main menu
    press(enter);  // New Game; the box opens on Start Game
    press(down);   // Game mode
    // Enter steps an option to its next value and around at the end. From mode 2 to mode 0 that is
    // (0 - 2 + 3) % 3 = 1 press, and none if it is already right; the added 3 keeps the difference
    // from going negative.
    press(enter, (wanted.gameMode - now.gameMode + 3) % 3);
    press(down, 5);  // Control
    press(enter, (wanted.control - now.control + 2) % 2);
    press(down);  // Display
    press(enter, (wanted.display - now.display + 2) % 2);
    press(down);  // Start Game
    press(enter);
}

// Keys come with Enter often, so every screen moves on, and with Up nearly
// always followed by Down: the main menu opens on New Game, so an Up alone
// would mostly pick Quit. ESC and a closed window are rare.
void randomPlayer(Rng& rng, Script& script, double from, double until) {
    std::uniform_real_distribution<double> gap(0.02, 0.6);
    std::uniform_int_distribution<int> anyLetter(0, 61);
    const std::array<int, 5> stickPositions{0, 30, 100, 170, 200};
    std::uniform_int_distribution<std::size_t> anyPosition(0, stickPositions.size() - 1);
    // Pairs of weight and move. The weights are relative and need not add up to 100: Enter at 20
    // comes twice as often as Left at 10. The lambdas hold references to the locals here, so the
    // list must not outlive this call.
    const std::vector<std::pair<double, std::function<void(double)>>> moves{
        {20, [&](double t) { script.key(t, enter); }},
        {10, [&](double t) { script.key(t, left); }},
        {10, [&](double t) { script.key(t, right); }},
        {7,
         [&](double t) {
             script.key(t, up);
             script.key(t + 0.05, down);
         }},
        {6, [&](double t) { script.key(t, down); }},
        {0.7, [&](double t) { script.key(t, up); }},
        {6, [&](double t) { script.key(t, space); }},
        {8,
         [&](double t) {
             // Maps 0 to 61 onto 26 small letters, 26 capitals and 10 digits: 30 gives 'A' + 4, an
             // E, and 52 gives '0'.
             const int n = anyLetter(rng);
             script.key(t, std::string(1, static_cast<char>(n < 26   ? 'a' + n
                                                            : n < 52 ? 'A' + n - 26
                                                                     : '0' + n - 52)));
         }},
        {1.5,
         [&](double t) {  // from the main menu: Info, the picture, back
             for (const std::string* key : {&down, &down, &enter}) script.key(t, *key);
             script.key(t + 0.3, "m");
             script.key(t + 1.5, enter);
         }},
        {1, [&](double t) { script.key(t, "p"); }},
        {1, [&](double t) { script.key(t, "S"); }},
        {2, [&](double t) { script.key(t, "m"); }},
        {2, [&](double t) { script.key(t, backspace); }},
        {1,
         [&](double t) {
             // Starts at 1, because a NUL as the first byte is the mark of a two-byte key.
             script.key(t,
                        std::string(1, static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng))));
         }},
        {1,
         [&](double t) {
             script.key(
                 t, std::string{'\0', static_cast<char>(std::uniform_int_distribution<int>(59, 134)(rng))});
         }},
        {8,
         [&](double t) {
             script.stick(t, stickPositions[anyPosition(rng)], stickPositions[anyPosition(rng)]);
             // The stick goes back to its centre after a short random time, so it is not held to
             // one side until the next stick move happens to come.
             script.stick(t + gap(rng), 100, 100);
         }},
        {4, [&](double t) { script.other(t, ScriptEvent::Kind::Button); }},
        {0.4, [&](double t) { script.key(t, escape); }},
        {0.05, [&](double t) { script.other(t, ScriptEvent::Kind::Close); }},
    };
    std::vector<double> weights;
    for (const auto& move : moves) weights.push_back(move.first);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    // Steps through the time in random gaps and picks one move for each. Only the start of a move
    // is held below until; its later keys may fall shortly after it.
    for (double t = from + gap(rng); t < until; t += gap(rng)) moves[pick(rng)].second(t);
}

// Out of whatever screen is open: ESC ends a game, Enter closes its box, ESC
// leaves name entry, the options and the main menu.
void quitAt(Script& script, double time) {
    // Nobody knows which screen the random keys have left open, so the same three keys are
    // repeated often enough to get out of any nesting. The time is raised before each key, so the
    // first comes 0.4 s after the given time.
    for (int round = 0; round < quitRounds; ++round)
        for (const std::string* key : {&escape, &escape, &enter}) script.key(time += quitStep, *key);
}

// --- one life in its own process ---------------------------------------------------

LifeResult lifeHere(std::vector<ScriptEvent> events, double until, double timeOfDay) {
    // Runs the program in the calling process and gathers its results from the globals it leaves
    // behind. The devices, the log and the observer must be set up before runProgram, or the first
    // passes would go unseen or be added to old counts.
    console::resetDevices();
    passLog = PassLog{};
    passLog.startTimeOfDay = timeOfDay;
    setPassObserver(observePass);
    console::HeadlessConfig config;
    config.startTimeOfDay = timeOfDay;
    config.until = until;
    config.events = std::move(events);
    console::useHeadlessBackend(std::move(config));
    LifeResult life;
    life.status = runProgram({});
    life.simulated = console::headlessNow();
    setPassObserver(nullptr);
    life.passes = passLog.passes;
    life.pieces = passLog.pieces;
    life.modes = passLog.modes;
    life.displays = passLog.displays;
    life.controls = passLog.controls;
    life.problemCount = passLog.problemCount;
    life.midnights = passLog.midnights;
    life.problems = passLog.problems;
    // Kept in the form of the file, so the parent can compare it byte by byte with BRIXFALL.HOF.
    life.table = hallOfFameFileBytes(hallOfFame);
    life.settings = gameSettings;
    life.tableChanged = hallOfFameChanged;
    life.settingsChanged = settingsChanged;
    return life;
}

void writeAll(int fd, const std::string& bytes) {
    // A write to a pipe may take fewer bytes than offered, so the loop goes on from where it
    // stopped. An error ends it silently, and the parent then finds a report that decode rejects.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string readAll(int fd) {
    std::string bytes;
    std::array<char, 4096> buffer{};
    ssize_t n = 0;
    // Reads until the end of the stream, which comes only when every write end is closed. That is
    // why runLife closes its own write end before calling this.
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    return bytes;
}

// Each life is a process of its own, as each start of the game is: nothing
// carries over in memory, and a crash is seen as one.
std::variant<LifeResult, std::string> runLife(const fs::path& folder, std::vector<ScriptEvent> events,
                                              double until, double timeOfDay) {
    int fds[2];
    if (pipe(fds) != 0) return std::string("cannot make a pipe");
    const pid_t child = fork();
    if (child < 0) return std::string("cannot fork");
    if (child == 0) {
        ::close(fds[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);  // the farewell lines
        // The game is run with the copied folder as its current one. If that fails the child ends
        // with code 3, which the parent reports as a failed process and not as a result.
        if (::chdir(folder.c_str()) != 0) _exit(3);
        writeAll(fds[1], encode(lifeHere(std::move(events), until, timeOfDay)));
        // _exit leaves without running destructors or exit handlers. That matters here: the child
        // has a copy of the parent's GameCopy, whose destructor would delete the folder that the
        // parent still needs.
        _exit(0);
    }
    ::close(fds[1]);
    // The pipe is emptied before the wait. A report larger than the pipe's buffer would otherwise
    // block the child in its write while the parent waited for it to end.
    const std::string blob = readAll(fds[0]);
    ::close(fds[0]);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    if (WIFSIGNALED(wstatus)) return "the program died of signal " + std::to_string(WTERMSIG(wstatus));
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0)
        return "the program's process failed with exit code " + std::to_string(WEXITSTATUS(wstatus));
    std::optional<LifeResult> life = decode(blob);
    if (!life) return std::string("the life's report did not arrive whole");
    return *life;
}

// --- the files after each life -----------------------------------------------------

std::string describeSettings(const GameSettings& s) {
    std::string text;
    // A space follows each value, the last one too; the message that says "instead of" counts on
    // it.
    for (const SettingField& field : settingFields) text += std::to_string(s.*field.value) + ' ';
    return text;
}

// Compares the two files with what the life reported and with their bytes from before it. What is
// expected depends on how the life ended: cut off, ended with an error, or quit in order. Findings
// are added to problems, and nothing is thrown for a mismatch.
void checkFilesAfter(const GameCopy& game, const LifeResult& life, const std::string& hofBefore,
                     const std::string& cfgBefore, std::vector<std::string>& problems) {
    const fs::path hof = game.file(hallOfFameFileName);
    const fs::path cfg = game.file(settingsFileName);
    if (life.status == console::timeoutStatus) {
        // Nothing of a run is saved unless it ends in order.
        if (readFile(hof) != hofBefore) problems.push_back("a run that was cut off changed BRIXFALL.HOF");
        if (readFile(cfg) != cfgBefore) problems.push_back("a run that was cut off changed BRIXFALL.CFG");
        return;
    }
    if (life.status != 0) {
        problems.push_back("the program ended with status " + std::to_string(life.status));
        return;
    }
    // A file is written when its flag says it changed, and then holds what the
    // program held; otherwise it is not touched.
    // A name stored is saved at once, which clears the flag: a table that
    // differs from the one at the start changed too.
    const bool tableChanged =
        life.tableChanged || tableFromStoredBytes(life.table) != tableFromStoredBytes(hofBefore);
    if (!verifyHallOfFameFile(hof)) {
        problems.push_back("BRIXFALL.HOF fails verification after the quit");
    } else if (tableChanged && readFile(hof) != life.table) {
        problems.push_back("BRIXFALL.HOF after the quit is not the table the program held");
    } else if (!tableChanged && readFile(hof) != hofBefore) {
        problems.push_back("BRIXFALL.HOF was rewritten though the table did not change");
    }
    // Changed settings are compared as values, since only these came back from the child. For
    // unchanged ones the bytes are compared, which also shows a rewrite that altered nothing but
    // the layout.
    const GameSettings saved = readSettingsFile(cfg.string());
    if (life.settingsChanged && !(saved == life.settings)) {
        problems.push_back("BRIXFALL.CFG after the quit holds " + describeSettings(saved) + "instead of " +
                           describeSettings(life.settings));
    } else if (!life.settingsChanged && readFile(cfg) != cfgBefore) {
        problems.push_back("BRIXFALL.CFG was rewritten though no option was changed");
    }
    // Looks through the folder for the temporary names of both files. Once the program has ended
    // in order, none of them may remain.
    for (const std::string_view name : {hallOfFameTemporaryName, settingsTemporaryName})
        for (const auto& entry : fs::directory_iterator(game.path))
            if (const std::string left = entry.path().filename().string();
                left == name || console::isTemporaryOf(left, name))
                problems.push_back(left + " was left behind by the quit");
}

void checkFinalFiles(const GameCopy& game, SoakReport& report) {
    const fs::path hof = game.file(hallOfFameFileName);
    if (!verifyHallOfFameFile(hof)) {
        report.problems.push_back("BRIXFALL.HOF fails verification at the end");
        return;
    }
    // The file has just passed its verification; should reading it still give nothing, the default
    // table stands in for it.
    const HallOfFame table = readHallOfFameFile(hof).value_or(HallOfFame{});
    for (const HallOfFameEntry& entry : table) {
        if (entry.name.size() != entryNameLength || entry.mode.size() != entryModeLength)
            report.problems.push_back("a hall-of-fame entry has a name or mode of the wrong length");
        // A name made up of nothing but spaces is an unused entry, so only the others count as
        // named.
        if (entry.name != std::string(entryNameLength, ' ')) ++report.namedEntries;
    }
    const GameSettings settings = readSettingsFile(game.file(settingsFileName).string());
    for (const SettingField& field : settingFields) {
        const int value = settings.*field.value;
        if (value < field.lowest || value > field.highest)
            report.problems.push_back("a setting at the end is out of range: " + describeSettings(settings));
    }
}

}  // namespace

SoakReport runSoak(const SoakOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    SoakReport report;
    const GameCopy game(options.deliveredFolder);
    // A life also uses time for its quit, so the total can end a little past the goal. With less
    // than 30 s left no further life is begun, since the opening alone takes up to 10 s.
    while (options.simulatedSeconds - report.simulatedSeconds >= shortestLife) {
        const double length =
            std::min(options.lifeSeconds, options.simulatedSeconds - report.simulatedSeconds);
        // Each life has its own generator, so its random moves do not depend on how many numbers
        // earlier lives drew. The large factor keeps neighbouring seeds apart: seed 1 starts at
        // 1000003 and seed 2 at 2000006.
        Rng rng(options.seed * 1000003u + static_cast<std::uint32_t>(report.lives));
        Script script;
        // The settings are read from the folder just before the start, because the last life may
        // have saved others. The number of key presses is worked out from them, and stale ones
        // would choose the wrong options.
        startOfLife(script, readSettingsFile(game.file(settingsFileName).string()),
                    combinations[static_cast<std::size_t>(report.lives) % combinations.size()]);
        randomPlayer(rng, script, 10.0, length);
        quitAt(script, length);
        // No file yet: the first start writes the blank one, which is no change.
        const std::string hofBefore = fs::exists(game.file(hallOfFameFileName))
                                          ? readFile(game.file(hallOfFameFileName))
                                          : blankHallOfFameFileBytes();
        const std::string cfgBefore = readFile(game.file(settingsFileName));

        const std::string life = "life " + std::to_string(report.lives + 1) + ": ";
        ++report.lives;
        // The clock goes on from where the earlier lives left it and wraps at a day: a start at
        // 86000 s with 1000 s already played gives 87000 - 86400 = 600.
        const double timeOfDay = std::fmod(options.startTimeOfDay + report.simulatedSeconds, 24 * 3600.0);
        // The time limit leaves room for all the quit keys and a minute more. A life of 600 s may
        // run to 600 + 24 + 60 = 684 s, and one still running then counts as cut off.
        auto outcome = runLife(game.path, std::move(script.events),
                               length + quitRounds * 3 * quitStep + quitGrace, timeOfDay);
        // A text in place of a result means a crash or a lost report. The soak stops there, but
        // the files are still checked and the report is returned.
        if (auto* failure = std::get_if<std::string>(&outcome)) {
            report.problems.push_back(life + *failure);
            break;
        }
        const LifeResult& result = std::get<LifeResult>(outcome);
        report.simulatedSeconds += result.simulated;
        report.passes += result.passes;
        report.pieces += result.pieces;
        report.modesPlayed |= result.modes;
        report.displaysPlayed |= result.displays;
        report.controlsPlayed |= result.controls;
        report.midnightsInGame += result.midnights;
        (result.status == console::timeoutStatus ? report.timeouts : report.quits) += 1;
        if (result.problemCount > 0)
            report.problems.push_back(life + std::to_string(result.problemCount) +
                                      " passes broke the well's rules");
        for (const std::string& problem : result.problems) report.problems.push_back(life + problem);
        std::vector<std::string> fileProblems;
        checkFilesAfter(game, result, hofBefore, cfgBefore, fileProblems);
        for (const std::string& problem : fileProblems) report.problems.push_back(life + problem);
        // Without this a life that used no simulated time would leave the remaining time as it
        // was, and the loop would never end.
        if (result.simulated <= 0) break;  // nothing moves any more: no point in going on
    }
    checkFinalFiles(game, report);
    report.realSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

std::string describe(const SoakReport& report) {
    std::ostringstream out;
    out.precision(3);
    // The rate is given as 0 when no real time was measured, which avoids a division by zero. The
    // precision of 3 digits affects only the fractional numbers; the counts are printed in full.
    out << report.simulatedSeconds / 3600 << " simulated hours in " << report.realSeconds << " s ("
        << (report.realSeconds > 0 ? report.simulatedSeconds / 3600 / report.realSeconds : 0)
        << " simulated hours per second); " << report.passes << " passes checked, " << report.pieces
        << " pieces, " << report.lives << " starts (" << report.quits << " ended in order, "
        << report.timeouts << " cut off); "
        << "modes " << report.modesPlayed << ", displays " << report.displaysPlayed << ", controls "
        << report.controlsPlayed << " (bits); " << report.midnightsInGame << " games across midnight; "
        << report.namedEntries << " named hall-of-fame entries; " << report.problems.size() << " problems";
    for (const std::string& problem : report.problems) out << "\n  " << problem;
    return out.str();
}

}  // namespace brixfall::soak
