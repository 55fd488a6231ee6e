// brixfall-server: the world hall of fame. Believes a score only when its tape
// plays to it. See docs/server.md.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "server/api.h"
#include "server/checker_pool.h"
#include "server/http_server.h"
#include "server/store.h"

namespace {

using namespace brixfall::server;

// What the command line settles, with the defaults for the rest. parse fills it once; main then
// only reads it and changes a copy of the http part.
struct Options {
    std::string db = "world.sqlite";
    // Empty means not given, which dropPrivileges treats differently for root and for other users.
    std::string user;
    HttpOptions http;
    ApiOptions api;
    // Half the hardware threads, so 4 of 8. The count may be reported as 0 when it is unknown, and
    // the lower bound then still gives one checker.
    int checkers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 2);
    // -1 stands for not given, here and in the next field; parse replaces it once the number of
    // checkers is final. A given 0 is kept as 0 for the queue.
    int checkQueue = -1;
    int checkQueuePerNetwork = -1;
    // Empty means the checkers run this same program.
    std::string checkProgram;
    double checkCpuSeconds = 2.0;
    bool checkWorker = false;
};

// Printed to standard output by --help and as part of the error for an unknown option.
// --check-worker is not listed; main itself puts it on the checkers' command line.
constexpr const char* usage =
    "usage: brixfall-server [--db FILE|postgresql://...] [--host ADDRESS] [--port N]\n"
    "         [--site FOLDER] [--site-origin ORIGIN] [--site-url URL] [--user NAME]\n"
    "         [--checkers N] [--check-queue N] [--check-queue-per-network N]\n"
    "         [--check-cpu-seconds S] [--check-program FILE] [--threads N]\n"
    "         [--io-threads N] [--max-queued-requests N] [--max-connections N]\n"
    "         [--connections-per-network N] [--trusted-proxy ADDRESS[/BITS]]...\n"
    "         [--ipv4-prefix BITS] [--ipv6-prefix BITS] [--idle-seconds S] [--head-seconds S]\n"
    "         [--min-bytes-per-second N] [--drain-seconds S]\n"
    "         [--submits-per-minute R] [--submit-burst N]\n"
    "         [--reads-per-minute R] [--read-burst N] [--table-cache-ms MS] [--quiet]\n";

// Ends with status 2, apart from the 1 for a stop with requests under way. std::exit does not
// destroy the callers' local objects, so nothing may rely on their destructors after this.
[[noreturn]] void fail(const std::string& message) {
    std::cerr << "brixfall-server: " << message << '\n';
    std::exit(2);
}

// The whole text has to be the number: "" and "80x" are refused. Fractions pass, and callers that
// need a whole number cut them off, so "2.9" checkers become 2.
double number(const std::string& option, const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || value < 0) {
        fail(option + " takes a number that is not negative, not \"" + text + "\"");
    }
    return value;
}

// Seconds to whole milliseconds, never less than one: "1.5" gives 1500, and "0" gives 1.
std::chrono::milliseconds milliseconds(const std::string& option, const char* text) {
    return std::chrono::milliseconds(static_cast<long long>(std::max(0.001, number(option, text)) * 1000));
}

