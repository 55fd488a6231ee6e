// End-to-end runs: a temporary copy of the game folder, and the headless
// runner started in it as a player would start the game from its folder.
//
//   GameFolder folder;                       // the delivered files and a BRIXFALL stand-in
//   RunResult r = folder.run({.script = "1 Esc\n", .arguments = {"/addhof", "X.HOF"}});
//   EXPECT_EQ(r.status, 0);  EXPECT_THAT(r.out, HasSubstr("..."));  r.finalText ...
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/delivered_files.h"

#ifndef BRIXFALL_GAME_DIR
#error "BRIXFALL_GAME_DIR must name the built game folder"
#endif
#ifndef BRIXFALL_HEADLESS
#error "BRIXFALL_HEADLESS must name the brixfall-headless runner"
#endif

namespace brixfall::testing {

namespace fs = std::filesystem;

inline std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeWholeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Makes `folder / name` a link to the same file moved into a sub-folder,
// through a path so long that the file reads and locks as usual but no new
// name beside it fits the system's limit on a path: every save of it fails
// at its first step, as on a write-protected disk, even for the superuser.
inline void blockSavesOf(const fs::path& folder, std::string_view name) {
    const fs::path real = folder / "blocked";
    fs::create_directories(real);
    fs::rename(folder / name, real / name);
    constexpr std::size_t longest = 4094;  // the target still fits PATH_MAX, a sibling with a suffix not
    std::string link = "blocked";
    while (link.size() + 1 + name.size() < longest) link += "/.";
    link.resize(longest - name.size() - 1);  // ends in "/." or "/": both name the same folder
    if (link.back() == '/') link.pop_back();
    link += "/" + std::string(name);
    fs::create_symlink(link, folder / name);
}

// A fresh directory under the system's temporary folder, removed with its
// contents when the value goes.
struct TemporaryDirectory {
    fs::path path;

    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "brixfall-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary directory");
        }
        path = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        // A test may have left something read-only inside.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
};

// Runs the test body's file operations inside a directory: the program's
// files are bare names in the current directory.
struct WorkingDirectory {
    fs::path previous = fs::current_path();
    explicit WorkingDirectory(const fs::path& path) { fs::current_path(path); }
    ~WorkingDirectory() {
        std::error_code ignored;
        fs::current_path(previous, ignored);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
};

struct Run {
    std::string script{};                  // the --keys script; empty: no input
    std::vector<std::string> arguments{};  // the program's command line, after "--"
    std::vector<std::string> options{};    // more runner options, e.g. {"--until", "30"}
    bool finalShot = true;                 // --final: the last screen as text and colours
};

struct RunResult {
    int status = -1;        // the exit status; 128 + N when killed by signal N
    std::string out;        // standard output: what the program printed on the terminal
    std::string err;        // standard error
    std::string finalText;  // TextMode only: 25 lines of 80 characters (UTF-8)
    std::string finalAttr;  // TextMode only: 25 lines of colour pairs
    bool finalPng = false;  // whether the last screen was written as a picture
};

// The lines of a text dump, without their line ends.
inline std::vector<std::string> screenLines(std::string_view dump) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < dump.size()) {
        std::size_t end = dump.find('\n', start);
        if (end == std::string_view::npos) {
            end = dump.size();
        }
        std::string line(dump.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Row 1 to 25 of a text dump, "" when the dump is shorter.
inline std::string screenRow(std::string_view dump, int row) {
    const std::vector<std::string> lines = screenLines(dump);
    return row >= 1 && row <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(row - 1)] : "";
}

// A copy of the game folder: the delivered files and a stand-in file
// BRIXFALL for the executable, which start-up only looks for.
struct GameFolder {
    TemporaryDirectory root;
    fs::path path = root.path / "game";
    fs::path outputs = root.path / "out";  // runner outputs live apart from the game's files

    GameFolder() {
        fs::create_directory(path);
        fs::create_directory(outputs);
        for (std::string_view name : deliveredFiles) {
            fs::copy_file(fs::path(BRIXFALL_GAME_DIR) / name, path / name);
        }
        writeWholeFile(path / "BRIXFALL", "stand-in for the executable\n");
    }

    fs::path file(std::string_view name) const { return path / name; }
    bool has(std::string_view name) const { return fs::exists(path / name); }
    std::string read(std::string_view name) const { return readWholeFile(path / name); }
    void write(std::string_view name, std::string_view bytes) const { writeWholeFile(path / name, bytes); }
    void remove(std::string_view name) const { fs::remove_all(path / name); }
    // A path for runner outputs such as --shot 2=PREFIX or --sound FILE.
    fs::path output(std::string_view name) const { return outputs / name; }

    // Runs the runner to its end.
    RunResult run(const Run& request) const { return finish(start(request), request); }

    // Starts the runner and returns at once, so a test can signal it.
    pid_t start(const Run& request) const {
        std::vector<std::string> command{BRIXFALL_HEADLESS};
        if (!request.script.empty()) {
            const fs::path keys = outputs / "keys.txt";
            writeWholeFile(keys, request.script);
            command.insert(command.end(), {"--keys", keys.string()});
        }
        if (request.finalShot) {
            std::error_code ignored;
            for (const char* ending : {".txt", ".attr", ".png"}) {
                fs::remove(finalPrefix().string() + ending, ignored);
            }
            command.insert(command.end(), {"--final", finalPrefix().string()});
        }
        command.insert(command.end(), request.options.begin(), request.options.end());
        if (!request.arguments.empty()) {
            command.emplace_back("--");
            command.insert(command.end(), request.arguments.begin(), request.arguments.end());
        }
        return spawn(command, outputs / "stdout", outputs / "stderr");
    }

    // Waits for a runner that `start` began and gathers what it left.
    RunResult finish(pid_t child, const Run& request) const {
        RunResult result;
        result.status = waitForChild(child);
        result.out = readWholeFile(outputs / "stdout");
        result.err = readWholeFile(outputs / "stderr");
        if (request.finalShot) {
            result.finalText = readWholeFile(finalPrefix().string() + ".txt");
            result.finalAttr = readWholeFile(finalPrefix().string() + ".attr");
            result.finalPng = fs::exists(finalPrefix().string() + ".png");
        }
        return result;
    }

    fs::path finalPrefix() const { return outputs / "final"; }

    // Starts the command in the game folder with its output going to files.
    pid_t spawn(const std::vector<std::string>& command, const fs::path& outFile,
                const fs::path& errFile) const {
        std::vector<char*> argv;
        for (const std::string& part : command) {
            argv.push_back(const_cast<char*>(part.c_str()));
        }
        argv.push_back(nullptr);
        const std::string folder = path.string();
        const std::string outName = outFile.string();
        const std::string errName = errFile.string();

        const pid_t child = fork();
        if (child < 0) {
            throw std::runtime_error("cannot fork");
        }
        if (child == 0) {
            const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int none = open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || none < 0 || chdir(folder.c_str()) != 0) {
                _exit(127);
            }
            dup2(none, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }

    // A runner that hangs is killed after a generous grace.
    static int waitForChild(pid_t child) {
        using namespace std::chrono;
        const auto giveUp = steady_clock::now() + minutes(5);
        int status = 0;
        while (true) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) {
                break;
            }
            if (done < 0) {
                return -1;
            }
            if (steady_clock::now() > giveUp) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
        if (WIFEXITED(status)) {
            return WEXITSTATUS(status);
        }
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }
};

}  // namespace brixfall::testing
