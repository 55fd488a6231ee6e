/*
 * Serves HTTP over Asio and Beast. The first loop accepts sockets and hands them to the loops in
 * turn; a connection's handlers then run on its own loop. A request goes from head to body to
 * dispatch(), which answers from the site's folder, from the API at once, or through a worker pool
 * whose thread posts the reply back to that loop. The connection list and its counts are shared
 * under one mutex, and deadlines are atomics swept by the first loop. bind() comes before run(); a
 * stop passes through notice, drain and finish().
 */
#include "server/http_server.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace brixfall::server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Threads for the requests that wait. The queue is bounded, and so is the
// share of one network (queued and running): past either, the request is
// answered 503 at once instead of waiting behind one client's flood.
class WorkerPool {
public:
    // The threads start in the body, when the members are initialised, also those declared after
    // threads_, so serve() may use them at once. A share of 0 becomes 1, or the pool would take no
    // job at all: one submission thread gives 1 / 2 = 0.
    WorkerPool(int threads, std::size_t queued, std::size_t perNetwork)
        : queued_(queued), perNetwork_(std::max<std::size_t>(1, perNetwork)) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { serve(); });
        }
    }
    // The flag is set under the lock so that a thread between its test and its sleep cannot miss
    // the wake-up. Jobs already queued are still run before join() returns.
    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Counts a network's job from here until serve() has run it, so queued and running jobs share
    // one limit: with a limit of 4, a network with 1 running and 3 queued is refused its fifth.
    // False means the job was dropped and will not run.
    bool post(const std::string& network, std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            std::size_t& held = held_[network];
            if (stopping_ || jobs_.size() >= queued_ || held >= perNetwork_) {
                // The lookup above made an entry for a network not yet known; without this,
                // refused newcomers would leave theirs behind and the map would grow.
                if (held == 0) {
                    held_.erase(network);
                }
                return false;
            }
            ++held;
            jobs_.emplace_back(network, std::move(job));
        }
        ready_.notify_one();
        return true;
    }

private:
    void serve() {
        for (;;) {
            std::pair<std::string, std::function<void()>> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
                // Tests for an empty queue, not for stopping_, so that a stopping pool first runs
                // what it has accepted.
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job.second();
            std::lock_guard lock(mutex_);
            if (--held_[job.first] == 0) {
                held_.erase(job.first);
            }
        }
    }

    std::size_t queued_;
    std::size_t perNetwork_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<std::string, std::function<void()>>> jobs_;
    std::unordered_map<std::string, std::size_t> held_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// The site's folder, held open: a file is opened beneath it and never outside,
