// brixfall-server: the world hall of fame. Believes a score only when its tape
// plays to it. See docs/server.md.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "server/api.h"
#include "server/backup.h"
#include "server/checker_pool.h"
#include "server/http_server.h"
#include "server/store.h"

namespace {

using namespace brixfall::server;

// The cores this process may run on (taskset, a cgroup's cpuset), not all the machine has.
int usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return std::max(1, CPU_COUNT(&cores));
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

struct Options {
    std::string db = "world.sqlite";
    std::string user;
    HttpOptions http;
    ApiOptions api;
    int checkers = std::max(1, usableCores() / 2);
    int checkQueue = -1;
    int checkQueuePerNetwork = -1;
    std::string checkProgram;
    double checkCpuSeconds = 2.0;
    bool checkWorker = false;
    std::string backupTo;
    std::string readDb;
    std::string adminTokenFile;
    long long hideId = 0;  // --hide ID or --show ID
    bool hide = true;
    std::string reason;
};

constexpr const char* usage =
    "usage: brixfall-server [--db FILE|postgresql://...] [--host ADDRESS] [--port N]\n"
    "         [--site FOLDER] [--site-origin ORIGIN] [--site-url URL] [--user NAME]\n"
    "         [--checkers N] [--check-queue N] [--check-queue-per-network N]\n"
    "         [--check-cpu-seconds S] [--check-program FILE] [--threads N]\n"
    "         [--io-threads N] [--max-queued-requests N] [--max-connections N]\n"
    "         [--connections-per-network N] [--trusted-proxy ADDRESS[/BITS]]...\n"
    "         [--ipv4-prefix BITS] [--ipv6-prefix BITS] [--idle-seconds S] [--head-seconds S]\n"
    "         [--min-bytes-per-second N] [--drain-seconds S] [--stop-notice-seconds S]\n"
    "         [--read-db postgresql://...] [--admin-token-file FILE]\n"
    "         [--operator-address ADDRESS[/BITS]]...\n"
    "         [--submits-per-minute R] [--submit-burst N]\n"
    "         [--reads-per-minute R] [--read-burst N] [--table-cache-ms MS] [--quiet]\n"
    "       brixfall-server --db FILE --backup COPY\n"
    "       brixfall-server --db FILE|postgresql://... --hide ID|--show ID --reason TEXT\n";

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "brixfall-server: " << message << '\n';
    std::exit(2);
}

double number(const std::string& option, const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || value < 0) {
        fail(option + " takes a number that is not negative, not \"" + text + "\"");
    }
    return value;
}

std::chrono::milliseconds milliseconds(const std::string& option, const char* text) {
    return std::chrono::milliseconds(static_cast<long long>(std::max(0.001, number(option, text)) * 1000));
}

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
        else if (option == "--backup")
            options.backupTo = value;
        else if (option == "--read-db")
            options.readDb = value;
        else if (option == "--admin-token-file")
            options.adminTokenFile = value;
        else if (option == "--hide" || option == "--show") {
            options.hideId = static_cast<long long>(number(option, value));
            options.hide = option == "--hide";
        } else if (option == "--reason")
            options.reason = value;
        else if (option == "--operator-address") {
            const auto range = IpRange::parse(value);
            if (!range) {
                fail(std::string("--operator-address takes ADDRESS or ADDRESS/BITS, not \"") + value + "\"");
            }
            options.api.operatorAddresses.push_back(*range);
        } else if (option == "--stop-notice-seconds")
            options.http.stopNotice = milliseconds(option, value);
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
    if (options.checkQueue < 0) {
        options.checkQueue = options.checkers * 4;
    }
    if (options.checkQueuePerNetwork < 0) {
        options.checkQueuePerNetwork = std::max(1, options.checkQueue / 2);
    }
    // A thread for each check running or waiting, and a few for the answers that need none.
    options.http.submitThreads = options.checkers + options.checkQueue + 4;
    options.http.limits.bodyBytes = options.api.bodyLimit;
    options.http.stopOnSignals = true;
    return options;
}

// Started as root: become the given user (nobody unless told) before touching the database.
void dropPrivileges(std::string user) {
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
    if (account == nullptr || account->pw_uid == 0) {
        fail("will not run as root: no user \"" + user + "\" to become (--user NAME)");
    }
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
    const int program = ::open("/proc/self/exe", O_RDONLY);
    if (program >= 0) {
        return "/proc/self/fd/" + std::to_string(program);
    }
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : path.string();
}

// The same for the site's folder, which the server reads after dropping root.
std::string heldFolder(const std::string& folder) {
    if (folder.empty()) {
        return folder;
    }
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return held >= 0 ? "/proc/self/fd/" + std::to_string(held) : folder;
}

