// brixfall-server as the tests run it: the program on a free loopback port,
// bare connections from any loopback address, its resident memory.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "databases.h"

// Runs brixfall-server as a child process and talks to it over loopback, as a client would.
// ServerProcess puts the child's standard error on a pipe, takes the port from the first line, and
// lets a thread gather the later lines until the pipe closes or it is told to give up.
// RawConnection sends bytes exactly as given and cuts answers out of what has arrived, keeping the
// rest for the next read. A server that starts or ends too late becomes a gtest failure, not an
// exception.
extern char** environ;

namespace brixfall::server::testing {

namespace fs = std::filesystem;

// brixfall-server on a free port; its log lines kept.
class ServerProcess {
public:
    explicit ServerProcess(const fs::path& database, std::vector<std::string> options = {},
                           std::string program = BRIXFALL_SERVER_BINARY) {
        // Port 0 lets the system pick a free port, so servers of several tests can run at once;
        // the real number comes back through the log.
        std::vector<std::string> command = {std::move(program), "--db", database.string(), "--port", "0",
                                            "--checkers",       "2"};
        command.insert(command.end(), options.begin(), options.end());
        // These pointers lead into the strings of `command`, which must not change or go away
        // before posix_spawn has returned.
        std::vector<char*> argv;
        for (std::string& part : command) {
            argv.push_back(part.data());
        }
        argv.push_back(nullptr);
        int pipe[2];
        // O_CLOEXEC keeps both pipe ends out of the child. The copy that dup2 makes as descriptor
        // 2 lacks the flag, so that one survives the exec.
        EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        // Only the read end is kept. With the write end still open here, the pipe would not report
        // its end after the server is gone.
        log_ = pipe[0];
        // The first line names the port.
        const std::optional<std::string> first = readLine(Clock::now() + startTime);
        const auto colon = first ? first->find("127.0.0.1:") : std::string::npos;
        // port_ stays 0 and no reader thread starts; end() still stops the process and closes the
        // pipe.
        if (colon == std::string::npos) {
            ADD_FAILURE() << "the server did not start within " << startTime.count()
                          << " s: " << first.value_or("(no line)");
            return;
        }
        port_ = std::stoi(first->substr(colon + 10));
        // Started only after the first line is taken, so unread_ is used by one thread at a time
        // and needs no lock. It also keeps the pipe drained; a full one would block the server's
        // logging.
        reader_ = std::thread([this] {
            while (const auto line = readLine(Clock::time_point::max())) {
                std::lock_guard lock(mutex_);
                lines_.push_back(*line);
            }
            readerDone_ = true;
        });
    }
    // After an earlier end() by the test, each step finds nothing left to do and the call returns
    // -1.
    ~ServerProcess() { end(SIGTERM); }