// whatever links or ".." the path holds.
class SiteFolder {
public:
    explicit SiteFolder(const std::string& folder)
        : fd_(folder.empty() ? -1 : ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~SiteFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;
    bool served() const { return fd_ >= 0; }

    struct File {
        int fd = -1;
        std::string name;  // as opened: a folder's is its index.html
    };
    // The regular file the path names (a folder's index.html); fd -1 for none.
    File open(std::string_view path) const {
        // Leading slashes go because RESOLVE_BENEATH refuses an absolute path. "/" becomes
        // "index.html", "/docs/" becomes "docs/index.html", and "/docs", if it is a folder, gets
        // there through the second lookup below.
        const auto start = path.find_first_not_of('/');
        File found{-1, std::string(start == std::string_view::npos ? "" : path.substr(start))};
        if (found.name.empty() || found.name.back() == '/') {
            found.name += "index.html";
        }
        found.fd = beneath(fd_, found.name);
        struct stat about {};
        if (found.fd >= 0 && ::fstat(found.fd, &about) == 0 && S_ISDIR(about.st_mode)) {
            const int index = beneath(found.fd, "index.html");
            ::close(found.fd);
            found.fd = index;
            found.name += "/index.html";
        }
        if (found.fd >= 0 && (::fstat(found.fd, &about) != 0 || !S_ISREG(about.st_mode))) {
            ::close(found.fd);
            found.fd = -1;
        }
        return found;
    }

private:
    static int beneath(int folder, const std::string& relative) {
        open_how how{};
        // O_NONBLOCK keeps the opening of a named pipe without a writer from blocking the loop's
        // thread; O_NOCTTY keeps a terminal from becoming the process's controlling one.
        how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long file = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        // Only ENOSYS, a kernel without the call, leads to the fallback; another failure is the
        // answer, as -1.
        if (file >= 0 || errno != ENOSYS) {
            return static_cast<int>(file);
        }
        return walked(folder, relative);
    }

    // Without openat2: one name at a time, no link followed at all, no "..".
    static int walked(int folder, std::string_view relative) {
        // A duplicate, because the walk closes each folder as it leaves it and the caller's
        // descriptor must stay open. For "a/b.html" it opens a, closes the duplicate, opens
        // b.html, closes a and returns b.html.
        int at = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        while (at >= 0 && !relative.empty()) {
            const auto slash = relative.find('/');
            const std::string name(relative.substr(0, slash));
            relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
            if (name.empty() || name == ".") {
                continue;
            }
            const int next =
                name == ".."
                    ? -1
                    : ::openat(at, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
            ::close(at);
            at = next;
        }
        return at;
    }

    int fd_;
};

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text.data();
}

// Only what a log line can show: no control characters from the request line.
std::string printable(std::string_view text) {
    std::string shown;
    for (const char c : text.substr(0, 200)) {
        // A space becomes '?' too, since spaces separate the fields of a log line, and so does a
        // byte past 0x7e: "/a b" is logged as "/a?b". The cut at 200 bytes bounds the line.
        shown += (c >= 0x21 && c < 0x7f) ? c : '?';
    }
    return shown;
}

// Gives both families one 16-byte form: an IPv4 address is written as a mapped one, with 0xff at
// bytes 10 and 11 and its four bytes at 12 to 15. An IPv6 socket can report an IPv4 client in that
// same form, so v4 is set for it as well.
IpAddress addressOf(const tcp::endpoint& endpoint) {
    IpAddress address;
    const net::ip::address ip = endpoint.address();
    if (ip.is_v4()) {
        const auto bytes = ip.to_v4().to_bytes();
        address.bytes[10] = address.bytes[11] = 0xff;
        std::copy(bytes.begin(), bytes.end(), address.bytes.begin() + 12);
        address.v4 = true;
    } else {
        const auto bytes = ip.to_v6().to_bytes();
        std::copy(bytes.begin(), bytes.end(), address.bytes.begin());
        address.v4 = ip.to_v6().is_v4_mapped();
    }
    return address;
}

int cpusToUse() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return 2;
    }
    return std::max(1, CPU_COUNT(&set));
}

// Built once and kept for the program's life: Refused hands the text to an asynchronous write as a
// bare buffer, which must outlive the write.
const std::string& busyAnswer() {
    static const std::string made = [] {
        const std::string body = R"({"error":"busy","message":"too many connections; try again later"})";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
               "Connection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    return made;
}

Reply busyReply() {
    HttpRefusal busy{503, "busy", "the server is busy; try again later"};
    Reply reply = busy.reply();
    reply.headers.emplace_back("Retry-After", "1");
    return reply;
}

class Connection;

}  // namespace

struct HttpServer::Impl {
    Api& api;
    HttpOptions options;
    // Before the loop: the connections its handlers still hold forget themselves here as it ends.
    std::mutex mutex;  // the counts and the list of connections
    std::unordered_map<std::string, int> perNetwork;
    // A list, because each connection keeps an iterator to its entry, and erasing other entries
    // leaves it valid.
    std::list<std::weak_ptr<Connection>> connections;
    std::atomic<bool> stopping = false;
    std::atomic<bool> noticing = false;  // told to stop, still taking requests for the notice
    std::atomic<bool> ending = false;
    // Set on the first loop once the drain is over. A timer that had already
    // fired when it was cancelled still runs its handler, without an error:
    // this stops it from arming itself again and keeping the loop alive.
    bool finished = false;
    bool drained = true;