// Reads the arguments from left to right; a repeated option replaces its earlier value, except
// --trusted-proxy, which adds a range each time. Values that depend on other options are worked
// out after the loop, so the order of options does not matter to them.
Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--check-worker") {
            options.checkWorker = true;
            continue;
        }
        if (option == "--quiet") {
            options.http.logRequests = false;
            continue;
        }
        if (option == "--help") {
            std::cout << usage;
            std::exit(0);
        }
        // The last argument can be an unknown option or a known one lacking its value; the names
        // are not compared yet, so the message allows for both.
        if (i + 1 >= argc) {
            fail("unknown option or missing value: " + option + "\n" + usage);
        }
        const char* value = argv[++i];
        if (option == "--db")
            options.db = value;
        else if (option == "--host")
            options.http.host = value;
        else if (option == "--port")
            options.http.port = static_cast<int>(number(option, value));
        else if (option == "--site")
            options.http.siteFolder = value;
        else if (option == "--site-origin")
            options.api.siteOrigin = value;
        else if (option == "--site-url")
            options.api.siteUrl = value;
        else if (option == "--user")
            options.user = value;
        else if (option == "--checkers")
            options.checkers = std::max(1, static_cast<int>(number(option, value)));
        else if (option == "--check-queue")
            options.checkQueue = static_cast<int>(number(option, value));
        else if (option == "--check-queue-per-network")
            options.checkQueuePerNetwork = std::max(1, static_cast<int>(number(option, value)));
        else if (option == "--check-program")
            options.checkProgram = value;
        else if (option == "--check-cpu-seconds")
            options.checkCpuSeconds = std::max(0.01, number(option, value));
        else if (option == "--threads")
            options.http.threads = std::max(1, static_cast<int>(number(option, value)));
        else if (option == "--io-threads")
            options.http.ioThreads = std::max(1, static_cast<int>(number(option, value)));
        else if (option == "--max-queued-requests")
            options.http.queuedRequests = static_cast<int>(number(option, value));
        else if (option == "--max-connections")
            options.http.maxConnections = std::max(1, static_cast<int>(number(option, value)));
        else if (option == "--connections-per-network")
            options.http.connectionsPerNetwork = std::max(1, static_cast<int>(number(option, value)));
        else if (option == "--trusted-proxy") {
            const auto range = IpRange::parse(value);
            if (!range) {
                fail(std::string("--trusted-proxy takes ADDRESS or ADDRESS/BITS, not \"") + value + "\"");
            }
            options.http.networks.trustedProxies.push_back(*range);
        } else if (option == "--ipv4-prefix")
            options.http.networks.ipv4Bits = std::min(32, static_cast<int>(number(option, value)));
        else if (option == "--ipv6-prefix")
            options.http.networks.ipv6Bits = std::min(128, static_cast<int>(number(option, value)));
        else if (option == "--idle-seconds")
            options.http.idleTime = milliseconds(option, value);
        else if (option == "--head-seconds")
            options.http.headTime = milliseconds(option, value);
        else if (option == "--min-bytes-per-second")
            options.http.minimumBytesPerSecond = std::max(1.0, number(option, value));
        else if (option == "--drain-seconds")
            options.http.drainTime = milliseconds(option, value);
        else if (option == "--submits-per-minute")
            options.api.submitsPerMinute = number(option, value);
        else if (option == "--submit-burst")
            options.api.submitBurst = number(option, value);
        else if (option == "--reads-per-minute")
            options.api.readsPerMinute = number(option, value);
        else if (option == "--read-burst")
            options.api.readBurst = number(option, value);
        else if (option == "--table-cache-ms")
            options.api.tableCacheMilliseconds = static_cast<int>(number(option, value));
        else
            fail("unknown option: " + option + "\n" + usage);
    }
    // Four checkers give a queue of 16, then 8 for each network, then 4 + 16 + 4 = 24 submit
    // threads. Each step uses the one before, so the order has to stay.
    if (options.checkQueue < 0) {
        options.checkQueue = options.checkers * 4;
    }
    if (options.checkQueuePerNetwork < 0) {
        // At least one, since half of a queue of 0 or 1 would leave no network any place.
        options.checkQueuePerNetwork = std::max(1, options.checkQueue / 2);
    }
    // A thread for each check running or waiting, and a few for the answers that need none.
    options.http.submitThreads = options.checkers + options.checkQueue + 4;
    // The HTTP side takes its limit from the API's, so the two cannot disagree about how large a
    // body may be.
    options.http.limits.bodyBytes = options.api.bodyLimit;
    options.http.stopOnSignals = true;
    return options;
}

// Started as root: become the given user (nobody unless told) before touching the database.
void dropPrivileges(std::string user) {
    // Only root can change user. A user asked for without root is an error rather than a silent
    // run under the wrong account; with none asked for, the server stays who it is.
    if (::geteuid() != 0) {
        if (!user.empty()) {
            fail("--user needs the server to be started as root");
        }
        return;
    }
    if (user.empty()) {
        user = "nobody";
    }
    const passwd* account = ::getpwnam(user.c_str());
    // An account with user id 0 is root under another name and is refused like a missing one.
    if (account == nullptr || account->pw_uid == 0) {
        fail("will not run as root: no user \"" + user + "\" to become (--user NAME)");
    }
    // The groups go first, because after setuid the process no longer has the right to change
    // them. The last call has to fail: if it succeeds, root could still be taken back.
    if (::setgroups(0, nullptr) != 0 || ::setgid(account->pw_gid) != 0 || ::setuid(account->pw_uid) != 0 ||
        ::setuid(0) == 0) {
        fail("could not become the user \"" + user + "\"");
    }
}

