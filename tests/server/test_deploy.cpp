// The deployment in deploy/: HAProxy with deploy/haproxy.cfg on a free
// loopback port in front of the real server, and the attacks tried through it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "databases.h"
#include "server/store.h"
#include "server_process.h"
#include "tapes.h"

namespace brixfall::server {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::get;
using testing::post;
using testing::RawConnection;
using testing::serverFolder;
using testing::ServerProcess;

std::string haproxyProgram() {
    std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/local/sbin";
    for (std::size_t at = 0; at <= path.size();) {
        const auto colon = std::min(path.find(':', at), path.size());
        const std::string candidate = path.substr(at, colon - at) + "/haproxy";
        if (colon > at && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        at = colon + 1;
    }
    return {};
}

int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

// HAProxy in the foreground with the project's config, sending to the server.
class Haproxy {
public:
    Haproxy(const std::string& program, int serverPort) : Haproxy(program, std::vector<int>{serverPort}) {}
    // Up to three servers; `more` adds to the environment ("NAME=value").
    Haproxy(const std::string& program, const std::vector<int>& serverPorts,
            std::vector<std::string> more = {}) {
        port_ = freePort();
        std::vector<std::string> environment = std::move(more);
        environment.push_back("BRIXFALL_LISTEN=127.0.0.1:" + std::to_string(port_));
        for (std::size_t i = 0; i < serverPorts.size(); ++i) {
            environment.push_back("BRIXFALL_SERVER" + (i == 0 ? std::string() : std::to_string(i + 1)) +
                                  "=127.0.0.1:" + std::to_string(serverPorts[i]));
        }
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        std::vector<std::string> command = {program, "-db", "-f",
                                            std::string(BRIXFALL_SOURCE_DIR) + "/deploy/haproxy.cfg"};
        std::vector<char*> argv, envp;
        for (std::string& part : command) argv.push_back(part.data());
        for (std::string& part : environment) envp.push_back(part.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        // Up once a read comes back through it (its first check of the server passed).
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                ADD_FAILURE() << "HAProxy ended at its start";
                return;
            }
            if (answers()) {
                return;
            }
        }
        ADD_FAILURE() << "HAProxy did not answer on port " << port_;
    }
    ~Haproxy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Haproxy(const Haproxy&) = delete;
    Haproxy& operator=(const Haproxy&) = delete;
    int port() const { return port_; }

private:
    bool answers() const {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        return connected && RawConnection(port_).ask(get("/api/tables")).status == 200;
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

constexpr const char* tapeType = "Content-Type: application/x-brixfall-replay\r\n";

class DeployTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = haproxyProgram();
        if (program_.empty()) {
            GTEST_SKIP() << "no haproxy (tools/install-dependencies.sh test installs it)";
        }
    }
    std::string program_;
};

// What the server refuses directly it refuses behind the proxy too (or the
// proxy refuses it first), and a game sent through it is stored.
TEST_F(DeployTest, TheAttacksThroughHaproxyAreRefusedAsDirectly) {
    ServerProcess server(serverFolder("deploy-attacks") / "world.sqlite",
                         {"--trusted-proxy", "127.0.0.1", "--submits-per-minute", "0", "--quiet"});
    Haproxy proxy(program_, server.port());
    const std::string tape = testing::goldenTape("hard");
    ASSERT_EQ(RawConnection(proxy.port()).ask(post(tape, tapeType)).status, 201);
    std::string headers, ranges = "bytes=0-";
    for (int i = 0; i < 100000; ++i) headers += "X-" + std::to_string(i) + ": v\r\n";
    while (ranges.size() < 7800) ranges += ",0-";
    const std::string head = "POST /api/games HTTP/1.1\r\nHost: world\r\n" + std::string(tapeType);
    const struct {
        std::string what;
        std::string request;
        std::vector<int> statuses;
    } cases[] = {
        {"a compressed body", post(tape, std::string(tapeType) + "Content-Encoding: br\r\n"), {415}},
        {"two lengths", head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef", {400}},
        {"a header flood", get("/api/tables", headers), {400, 431}},
        {"another type", post(tape, "Content-Type: text/plain\r\n"), {415}},
        {"a NUL in the path", get("/world%00.html"), {404}},
        {"many ranges", get("/api/games/1/tape", "Range: " + ranges + "\r\n"), {200}},
        {"the same game again", post(tape, tapeType), {200}},
    };
    for (const auto& each : cases) {
        RawConnection connection(proxy.port());
        connection.send(each.request);
        const Answer answer = connection.read();
        EXPECT_NE(std::find(each.statuses.begin(), each.statuses.end(), answer.status), each.statuses.end())
            << each.what << ": " << answer.status << ' ' << answer.body;
        if (each.what == "many ranges") {
            EXPECT_EQ(answer.body, tape);
        }
    }
}

// Behind the proxy the server limits the clients, each by its own address as
// the proxy saw it; an X-Forwarded-For the client wrote itself changes nothing.
TEST_F(DeployTest, TheServerLimitsEachClientBehindTheProxyByItsOwnAddress) {
    ServerProcess server(
        serverFolder("deploy-limits") / "world.sqlite",
        {"--trusted-proxy", "127.0.0.1", "--submits-per-minute", "1", "--submit-burst", "1"});
    Haproxy proxy(program_, server.port());
    const struct {
        std::string from, tape, forged;
        int status;
    } cases[] = {
        {"127.0.0.2", "classic", "", 201},
        {"127.0.0.2", "hard", "", 429},
        {"127.0.0.2", "hard", "198.51.100.1", 429},  // a forged address is not a fresh one
        {"127.0.0.3", "hard", "127.0.0.2", 201},     // nor is another's address a limit for it
    };
    for (const auto& each : cases) {
        const std::string forged = each.forged.empty() ? "" : "X-Forwarded-For: " + each.forged + "\r\n";
        const Answer answer = RawConnection(proxy.port(), each.from)
                                  .ask(post(testing::goldenTape(each.tape), tapeType + forged));
        EXPECT_EQ(answer.status, each.status) << each.from << ' ' << each.tape << ": " << answer.body;
    }
    server.end(SIGTERM);
    int fromThird = 0;
    for (const std::string& line : server.logLines()) {
        fromThird += line.find(" 127.0.0.3 POST /api/games 201 ") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(fromThird, 1) << "the log names the client, not the proxy";
}

// Clients trickling their heads through the proxy are closed by it in its
// time, and reads go on through it meanwhile.
TEST_F(DeployTest, SlowClientsAreClosedByTheProxyAndReadsGoOn) {
    ServerProcess server(serverFolder("deploy-slow") / "world.sqlite",
                         {"--trusted-proxy", "127.0.0.1", "--quiet"});
    Haproxy proxy(program_, server.port());
    const std::string trickled = get("/api/tables", "X-Pad: " + std::string(400, 'a') + "\r\n");
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawConnection>(proxy.port(), "127.2.0." + std::to_string(i + 1)));
    }
    std::atomic<bool> trickling = true;
    std::thread trickle([&] {
        for (std::size_t at = 0; trickling && at < trickled.size(); ++at) {
            for (auto& connection : slow) connection->send(trickled.substr(at, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    });
    int answered = 0, asked = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         std::chrono::steady_clock::now() < until; ++asked) {
        answered += RawConnection(proxy.port()).ask(get("/api/tables")).status == 200 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(answered, asked);
    for (auto& connection : slow) {
        EXPECT_TRUE(connection->closedWithin(std::chrono::seconds(6)));  // HAProxy's http-request time, 5 s
    }
    trickling = false;
    trickle.join();
}

// ---- Three servers on one PostgreSQL behind HAProxy ----

constexpr int checkIntervalMs = 300;

// HAProxy's view of each server ("UP", "DOWN", ...), from its stats socket.
std::map<std::string, std::string> serverStates(const std::string& socketPath) {
    std::map<std::string, std::string> states;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return states;
    }
    const std::string command = "show stat\n";
    ::send(fd, command.data(), command.size(), MSG_NOSIGNAL);
    std::string csv;
    char bytes[8192];
    for (ssize_t got; (got = ::recv(fd, bytes, sizeof bytes, 0)) > 0;) {
        csv.append(bytes, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::istringstream lines(csv);
    std::vector<std::string> columns;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line.starts_with("# ") ? line.substr(2) : line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        if (line.starts_with("# ")) {
            columns = fields;
            continue;
        }
        const auto status = std::find(columns.begin(), columns.end(), "status");
        const auto at = static_cast<std::size_t>(status - columns.begin());
        if (fields.size() > at && fields[0] == "servers" && fields[1].starts_with("world")) {
            states[fields[1]] = fields[at];
        }
    }
    return states;
}

// Steady reads and submissions through the balancer from a few threads, each
// with one request in flight at a time; every answer kept. Paced to stay
// under the balancer's own limit per client address (2000 in 10 s).
class Load {
public:
    Load(int port, std::vector<std::string> tapes, int readers = 4, int senders = 2)
        : tapes_(std::move(tapes)) {
        for (int i = 0; i < readers + senders; ++i) {
            threads_.emplace_back([this, port, reading = i < readers] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                client.set_read_timeout(20, 0);
                while (running_) {
                    reading ? read(client) : send(client);
                }
            });
        }
    }
    ~Load() { stop(); }
    void stop() {
        running_ = false;
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }
    int answered() const { return answered_; }
    std::vector<std::string> failures() {
        std::lock_guard lock(mutex_);
        return failures_;
    }
    std::map<long long, std::string> acknowledged() {  // id: the name answered
        std::lock_guard lock(mutex_);
        return acknowledged_;
    }

private:
    void read(httplib::Client& client) {
        note("GET /api/tables", client.Get("/api/tables?limit=5"), {200});
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    void send(httplib::Client& client) {
        const std::size_t next = next_++ % tapes_.size();
        const auto answer = client.Post("/api/games", tapes_[next], "application/x-brixfall-replay");
        if (note("POST a game", answer, {200, 201})) {
            const json body = json::parse(answer->body);
            std::lock_guard lock(mutex_);
            acknowledged_[body["entry"]["id"].get<long long>()] = body["entry"]["name"];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool note(const char* what, const httplib::Result& answer, std::initializer_list<int> good) {
        ++answered_;
        if (answer && std::find(good.begin(), good.end(), answer->status) != good.end()) {
            return true;
        }
        std::lock_guard lock(mutex_);
        failures_.push_back(std::string(what) + ": " +
                            (answer ? std::to_string(answer->status) + " " + answer->body
                                    : httplib::to_string(answer.error())));
        return false;
    }

    std::vector<std::string> tapes_;
    std::atomic<bool> running_ = true;
    std::atomic<std::size_t> next_ = 0;
    std::atomic<int> answered_ = 0;
    std::mutex mutex_;
    std::vector<std::string> failures_;
    std::map<long long, std::string> acknowledged_;
    std::vector<std::thread> threads_;
};

json tableOf(int port) {
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Get("/api/tables?limit=100");
    return answer && answer->status == 200 ? json::parse(answer->body) : json();
}

bool tableHolds(const json& table, long long id) {
    for (const json& entry : table["entries"]) {
        if (entry["id"] == id) return true;
    }
    return false;
}

class ClusterTest : public DeployTest {
protected:
    void SetUp() override {
        DeployTest::SetUp();
        if (IsSkipped()) return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        database_ =
            testing::freshDatabase(testing::Backend::Postgres, std::string("cluster_") + test->name());
        if (database_.empty()) {
            GTEST_SKIP() << "PostgreSQL was not started for this run (tests/server/postgres.sh)";
        }
        stats_ = (testing::scratchFolder() / (std::string(test->name()).substr(0, 20) + ".stats")).string();
        for (int i = 0; i < 3; ++i) {
            startServer();
        }
        std::vector<int> ports;
        for (const auto& server : servers_) ports.push_back(server->port());
        proxy_ = std::make_unique<Haproxy>(
            program_, ports,
            std::vector<std::string>{"BRIXFALL_CHECK_INTERVAL=" + std::to_string(checkIntervalMs) + "ms",
                                     "BRIXFALL_STATS_SOCKET=" + stats_});
        waitForStates({"UP", "UP", "UP"});
    }
    void startServer() {
        // The notice covers the balancer's two failed checks before it stops sending.
        servers_.push_back(std::make_unique<ServerProcess>(
            database_, std::vector<std::string>{"--trusted-proxy", "127.0.0.1", "--submits-per-minute", "0",
                                                "--reads-per-minute", "0", "--quiet", "--stop-notice-seconds",
                                                std::to_string(3.0 * checkIntervalMs / 1000)}));
    }
    std::vector<std::string> states() {
        const auto found = serverStates(stats_);
        std::vector<std::string> each;
        for (int i = 1; i <= 3; ++i) {
            const auto state = found.find("world" + std::to_string(i));
            each.push_back(state == found.end() ? "?" : state->second.substr(0, state->second.find(' ')));
        }
        return each;
    }
    // Waits (up to 20 s) for HAProxy to see the servers so; the time it took.
    std::chrono::milliseconds waitForStates(const std::vector<std::string>& wanted) {
        const auto start = std::chrono::steady_clock::now();
        while (states() != wanted && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(states(), wanted);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start);
    }
    // Every acknowledged game is stored, with the name it was acknowledged with.
    void expectStored(const std::map<long long, std::string>& acknowledged, int port) {
        httplib::Client client("127.0.0.1", port);
        for (const auto& [id, name] : acknowledged) {
            const auto answer = client.Get("/api/games/" + std::to_string(id));
            ASSERT_TRUE(answer && answer->status == 200) << "game " << id;
            EXPECT_EQ(json::parse(answer->body)["entry"]["name"], name) << "game " << id;
        }
    }

    std::string database_;
    std::string stats_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    std::unique_ptr<Haproxy> proxy_;
};

// After its 201 a game is in every server's table, though each had the
// table cached just before; a game sent to all three at once under three
// names is stored once, with the name of the one answered 201, and takes one id.
TEST_F(ClusterTest, AGameIsInEveryServersTableRightAfterIts201AndARaceStoresItOnce) {
    const std::vector<std::string> games = testing::recordedGames(12);
    long long lastId = 0;
    int firstReadMisses = 0;
    httplib::Client balancer("127.0.0.1", proxy_->port());
    for (std::size_t g = 0; g < 8; ++g) {
        for (const auto& server : servers_) tableOf(server->port());  // cached on each
        const auto answer = balancer.Post("/api/games", games[g], "application/x-brixfall-replay");
        ASSERT_TRUE(answer && answer->status == 201) << (answer ? answer->body : "no answer");
        const long long id = json::parse(answer->body)["entry"]["id"];
        EXPECT_EQ(id, lastId + 1) << "ids follow each other";
        lastId = id;
        for (std::size_t s = 0; s < servers_.size(); ++s) {
            // The other servers hear of the game from PostgreSQL's notice,
            // which on an idle machine is there before the next request; on
            // a loaded one it may come a few milliseconds late. Counted, and
            // a table that stays stale fails.
            const auto start = std::chrono::steady_clock::now();
            bool holds = tableHolds(tableOf(servers_[s]->port()), id);
            firstReadMisses += holds ? 0 : 1;
            while (!holds && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                holds = tableHolds(tableOf(servers_[s]->port()), id);
            }
            EXPECT_TRUE(holds) << "game " << id << ", server " << s + 1
                               << ": still not in its table 2 s after its 201";
        }
        for (int again = 0; again < 3; ++again) {
            EXPECT_TRUE(tableHolds(tableOf(proxy_->port()), id)) << "game " << id << " through HAProxy";
        }
    }
    std::cout << "a table read at once after a 201 missed the game " << firstReadMisses << " times in 24\n";
    RecordProperty("first_read_misses", firstReadMisses);
    for (std::size_t g = 8; g < games.size(); ++g) {
        std::vector<std::string> copies;
        for (int i = 0; i < 3; ++i) {
            copies.push_back(testing::forged(games[g], [i](console::Tape& tape) {
                tape.outcome.name = "Racer " + std::to_string(i + 1);
            }));
        }
        std::vector<std::pair<int, json>> answers(3);
        std::vector<std::thread> racers;
        for (int i = 0; i < 3; ++i) {
            racers.emplace_back([&, i] {
                httplib::Client direct("127.0.0.1", servers_[static_cast<std::size_t>(i)]->port());
                const auto answer = direct.Post("/api/games", copies[static_cast<std::size_t>(i)],
                                                "application/x-brixfall-replay");
                if (answer)
                    answers[static_cast<std::size_t>(i)] = {answer->status, json::parse(answer->body)};
            });
        }
        for (std::thread& racer : racers) racer.join();
        const auto first =
            std::find_if(answers.begin(), answers.end(), [](const auto& a) { return a.first == 201; });
        ASSERT_NE(first, answers.end()) << "no 201 in the race of game " << g;
        EXPECT_EQ(first->second["entry"]["id"], lastId + 1);
        lastId = first->second["entry"]["id"];
        for (const auto& [status, body] : answers) {
            EXPECT_TRUE(status == 201 ? &body == &first->second : status == 200)
                << status << ' ' << body.dump();
            EXPECT_EQ(body["entry"], first->second["entry"]);
        }
    }
    EXPECT_EQ(tableOf(proxy_->port())["entries"].size(), 12u);
}

// SIGTERM to one of three under a steady load: it says it is not ready, the
// balancer stops sending to it, it finishes what it has and ends with 0; no
// request fails and every acknowledged game is stored.
TEST_F(ClusterTest, ASigtermUnderLoadFailsNoRequestAndLosesNoGame) {
    Load load(proxy_->port(), testing::recordedGames(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const int status = servers_[1]->end(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    waitForStates({"UP", "DOWN", "UP"});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    load.stop();
    EXPECT_EQ(load.failures(), std::vector<std::string>{});
    EXPECT_GT(load.answered(), 50);
    EXPECT_FALSE(load.acknowledged().empty());
    expectStored(load.acknowledged(), servers_[0]->port());
}

// SIGKILL to one of three under a steady load: at most the requests it held
// fail, the balancer marks it down within its check interval, and every
// acknowledged game is stored.
TEST_F(ClusterTest, ASigkillUnderLoadFailsOnlyTheRequestsItHeld) {
    Load load(proxy_->port(), testing::recordedGames(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const auto killedAt = std::chrono::steady_clock::now();
    servers_[2]->end(SIGKILL);
    const auto markedDown = waitForStates({"UP", "UP", "DOWN"});
    EXPECT_LE(markedDown.count(), 2 * checkIntervalMs + 500) << "ms from the kill to HAProxy's mark";
    const std::size_t failedThen = load.failures().size();
    const auto sinceKill = std::chrono::steady_clock::now() - killedAt;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    load.stop();
    EXPECT_LE(failedThen, 6u) << "more failed than the load had in flight";
    EXPECT_EQ(load.failures().size(), failedThen)
        << "failed after HAProxy marked it down, "
        << std::chrono::duration_cast<std::chrono::milliseconds>(sinceKill).count() << " ms after the kill";
    expectStored(load.acknowledged(), servers_[0]->port());
}

// ---- Reads from a streaming replica ----

// A streaming replica of the test run's PostgreSQL (pg_basebackup), stopped
// and removed at the end.
class Replica {
public:
    explicit Replica(const std::string& primaryFolder)
        : folder_((testing::scratchFolder() / "replica").string()) {
        const std::string command = std::string(BRIXFALL_SOURCE_DIR) + "/tests/server/postgres.sh replica '" +
                                    folder_ + "' '" + primaryFolder + "' >/dev/null";
        started_ = std::system(command.c_str()) == 0;
        made_ = true;
    }
    ~Replica() { stop(); }
    Replica(const Replica&) = delete;
    Replica& operator=(const Replica&) = delete;
    // Also what a failed start left.
    void stop() {
        if (made_) {
            const std::string command =
                std::string(BRIXFALL_SOURCE_DIR) + "/tests/server/postgres.sh stop '" + folder_ + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
            made_ = started_ = false;
        }
    }
    bool started() const { return started_; }
    // The same database on the replica.
    std::string url(const std::string& primaryUrl) const {
        return primaryUrl.substr(0, primaryUrl.find("?host=")) +
               "?host=" + std::filesystem::canonical(folder_).string();
    }

private:
    std::string folder_;
    bool made_ = false;
    bool started_ = false;
};

double metric(int port, const std::string& line) {
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Get("/metrics");
    if (!answer) return -1;
    const auto at = answer->body.find("\n" + line + " ");
    return at == std::string::npos ? -1 : std::stod(answer->body.substr(at + line.size() + 2));
}

// Tables and lookups come from the replica while it has every game the
// server knows of; one that lags or is gone sends them to the primary, and
// the metrics say so.
TEST(ReplicaTest, ReadsGoToTheReplicaUnlessItLagsOrIsGone) {
    const char* primary = std::getenv("BRIXFALL_TEST_POSTGRES");
    const std::string database = testing::freshDatabase(testing::Backend::Postgres, "replica_reads");
    if (database.empty() || primary == nullptr) {
        GTEST_SKIP() << "PostgreSQL was not started for this run (tests/server/postgres.sh)";
    }
    // The schema first, so that the replica has it.
    openStore(database);
    Replica replica(primary);
    ASSERT_TRUE(replica.started()) << "pg_basebackup or the replica's start failed";
    const std::string replicaUrl = replica.url(database);
    ServerProcess server(database, {"--read-db", replicaUrl, "--submits-per-minute", "0", "--quiet"});
    httplib::Client client("127.0.0.1", server.port());
    const std::vector<std::string> games = testing::recordedGames(3);
    const std::string viaReplica = "brixfall_replica_reads_total{went=\"replica\"}";
    const std::string behind = "brixfall_replica_reads_total{went=\"primary\",why=\"behind\"}";
    const std::string gone = "brixfall_replica_reads_total{went=\"primary\",why=\"unreachable\"}";
    const auto sendAndFind = [&](const std::string& tape) {
        const auto answer = client.Post("/api/games", tape, "application/x-brixfall-replay");
        EXPECT_TRUE(answer && answer->status == 201) << (answer ? answer->body : "no answer");
        const long long id = answer ? json::parse(answer->body)["entry"]["id"].get<long long>() : 0;
        EXPECT_TRUE(tableHolds(tableOf(server.port()), id)) << "game " << id << " in the table at once";
        const auto entry = client.Get("/api/games/" + std::to_string(id));
        EXPECT_TRUE(entry && entry->status == 200) << "game " << id;
    };

    // Caught up: a game shows in the table, read from the replica once it has replayed it.
    sendAndFind(games[0]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (metric(server.port(), "brixfall_replica_in_use") != 1 &&
           std::chrono::steady_clock::now() < until) {
        tableOf(server.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(metric(server.port(), "brixfall_replica_in_use"), 1);
    const double fromReplica = metric(server.port(), viaReplica);
    EXPECT_GT(fromReplica, 0);
    EXPECT_EQ(client.Get("/api/games/1")->status, 200);
    EXPECT_GT(metric(server.port(), viaReplica), fromReplica);

    // Replay paused: the next game is still in the table at once, from the primary.
    testing::runSql(testing::Backend::Postgres, replicaUrl, "SELECT pg_wal_replay_pause()");
    const double behindBefore = metric(server.port(), behind);
    sendAndFind(games[1]);
    EXPECT_GT(metric(server.port(), behind), behindBefore);
    EXPECT_EQ(metric(server.port(), "brixfall_replica_in_use"), 0);
    testing::runSql(testing::Backend::Postgres, replicaUrl, "SELECT pg_wal_replay_resume()");

    // Gone: every read from the primary, none failed.
    replica.stop();
    sendAndFind(games[2]);
    EXPECT_EQ(tableOf(server.port())["entries"].size(), 3u);
    EXPECT_GT(metric(server.port(), gone), 0);
    EXPECT_EQ(metric(server.port(), "brixfall_replica_in_use"), 0);
}

}  // namespace
}  // namespace brixfall::server