    // One loop per thread, each connection on one of them: nothing on a
    // request's path is shared between threads but the API's own state.
    std::vector<std::unique_ptr<net::io_context>> loops;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
    std::size_t nextLoop = 0;
    // The first loop also runs the listening socket, the deadlines and the stop.
    net::io_context& io;
    // From here to signals, the objects are bound to the first loop: their handlers run on its one
    // thread and need no lock among themselves.
    tcp::acceptor acceptor{io};
    net::steady_timer acceptRetry{io};
    net::steady_timer drainTimer{io};
    net::steady_timer noticeTimer{io};
    net::steady_timer sweepTimer{io};
    net::signal_set signals{io};
    SiteFolder site;
    // The pools are declared last, so they are destroyed first: their threads are joined while the
    // loops they post to still exist.
    WorkerPool reads;
    WorkerPool submissions;

    // Members are initialised in the order they are declared, so options is ready for loops, and
    // loops for io. With ioThreads 0, a machine with 16 CPUs gets min(16, 4) = 4 loops. A
    // network's share of reads is a quarter of threads and queue together (8 + 56 gives 16); its
    // share of submissions is half the threads (4 gives 2).
    Impl(Api& a, HttpOptions o)
        : api(a),
          options(std::move(o)),
          loops(makeLoops(options.ioThreads > 0 ? options.ioThreads : std::min(cpusToUse(), 4))),
          io(*loops.front()),
          site(options.siteFolder),
          reads(options.threads, static_cast<std::size_t>(options.queuedRequests),
                static_cast<std::size_t>(options.threads + options.queuedRequests) / 4),
          submissions(options.submitThreads, static_cast<std::size_t>(options.queuedRequests),
                      static_cast<std::size_t>(options.submitThreads) / 2) {}
    // Destroying the loops destroys the handlers they still hold, and with them connections that
    // call forget(); the flag keeps it from posting finish() to a loop that is going away.
    ~Impl() { ending = true; }

    static std::vector<std::unique_ptr<net::io_context>> makeLoops(int count) {
        std::vector<std::unique_ptr<net::io_context>> made;
        for (int i = 0; i < count; ++i) {
            made.push_back(std::make_unique<net::io_context>(1));
        }
        return made;
    }
    void sweep();
    void finish();

    void accept();
    void admit(tcp::socket socket);
    void forget(const std::string& countedNetwork, std::list<std::weak_ptr<Connection>>::iterator entry);
    void noticeThenStop();
    void beginStop();