// The checkers are this program again. Started as root, the server then runs
// as a user who may not reach the program's folder (a build in root's home),
// so it starts them through a descriptor of the program opened now, which
// needs no path; the checkers inherit it, on purpose.
std::string ownProgram(const char* argv0) {
    // Left open for as long as the process runs. In a checker /proc/self means the checker, which
    // has inherited the descriptor under the same number, so the path works there too.
    const int program = ::open("/proc/self/exe", O_RDONLY);
    if (program >= 0) {
        return "/proc/self/fd/" + std::to_string(program);
    }
    // Without the descriptor, the path behind the link is used, and argv[0] if even that cannot be
    // read. The error code keeps this from throwing, as main calls it outside its try block.
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : path.string();
}

// The same for the site's folder, which the server reads after dropping root.
std::string heldFolder(const std::string& folder) {
    if (folder.empty()) {
        return folder;
    }
    // Closed in the checkers, unlike the program's descriptor, as only this process uses the path.
    // If the folder cannot be opened, its name is passed on unchanged.
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return held >= 0 ? "/proc/self/fd/" + std::to_string(held) : folder;
}

}  // namespace

// Runs either as one checker or as the server. The server opens what needs root, gives root up,
// and then builds store, checkers, API and HTTP server, each on the ones before; they are
// destroyed in the reverse order.
int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (options.checkWorker) {
        // Below the threads that answer requests: a flood of checks slows the checks, not the reads.
        errno = 0;
        // -1 can also be a proper new nice value, so only errno, cleared just before, tells a
        // failure. A failure is reported and the checker works on at its old priority.
        if (::nice(10) == -1 && errno != 0) {
            std::perror("brixfall-server: nice");
        }
        return runCheckWorker(0, 1, options.checkCpuSeconds, checkTapeHere);
    }
    // This and heldFolder have to come before dropPrivileges, since afterwards the paths may be
    // out of reach.
    const std::string program = ownProgram(argv[0]);
    try {
        HttpOptions http = options.http;
        http.siteFolder = heldFolder(http.siteFolder);
        dropPrivileges(options.user);
        // Opened as the new user, so a database file created here belongs to that user and can be
        // written later.
        const std::unique_ptr<Store> store = openStore(options.db);
        CheckerPoolOptions pool;
        // The checker reads these arguments with the same parse, so a limit of 2 travels as
        // "2.000000". A program given with --check-program has to understand them as well.
        pool.command = {options.checkProgram.empty() ? program : options.checkProgram, "--check-worker",
                        "--check-cpu-seconds", std::to_string(options.checkCpuSeconds)};
        pool.workers = options.checkers;
        pool.queueLimit = options.checkQueue;
        pool.networkQueueLimit = options.checkQueuePerNetwork;
        pool.cpuSeconds = options.checkCpuSeconds;
        ProcessCheckerPool checkers(pool);
        Api api(*store, checkers, options.api);
        HttpServer http_server(api, http);
        const int port = http_server.bind();
        // fail leaves the process from here; the catch below is not involved.
        if (port < 0) {
            fail("cannot listen on " + http.host + ":" + std::to_string(http.port));
        }
        // A PostgreSQL address can contain a password, so only the word is printed for it. The
        // port is the one bind returned, not the one asked for.
        std::cerr << "brixfall-server: listening on http://" << http.host << ':' << port << "/ (database "
                  << (options.db.starts_with("postgres") ? "PostgreSQL" : options.db) << ", schema version "
                  << store->schemaVersion() << ", " << options.checkers << " checkers)" << std::endl;
        for (const std::string& note : store->openingNotes()) {
            std::cerr << "brixfall-server: " << note << std::endl;
        }
        // SIGTERM or SIGINT: no new connections, the requests under way finished, then 0.
        if (!http_server.run()) {
            std::cerr << "brixfall-server: stopped with requests still under way" << std::endl;
            return 1;
        }
    } catch (const StoreError& error) {
        // Only store errors are turned into a message and status 2. The objects of the try block
        // are already destroyed here.
        fail(error.what());
    }
    return 0;
}