// A copy of a SQLite database that may be in use; PostgreSQL has pg_dump.
int backUp(const Options& options) {
    if (options.db.starts_with("postgres")) {
        fail("--backup copies a SQLite file; back up PostgreSQL with pg_dump (docs/server.md)");
    }
    try {
        backupSqlite(options.db, options.backupTo);
    } catch (const StoreError& error) {
        fail(error.what());
    }
    std::cerr << "brixfall-server: " << options.db << " copied to " << options.backupTo << '\n';
    return 0;
}

// The operator's token: the file's first line. Read before dropping root (the
// file is best root's or the service's alone), never shown anywhere.
std::string readAdminToken(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        fail("cannot read the admin token file " + file + ": " + std::strerror(errno));
    }
    struct stat status {};
    std::string token;
    if (::fstat(fd, &status) == 0 && (status.st_mode & S_IROTH) != 0) {
        ::close(fd);
        fail("the admin token file " + file +
             " may be read by anyone: make it the server's alone (chmod 600)");
    }
    char buffer[512];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0 && token.size() < 4096;) {
        token.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    token = token.substr(0, token.find_first_of("\r\n"));
    if (token.size() < 16) {
        fail("the admin token in " + file + " is shorter than 16 characters");
    }
    return token;
}

// The operator on the machine hides an entry or shows it again, with a reason for the audit.
int hideOrShow(const Options& options) {
    if (options.reason.empty()) {
        fail("--hide and --show need --reason TEXT (kept in the audit table)");
    }
    const passwd* account = ::getpwuid(::getuid());
    const std::string actor = "command line (uid " + std::to_string(::getuid()) +
                              (account ? ", " + std::string(account->pw_name) : std::string()) + ")";
    // The database's files stay the server's user's, as when the server writes them.
    dropPrivileges(options.user);
    try {
        const std::unique_ptr<Store> store = openStore(options.db);
        const HideOutcome outcome =
            store->setHidden(options.hideId, options.hide,
                             AuditRecord{0, static_cast<std::int64_t>(std::time(nullptr)), "", options.hideId,
                                         options.reason, actor});
        const std::string game = "game " + std::to_string(options.hideId);
        const char* state = options.hide ? "hidden" : "shown";
        if (outcome == HideOutcome::NoSuchGame) {
            fail("there is no " + game);
        }
        std::cerr << "brixfall-server: " << game
                  << (outcome == HideOutcome::Changed ? " is now " : " was already ") << state
                  << " (written to the audit table)\n";
    } catch (const StoreError& error) {
        fail(error.what());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (options.checkWorker) {
        // Below the threads that answer requests: a flood of checks slows the checks, not the reads.
        errno = 0;
        if (::nice(10) == -1 && errno != 0) {
            std::perror("brixfall-server: nice");
        }
        return runCheckWorker(0, 1, options.checkCpuSeconds, checkTapeHere);
    }
    if (!options.backupTo.empty()) {
        return backUp(options);
    }
    if (options.hideId != 0) {
        return hideOrShow(options);
    }
    const std::string program = ownProgram(argv[0]);
    try {
        HttpOptions http = options.http;
        http.siteFolder = heldFolder(http.siteFolder);
        ApiOptions apiOptions = options.api;
        if (!options.adminTokenFile.empty()) {
            apiOptions.adminToken = readAdminToken(options.adminTokenFile);
        }
        dropPrivileges(options.user);
        const std::unique_ptr<Store> store = openStore(options.db, options.readDb);
        CheckerPoolOptions pool;
        pool.command = {options.checkProgram.empty() ? program : options.checkProgram, "--check-worker",
                        "--check-cpu-seconds", std::to_string(options.checkCpuSeconds)};
        pool.workers = options.checkers;
        pool.queueLimit = options.checkQueue;
        pool.networkQueueLimit = options.checkQueuePerNetwork;
        pool.cpuSeconds = options.checkCpuSeconds;
        ProcessCheckerPool checkers(pool);
        Api api(*store, checkers, apiOptions);
        HttpServer http_server(api, http);
        const int port = http_server.bind();
        if (port < 0) {
            fail("cannot listen on " + http.host + ":" + std::to_string(http.port));
        }
        std::cerr << "brixfall-server: listening on http://" << http.host << ':' << port << "/ (database "
                  << (options.db.starts_with("postgres") ? "PostgreSQL" : options.db) << ", schema version "
                  << store->schemaVersion() << ", " << options.checkers << " checkers"
                  << (options.readDb.empty() ? "" : ", reads from a replica")
                  << (apiOptions.adminToken.empty() ? "" : ", admin API on") << ")" << std::endl;
        for (const std::string& note : store->openingNotes()) {
            std::cerr << "brixfall-server: " << note << std::endl;
        }
        // SIGTERM or SIGINT: no new connections, the requests under way finished, then 0.
        if (!http_server.run()) {
            std::cerr << "brixfall-server: stopped with requests still under way" << std::endl;
            return 1;
        }
    } catch (const StoreError& error) {
        fail(error.what());
    }
    return 0;
}