    // The time allowed for moving this many bytes at the slowest rate accepted: 64 KiB at 1024
    // bytes per second gives 1000 * 65536 / 1024 = 64000 ms.
    std::chrono::milliseconds timeFor(std::size_t bytes) const {
        return std::chrono::milliseconds(
            static_cast<long long>(1000.0 * static_cast<double>(bytes) / options.minimumBytesPerSecond));
    }
    void log(const std::string& client, std::string_view method, std::string_view path, int status,
             std::size_t bytes, Clock::time_point start) const {
        const double milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        api.answered(method, path, status, milliseconds / 1000);
        if (!options.logRequests) {
            return;
        }
        const std::string line = utcNow() + ' ' + client + ' ' + printable(method) + ' ' + printable(path) +
                                 ' ' + std::to_string(status) + ' ' + std::to_string(bytes) + ' ' +
                                 std::to_string(milliseconds) + "ms\n";
        // One fwrite for the whole line: stdio locks the stream for each call, so lines from
        // different loops do not mix.
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
};

namespace {

// One client connection, on a strand of its own: waits for a request (the
// idle time), reads its head and body within their deadlines, answers, and
// either waits again or closes.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Entry = std::list<std::weak_ptr<Connection>>::iterator;
    Connection(HttpServer::Impl& server, tcp::socket&& socket, const IpAddress& peer, std::string counted)
        : server_(server), socket_(std::move(socket)), peer_(peer), counted_(std::move(counted)) {
        client_ = peer_.text();
    }
    // Runs when the last handler holding the connection is gone, on whichever thread that is, and
    // gives back its place in the counts and the list.
    ~Connection() { server_.forget(counted_, entry_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Separate from the constructor because shared_from_this() works only once a shared_ptr owns
    // the object. The dispatch moves the work to the connection's own loop, as admit() runs on the
    // first.
    void start(Entry entry) {
        entry_ = entry;
        net::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->waitForRequest(); });
    }
    // Past its deadline (checked by the server every so often): closed, which ends what it waited for.
    bool late(Clock::time_point now) const {
        // 0 means no deadline. Relaxed order is enough, as no other data is handed over through
        // this number.
        const Clock::rep deadline = deadline_.load(std::memory_order_relaxed);
        return deadline != 0 && deadline < now.time_since_epoch().count();
    }
    void expire() {
        net::post(socket_.get_executor(), [self = shared_from_this()] {
            // Checked again on the connection's own loop: between the sweep and this handler it
            // may have moved on and got a later deadline.
            if (self->late(Clock::now())) {
                self->closeNow();
            }
        });
    }
    // busy_ is a plain bool that belongs to the connection's loop, so it is read there. A busy
    // connection is left to finish; written() then closes it, through waitForRequest(), which sees
    // stopping, or after lingering.
    void closeIfIdle() {
        net::post(socket_.get_executor(), [self = shared_from_this()] {
            if (!self->busy_) {
                self->closeNow();
            }
        });
    }

private:
    void waitForRequest() {
        if (server_.stopping) {
            return closeNow();
        }
        // Bytes of the next request may already have come with the last one; waiting for more
        // could hang on a client that has sent all it will.
        if (buffer_.size() > 0) {
            return readHead();
        }
        expiresAfter(server_.options.idleTime);
        socket_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                    if (error) {
                                        return self->closeNow();
                                    }
                                    self->buffer_.commit(bytes);
                                    self->readHead();
                                });
    }

    void readHead() {
        started_ = Clock::now();
        // A parser serves one message, so each request gets a fresh one, with its limits set
        // before it reads anything.
        parser_.emplace();
        limitParser(*parser_, server_.options.limits);
        expiresAfter(server_.options.headTime);
        http::async_read_header(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->headRead(error); });
    }

    void headRead(beast::error_code error) {
        if (error) {
            return failed(error);
        }
        // From here to written() a stop leaves the connection alone; a client still sending its
        // head counts as idle.
        busy_ = true;
        const auto& head = parser_->get();
        version_ = head.version();
        headOnly_ = head.method() == http::verb::head;
        keepAlive_ = head.keep_alive();
        method_ = std::string(head.method_string());
        path_ = std::string(head.target().substr(0, head.target().find('?')));
        if (const auto refused = refuseHead(head, server_.options.limits)) {
            return refuse(*refused);
        }
        if (parser_->is_done()) {
            return dispatch();
        }
        // The whole body within the head's time plus its length at the slowest rate allowed.
        const std::size_t length =
            static_cast<std::size_t>(parser_->content_length().value_or(server_.options.limits.bodyBytes));
        expiresAfter(server_.options.headTime + server_.timeFor(length));
        // A client that waits to be told to send its body (curl does, past 1 KiB) is told at once.
        if (beast::iequals(parser_->get()[http::field::expect], "100-continue") && buffer_.size() == 0) {
            // Static, because the asynchronous write reads the text after this function has
            // returned.
            static constexpr std::string_view goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            return net::async_write(socket_, net::buffer(goOn.data(), goOn.size()),
                                    [self = shared_from_this()](beast::error_code failure, std::size_t) {
                                        if (failure) {
                                            return self->closeNow();
                                        }
                                        self->readBody();
                                    });
        }
        readBody();
    }

    void readBody() {
        http::async_read(socket_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code failure, std::size_t) {
                             if (failure) {
                                 return self->failed(failure);
                             }
                             self->dispatch();
                         });
    }

    // A request the parser gave up on is answered; a connection timed out or gone is closed.
    void failed(beast::error_code error) {
        // bad_target only serves to name the category: Beast's HTTP errors get an answer, except
        // the two that mean the client closed, between requests or in the middle of one. A socket
        // error, such as the aborted read after closeNow(), has another category and gets none.
        if (error.category() == http::make_error_code(http::error::bad_target).category() &&
            error != http::error::end_of_stream && error != http::error::partial_message) {
            busy_ = true;
            if (parser_) {
                method_ = std::string(parser_->get().method_string());
                path_ = std::string(parser_->get().target().substr(0, parser_->get().target().find('?')));
            }
            return refuse(refusalOf(error));
        }
        closeNow();
    }

    // Closes after the answer: part of the request may still be unread, so where the next one
    // would start is not known.
    void refuse(const HttpRefusal& refusal) {
        keepAlive_ = false;
        respond(refusal.reply());
    }

    void dispatch() {
        auto made = toRequest(parser_->release(), peer_, server_.options.networks);
        parser_.reset();
        if (auto* refused = std::get_if<HttpRefusal>(&made)) {
            return respond(refused->reply());
        }
        Request& request = std::get<Request>(made);
        client_ = request.address;
        if (server_.stopping || server_.noticing) {
            keepAlive_ = false;
        }
        // A path without a file falls through to the API, which then gives the answer.
        if (isSitePath(request) && serveFile(request.path)) {
            return;
        }
        if (std::optional<Reply> reply = server_.api.answerAtOnce(request)) {
            return respond(std::move(*reply));
        }
        // No deadline while the server itself works (a check has its own limits); the answer gets one.
        deadline_.store(0, std::memory_order_relaxed);
        WorkerPool& pool = request.method == "POST" ? server_.submissions : server_.reads;
        // Copied first, because the job made in the same call takes request by move.
        const std::string network = request.network;
        // The job's self keeps the connection alive while it waits and runs. The pool's thread
        // only works out the reply; respond() is posted, because it uses members that belong to
        // the connection's loop.
        const bool taken = pool.post(network, [self = shared_from_this(), request = std::move(request)] {
            Reply reply = self->server_.api.answerWaiting(request);
            net::post(self->socket_.get_executor(),
                      [self, reply = std::move(reply)]() mutable { self->respond(std::move(reply)); });
        });
        if (!taken) {
            respond(busyReply());
        }
    }

    // The API keeps /api, what lies beneath it, and /world. "/apiary" is still the site's, as the
    // prefix is tested with its closing slash. Methods other than GET and HEAD go to the API as
    // well.
    bool isSitePath(const Request& request) const {
        const std::string_view path = request.path;
        return server_.site.served() && (request.method == "GET" || request.method == "HEAD") &&
               !path.starts_with("/api/") && path != "/api" && path != "/world" && path != "/world/";
    }

    // The site's file, whole: a Range is not answered (one way to answer, its cost the file's size).
    bool serveFile(std::string_view path) {
        const SiteFolder::File found = server_.site.open(path);
        if (found.fd < 0) {
            return false;
        }
        beast::file file;
        // The file object owns the descriptor from here on and closes it, also on the early return
        // below.
        file.native_handle(found.fd);
        auto response = std::make_shared<http::response<http::file_body>>(http::status::ok, version_);
        beast::error_code error;
        response->body().reset(std::move(file), error);
        if (error) {
            return false;
        }
        response->set(http::field::content_type, siteContentType(found.name));
        // Isolated from other sites, the page runs the game in a worker that shares its memory.
        response->set("Cross-Origin-Opener-Policy", "same-origin");
        response->set("Cross-Origin-Embedder-Policy", "require-corp");
        response->set("X-Content-Type-Options", "nosniff");
        response->keep_alive(keepAlive_);
        response->prepare_payload();
        status_ = 200;
        bytes_ = response->body().size();
        if (headOnly_) {
            auto head = std::make_shared<http::response<http::empty_body>>(http::status::ok, version_);
            head->base() = response->base();
            send(head);
            return true;
        }
        send(response);
        return true;
    }

    void respond(Reply reply) {
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(version_);
        response->result(static_cast<unsigned>(reply.status));
        if (!reply.contentType.empty()) {
            response->set(http::field::content_type, reply.contentType);
        }
        for (const auto& [name, value] : reply.headers) {
            response->insert(name, value);
        }
        response->keep_alive(keepAlive_);
        status_ = reply.status;
        bytes_ = reply.body.size();
        if (headOnly_) {
            // A HEAD answer states the length the body would have, but sends none.
            response->content_length(bytes_);
        } else {
            response->body() = std::move(reply.body);
            response->prepare_payload();
        }
        send(response);
    }

    // The handler holds the message, since async_write refers to it until it is done; holding self
    // keeps the socket alive as well.
    template <typename Message>
    void send(const std::shared_ptr<Message>& message) {
        // need_eof() is true when only closing marks the end of the message; the connection cannot
        // then be used again.
        keepAlive_ = keepAlive_ && !message->need_eof();
        expiresAfter(server_.options.headTime + server_.timeFor(bytes_));
        http::async_write(socket_, *message,
                          [self = shared_from_this(), message](beast::error_code error, std::size_t) {
                              self->written(error);
                          });
    }

    void written(beast::error_code error) {
        server_.log(client_, method_, path_, status_, bytes_, started_);
        busy_ = false;
        if (error) {
            return closeNow();
        }
        if (!keepAlive_) {
            return lingerThenClose();
        }
        waitForRequest();
    }

    // The client may still be sending what was refused: read it away for a
    // moment before closing, so that the answer is not lost to a reset.
    void lingerThenClose() {
        beast::error_code ignored;
        // Only sending is shut down: the client sees the end of the answer while its own bytes are
        // still read.
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        expiresAfter(std::chrono::seconds(1));
        discard();
    }
    void discard() {
        if (lingered_ > 256 * 1024) {
            return closeNow();
        }
        buffer_.clear();
        socket_.async_read_some(buffer_.prepare(16 * 1024),
                                [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                    self->lingered_ += bytes;
                                    if (error) {
                                        return self->closeNow();
                                    }
                                    self->discard();
                                });
    }

    // Closing the socket cancels what it waits for; those handlers run with an error and drop
    // their hold on the connection, and the last to let go destroys it. Errors are ignored, so a
    // second call does no harm.
    void closeNow() {
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    void expiresAfter(Clock::duration time) {
        deadline_.store((Clock::now() + time).time_since_epoch().count(), std::memory_order_relaxed);
    }

    HttpServer::Impl& server_;
    tcp::socket socket_;
    std::atomic<Clock::rep> deadline_ = 0;
    IpAddress peer_;
    std::string counted_;  // the network its count is under; empty: not counted (a trusted proxy)
    Entry entry_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    std::string client_, method_, path_;
    Clock::time_point started_ = Clock::now();
    // HTTP/1.1, for the answer to a first request whose head could not be read.
    unsigned version_ = 11;
    bool headOnly_ = false;
    bool keepAlive_ = false;
    bool busy_ = false;
    int status_ = 0;
    std::size_t bytes_ = 0;
    std::size_t lingered_ = 0;
};