    // The wait status of the process ended by the signal (0: no signal, just
    // waited for). One that outlives endTime is killed, and the test fails.
    int end(int signal) {
        int status = -1;
        if (pid_ > 0) {
            if (signal != 0) {
                ::kill(pid_, signal);
            }
            if (!exitedWithin(endTime, status)) {
                ADD_FAILURE() << "the server did not end within " << endTime.count() << " s of signal "
                              << signal << "; killed";
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
            // Once waited for, the number may be given to another process, so it must not be
            // signalled again.
            pid_ = -1;
        }
        if (reader_.joinable()) {
            // Its checkers hold the log too, and end on their own once it has gone.
            const auto until = Clock::now() + endTime;
            while (!readerDone_ && Clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!readerDone_) {
                ADD_FAILURE() << "a process the server started still writes to its log " << endTime.count()
                              << " s after it ended";
                // readLine sees this after at most one 100 ms poll without a full line, so the
                // join below can finish.
                giveUp_ = true;
            }
            reader_.join();
        }
        // Closed only after the join, because the reader polls and reads this descriptor.
        if (log_ >= 0) {
            ::close(log_);
            log_ = -1;
        }
        return status;
    }

    httplib::Client client() const {
        httplib::Client made("127.0.0.1", port_);
        made.set_read_timeout(120, 0);  // generous: a loaded machine answers late
        return made;
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // A copy, since the reader may be adding lines. The line that named the port is not among
    // them: the constructor took it.
    std::vector<std::string> logLines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    using Clock = std::chrono::steady_clock;
    // Generous: a loaded machine waits longer, a hang still ends in a failure.
    static constexpr std::chrono::seconds startTime{120};
    // Used twice by end(), for the process and then for its log, so the two waits can add up to
    // 120 s.
    static constexpr std::chrono::seconds endTime{60};

    bool exitedWithin(std::chrono::seconds limit, int& status) const {
        const auto until = Clock::now() + limit;
        // WNOHANG gives 0 while the child runs. When it has ended, this call also reaps it and
        // fills `status`.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() >= until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The next line of the log; none at its end, past `until` or once given up.
    std::optional<std::string> readLine(Clock::time_point until) {
        for (;;) {
            // One read may bring several lines or a part of one: of "a\nb", "a" is returned and
            // "b" waits in unread_ for its newline.
            if (const auto end = unread_.find('\n'); end != std::string::npos) {
                std::string line = unread_.substr(0, end);
                unread_.erase(0, end + 1);
                return line;
            }
            if (giveUp_ || Clock::now() >= until) {
                return std::nullopt;
            }
            pollfd ready{log_, POLLIN, 0};
            // The short poll brings the loop back to check giveUp_ and the deadline even when the
            // log is silent.
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            char bytes[4096];
            const ssize_t got = ::read(log_, bytes, sizeof bytes);
            if (got <= 0) {
                return std::nullopt;
            }
            unread_.append(bytes, static_cast<std::size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int log_ = -1;
    std::string unread_;
    std::atomic<bool> readerDone_ = false;
    std::atomic<bool> giveUp_ = false;
    int port_ = 0;
    std::thread reader_;
    // Guards lines_ alone.
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A folder the server may write in after it has dropped root for nobody.
inline fs::path serverFolder(const std::string& name) {
    const fs::path folder = scratchFolder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Only root can give a folder away; for another user it already belongs to whoever runs the
    // test.
    if (::geteuid() == 0) {
        EXPECT_EQ(::chown(scratchFolder().c_str(), 65534, 65534), 0);
        EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    return folder;
}

// A partial answer is not handed out: unless head and body are complete, status stays -1 and both
// texts stay empty.
struct Answer {
    int status = -1;  // -1: closed without an answer
    std::string head;
    std::string body;
    bool closed = false;  // the server closed the connection after it
};

// A bare connection from a chosen loopback address, for what no well-behaved
// client sends: the bytes as they are, as slowly as wanted.
class RawConnection {
public:
    explicit RawConnection(int port, const std::string& from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        // Binding before connecting sets the address the server sees as the client's. The source
        // port is left 0, so the system picks one.
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source), 0) << from;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        EXPECT_TRUE(connected_) << from;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a
            // closed peer an error instead of a SIGPIPE that would end the test program.
            const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // One answer (its head and its Content-Length of body), waiting up to `limit`.
    Answer read(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        Answer answer;
        const auto until = std::chrono::steady_clock::now() + limit;
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        // For "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", headEnd is 34, the body starts at
        // 38 and 40 bytes complete the answer.
        while (headEnd == std::string::npos || pending_.size() < headEnd + 4 + length) {
            if (!receive(until)) {
                answer.closed = true;
                break;
            }
            if (headEnd == std::string::npos && (headEnd = pending_.find("\r\n\r\n")) != std::string::npos) {
                const std::string head = pending_.substr(0, headEnd);
                const auto field = lowered(head).find("\r\ncontent-length:");
                // The searched text has 17 characters, so the number follows it; stoul skips the
                // blank. Without the field the body counts as empty.
                length = field == std::string::npos ? 0 : std::stoul(head.substr(field + 17));
            }
        }
        if (headEnd == std::string::npos || pending_.size() < headEnd + 4 + length) {
            return answer;
        }
        answer.head = pending_.substr(0, headEnd);
        answer.body = pending_.substr(headEnd + 4, length);
        // Bytes beyond this answer stay for the next read, so several requests can be sent at
        // once.
        pending_.erase(0, headEnd + 4 + length);
        // "HTTP/1.1 " fills 9 characters; the three digits of the status follow.
        answer.status = std::stoi(answer.head.substr(9, 3));
        return answer;
    }
    Answer ask(std::string_view request) {
        send(request);
        return read();
    }
    // Whether the server closes the connection within `limit` (sending nothing more).
    bool closedWithin(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        // Bytes that still arrive are read and kept. The loop ends on a close or at the deadline,
        // and the clock tells which.
        while (receive(until)) {}
        return std::chrono::steady_clock::now() < until;
    }
    bool connected() const { return connected_; }

private:
    static std::string lowered(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    // More bytes; false when closed or out of time.
    bool receive(std::chrono::steady_clock::time_point until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd wait{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char bytes[16384];
        const ssize_t got = ::recv(fd_, bytes, sizeof bytes, 0);
        if (got <= 0) {
            return false;
        }
        pending_.append(bytes, static_cast<std::size_t>(got));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

// Extra headers must bring their own "\r\n"; the last one here is the blank line that ends the
// head.
inline std::string get(const std::string& path, const std::string& headers = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: world\r\n" + headers + "\r\n";
}

inline std::string post(const std::string& body, const std::string& headers) {
    return "POST /api/games HTTP/1.1\r\nHost: world\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + headers + "\r\n" + body;
}

// The server's resident memory, from /proc.
inline long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            // Skips the 6 characters of the label; stol passes over the blanks and stops before
            // the unit.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace brixfall::server::testing
