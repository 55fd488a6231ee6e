// The deployment in deploy/: HAProxy with deploy/haproxy.cfg on a free
// loopback port in front of the real server, and the attacks tried through it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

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
    Haproxy(const std::string& program, int serverPort) {
        port_ = freePort();
        std::vector<std::string> environment = {"BRIXFALL_LISTEN=127.0.0.1:" + std::to_string(port_),
                                                "BRIXFALL_SERVER=127.0.0.1:" + std::to_string(serverPort)};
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

}  // namespace
}  // namespace brixfall::server