// A connection refused for want of room: told so, then what it sends is read
// away for a moment, so that closing does not reset the answer away. At most
// a bounded number linger; past them a refused connection is just closed.
class Refused : public std::enable_shared_from_this<Refused> {
public:
    explicit Refused(tcp::socket&& socket) : stream_(std::move(socket)) { ++lingering; }
    ~Refused() { --lingering; }
    Refused(const Refused&) = delete;
    Refused& operator=(const Refused&) = delete;
    static inline std::atomic<int> lingering = 0;

    void start() {
        // One second for the write and the reads together: the expiry is set once, and discard()
        // does not renew it.
        stream_.expires_after(std::chrono::seconds(1));
        net::async_write(stream_, net::buffer(busyAnswer()),
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return;
                             beast::error_code ignored;
                             self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                             self->discard();
                         });
    }

private:
    void discard() {
        stream_.async_read_some(net::buffer(scratch_),
                                [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
                                    self->read_ += bytes;
                                    if (!error && self->read_ < 64 * 1024) self->discard();
                                });
    }
    beast::tcp_stream stream_;
    std::array<char, 4096> scratch_{};
    std::size_t read_ = 0;
};

}  // namespace

void HttpServer::Impl::accept() {
    // The loops take turns: with 4 loops, accepts 0 to 3 go to loops 0 to 3 and the next one to
    // loop 0 again. Only the new socket belongs to that loop; the handler below runs on the first,
    // the acceptor's.
    net::io_context& loop = *loops[nextLoop++ % loops.size()];
    acceptor.async_accept(loop, [this](beast::error_code error, tcp::socket socket) {
        // Closing the acceptor ends the pending accept with an error; without this test it would
        // be taken for a failure to retry.
        if (stopping || !acceptor.is_open()) {
            return;
        }
        if (error) {
            // Out of descriptors, most likely: wait a little instead of spinning.
            acceptRetry.expires_after(std::chrono::milliseconds(50));
            acceptRetry.async_wait([this](beast::error_code failure) {
                if (!failure && !stopping) accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

void HttpServer::Impl::admit(tcp::socket socket) {
    beast::error_code error;
    const tcp::endpoint endpoint = socket.remote_endpoint(error);
    if (error) {
        return;
    }
    const IpAddress peer = addressOf(endpoint);
    // Counted by the peer, since no header has been read yet. A trusted proxy brings many clients
    // over its connections, so it gets an empty name and only the limit on the total holds for it.
    std::string counted = isTrustedProxy(peer, options.networks) ? "" : networkOf(peer, options.networks);
    std::list<std::weak_ptr<Connection>>::iterator entry;
    {
        std::lock_guard lock(mutex);
        const bool full = static_cast<int>(connections.size()) >= options.maxConnections ||
                          (!counted.empty() && perNetwork[counted] >= options.connectionsPerNetwork);
        if (full) {
            if (!counted.empty() && perNetwork[counted] == 0) {
                perNetwork.erase(counted);
            }
            if (Refused::lingering < 256) {
                std::make_shared<Refused>(std::move(socket))->start();
            }
            return;
        }
        if (!counted.empty()) {
            ++perNetwork[counted];
        }
        // Takes the place under the same lock as the test, so the limits hold. The weak_ptr stays
        // empty until the connection exists.
        entry = connections.emplace(connections.end());
    }
    socket.set_option(tcp::no_delay(true), error);
    auto connection = std::make_shared<Connection>(*this, std::move(socket), peer, std::move(counted));
    {
        std::lock_guard lock(mutex);
        *entry = connection;
    }
    connection->start(entry);
}

void HttpServer::Impl::forget(const std::string& counted,
                              std::list<std::weak_ptr<Connection>>::iterator entry) {
    std::lock_guard lock(mutex);
    if (!counted.empty() && --perNetwork[counted] <= 0) {
        perNetwork.erase(counted);
    }
    connections.erase(entry);
    // The last connection to go during a stop ends the server. finish() is posted because this may
    // run on another loop's thread, while the timers it cancels belong to the first loop.
    if (stopping && connections.empty() && !ending) {
        net::post(io, [this] { finish(); });
    }
}

void HttpServer::Impl::noticeThenStop() {
    if (noticing.exchange(true)) {
        return;
    }
    api.stopping();
    if (options.stopNotice.count() <= 0) {
        return beginStop();
    }
    noticeTimer.expires_after(options.stopNotice);
    noticeTimer.async_wait([this](beast::error_code) { beginStop(); });
}

void HttpServer::Impl::beginStop() {
    if (stopping.exchange(true)) {
        return;
    }
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    signals.cancel();
    // Strong references, kept past the lock: were one the last and dropped under it, ~Connection
    // would call forget(), which takes the same mutex.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(mutex);
        for (const auto& weak : connections) {
            if (auto connection = weak.lock()) {
                open.push_back(std::move(connection));
            }
        }
        // Tests the list and not open: a connection being destroyed on another thread is still
        // listed, and its forget() will then post finish().
        if (connections.empty()) {
            return finish();
        }
    }
    for (const auto& connection : open) {
        connection->closeIfIdle();
    }
    drainTimer.expires_after(options.drainTime);
    drainTimer.async_wait([this](beast::error_code error) {
        if (!error && !finished) {
            drained = false;  // requests still under way: given up
            for (const auto& loop : loops) {
                loop->stop();
            }
        }
    });
}

void HttpServer::Impl::finish() {
    finished = true;
    drainTimer.cancel();
    sweepTimer.cancel();
    keepRunning.clear();  // each loop ends once its last handler has run
}

// Deadlines are kept coarsely: every fifth of a second the late connections are closed.
void HttpServer::Impl::sweep() {
    sweepTimer.expires_after(std::chrono::milliseconds(200));
    sweepTimer.async_wait([this](beast::error_code error) {
        if (error || finished) {
            return;
        }
        const auto now = Clock::now();
        std::vector<std::shared_ptr<Connection>> late;
        {
            std::lock_guard lock(mutex);
            for (const auto& weak : connections) {
                if (auto connection = weak.lock(); connection && connection->late(now)) {
                    late.push_back(std::move(connection));
                }
            }
        }
        for (const auto& connection : late) {
            connection->expire();
        }
        sweep();
    });
}

HttpServer::HttpServer(Api& api, HttpOptions options)
    : impl_(std::make_unique<Impl>(api, std::move(options))) {}

HttpServer::~HttpServer() = default;

// Returns the port in use, or -1 if the host cannot be resolved or the socket cannot be opened,
// bound or set to listen. The result matters when options.port is 0, as the system then picks the
// port.
int HttpServer::bind() {
    // Each connection is a descriptor: take all the process may have.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Read again, because setrlimit may have failed. Connections are capped 256 below the limit,
    // but not below 16: a limit of 1024 gives 768, one of 200 gives max(16, -56) = 16. A smaller
    // configured number stands.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const long long room = std::max(16LL, static_cast<long long>(files.rlim_cur) - 256);
        impl_->options.maxConnections =
            static_cast<int>(std::min<long long>(room, impl_->options.maxConnections));
    }
    beast::error_code error;
    net::ip::address address = net::ip::make_address(impl_->options.host, error);
    if (error) {
        tcp::resolver resolver(impl_->io);
        const auto found = resolver.resolve(impl_->options.host, "", error);
        if (error || found.empty()) {
            return -1;
        }
        address = found.begin()->endpoint().address();
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(impl_->options.port));
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol(), error);
    // reuse_address lets a restarted server bind while connections of the one before are in
    // TIME_WAIT. Each step is skipped after a failure, or a later success would clear the error.
    if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(1024, error);
    if (error) {
        return -1;
    }
    // Taken from now on, before anyone is told the port: a signal that comes
    // before run() waits for it instead of ending the process half-way.
    if (impl_->options.stopOnSignals) {
        impl_->signals.add(SIGTERM, error);
        impl_->signals.add(SIGINT, error);
    }
    return acceptor.local_endpoint().port();
}

// Blocks until the stop is complete. The calling thread runs the first loop, and the others get a
// thread each. The result is false if the drain time ran out first.
bool HttpServer::run() {
    Impl& impl = *impl_;
    for (const auto& loop : impl.loops) {
        // Without a guard, a loop that has no connection yet would have nothing to do, and its
        // run() would return at once.
        impl.keepRunning.push_back(net::make_work_guard(*loop));
    }
    impl.accept();
    impl.sweep();
    if (impl.options.stopOnSignals) {
        impl.signals.async_wait([&impl](beast::error_code error, int) {
            if (!error) impl.noticeThenStop();
        });
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < impl.loops.size(); ++i) {
        threads.emplace_back([loop = impl.loops[i].get()] { loop->run(); });
    }
    impl.io.run();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return impl.drained;
}

// May be called from another thread: the stop itself runs on the first loop, and this returns
// without waiting for it.
void HttpServer::stop() {
    net::post(impl_->io, [impl = impl_.get()] { impl->noticeThenStop(); });
}

}  // namespace brixfall::server
