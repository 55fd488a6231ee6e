/*
 * Puts the Api behind an httplib server. The constructor sets the handlers and limits, bind()
 * takes the port, then run() serves and blocks until stop(). httplib hands each accepted
 * connection to BoundedThreads as a job; its thread meets the pre-routing handler first, which
 * notes the start time and turns away a shed connection, then a site file or answer(), and the
 * logger last. These steps share two thread-local variables and need no lock for them, because a
 * connection stays on one thread.
 */
#include "server/http_server.h"

#include <httplib.h>
#include <sys/socket.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <nlohmann/json.hpp>
#include <thread>

namespace brixfall::server {
namespace {

// Set once per thread by serve(), read by the pre-routing handler: a job carries no mark of the
// queue it came from, so its thread has to tell.
thread_local bool shedding = false;
thread_local std::chrono::steady_clock::time_point requestStart;

// Connections wait for one of `threads` threads; past `queued` waiting, the
// next ones go to one thread of their own that answers each 503 at once, so a
// flood of connections costs a queue of bounded length and no new threads.
class BoundedThreads : public httplib::TaskQueue {
public:
    BoundedThreads(int threads, int queued) : queued_(static_cast<std::size_t>(queued)) {
        for (int i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { serve(jobs_, false); });
        }
        // The extra thread serves shed_ alone, so refusals go out even while the others are all
        // held by slow clients.
        threads_.emplace_back([this] { serve(shed_, true); });
    }

    void enqueue(std::function<void()> job) override {
        {
            // With queued at 256, sizes 0 to 255 let the job into jobs_; once 256 wait, the next
            // goes to shed_. Jobs already taken by a thread no longer count.
            std::lock_guard lock(mutex_);
            (jobs_.size() < queued_ ? jobs_ : shed_).push_back(std::move(job));
        }
        // Threads of both queues wait on this one condition. Waking a single one could pick a
        // thread whose own queue is empty, which would sleep again and leave the job lying.
        ready_.notify_all();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            // This alone ends no thread: serve() leaves when its queue is empty too, so
            // connections already queued are still worked off before the joins return.
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

private:
    void serve(std::deque<std::function<void()>>& queue, bool shed) {
        shedding = shed;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !queue.empty() || stopping_; });
                if (queue.empty()) {
                    return;
                }
                job = std::move(queue.front());
                queue.pop_front();
            }
            job();
        }
    }

    std::size_t queued_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::deque<std::function<void()>> shed_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The _r form fills our own struct; gmtime's shared one could be overwritten by another thread
    // logging at the same time.
    gmtime_r(&now, &parts);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text.data();
}

// Only what a log line can show: no control characters from the request line.
std::string printable(std::string_view text) {
    std::string shown;
    // A space becomes ? as well, so the path stays one field of the log line: "/a b" shows as
    // "/a?b". Bytes from 0x80 up fail one of the two bounds whether char is signed or not.
    for (const char c : text.substr(0, 200)) {
        shown += (c >= 0x21 && c < 0x7f) ? c : '?';
    }
    return shown;
}

}  // namespace

struct HttpServer::Impl {
    Api& api;
    HttpOptions options;
    httplib::Server server;
    Impl(Api& a, HttpOptions o) : api(a), options(std::move(o)) {}

    void answer(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        for (const auto& [key, value] : in.params) {
            request.query.emplace(key, value);
        }
        request.body = in.body;
        request.address = in.remote_addr;
        request.origin = in.get_header_value("Origin");
        // Several connection threads call this at once, so the Api has to bear concurrent calls.
        const Reply reply = api.handle(request);
        out.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            out.set_header(name, value);
        }
        if (!reply.contentType.empty()) {
            out.set_content(reply.body, reply.contentType.c_str());
        }
    }

    void log(const httplib::Request& in, const httplib::Response& out) const {
        if (!options.logRequests) {
            return;
        }
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart)
                .count();
        const std::string line = utcNow() + ' ' + in.remote_addr + ' ' + printable(in.method) + ' ' +
                                 printable(in.path) + ' ' + std::to_string(out.status) + ' ' +
                                 std::to_string(out.body.size()) + ' ' + std::to_string(milliseconds) +
                                 "ms\n";
        // One fwrite for the whole line, since stdio locks the stream per call: lines from
        // different threads don't mix.
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    int listening = -1;

    void configure() {
        // httplib listens with a backlog of 5: a burst of new connections would wait for
        // the kernel's SYN retry (a second). The socket is kept to listen again, deeper.
        server.set_socket_options([this](int socket) {
            const int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            listening = socket;
        });
        server.new_task_queue = [this] {
            return new BoundedThreads(options.threads, options.queuedConnections);
        };
        server.set_payload_max_length(options.bodyLimit);
        server.set_keep_alive_max_count(100000);
        // An idle connection keeps its thread; after five seconds without a new request the thread
        // is free for the next job.
        server.set_keep_alive_timeout(5);
        server.set_read_timeout(5, 0);
        server.set_write_timeout(5, 0);
        server.set_tcp_nodelay(true);
        server.set_pre_routing_handler([](const httplib::Request&, httplib::Response& out) {
            requestStart = std::chrono::steady_clock::now();
            if (!shedding) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            out.status = 503;
            out.set_header("Retry-After", "1");
            out.set_header("Connection", "close");
            out.set_content(R"({"error":"busy","message":"too many connections; try again later"})",
                            "application/json");
            return httplib::Server::HandlerResponse::Handled;
        });
        // httplib's own refusals (413 past the body limit, 400 for a broken request) in the API's form.
        server.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& out) {
                // httplib calls this for statuses from 400 up, so the API's own error replies pass
                // here too; a body already set is kept.
                if (!out.body.empty()) {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
                const bool tooLarge = out.status == 413;
                const nlohmann::json body = {
                    {"error", tooLarge ? "too-large" : "request"},
                    {"message", tooLarge ? "a tape is at most 64 KiB" : "the request could not be read"}};
                out.set_content(body.dump(), "application/json");
                return httplib::Server::HandlerResponse::Handled;
            }));
        server.set_logger([this](const httplib::Request& in, const httplib::Response& out) { log(in, out); });
        const auto handler = [this](const httplib::Request& in, httplib::Response& out) { answer(in, out); };
        server.Get(".*", handler);
        server.Post(".*", handler);
        server.Options(".*", handler);
        server.Put(".*", handler);
        server.Delete(".*", handler);
        // A mounted file is tried before the .* handlers; a GET that finds none falls through to
        // the API.
        if (!options.siteFolder.empty()) {
            server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
            server.set_file_extension_and_mimetype_mapping("js", "text/javascript");
            server.set_file_extension_and_mimetype_mapping("mjs", "text/javascript");
            // Isolated from other sites, the page runs the game in a worker that shares its memory.
            server.set_mount_point("/", options.siteFolder,
                                   {{"Cross-Origin-Opener-Policy", "same-origin"},
                                    {"Cross-Origin-Embedder-Policy", "require-corp"}});
        }
    }
};

HttpServer::HttpServer(Api& api, HttpOptions options)
    : impl_(std::make_unique<Impl>(api, std::move(options))) {
    // The handlers capture the Impl's address, which stays put behind the unique_ptr.
    impl_->configure();
}

HttpServer::~HttpServer() = default;

int HttpServer::bind() {
    int port = -1;
    if (impl_->options.port == 0) {
        port = impl_->server.bind_to_any_port(impl_->options.host);
    } else if (impl_->server.bind_to_port(impl_->options.host, impl_->options.port)) {
        port = impl_->options.port;
    }
    // Calling listen() again on the bound socket replaces the backlog of 5; the kernel may cap
    // 1024 at its own maximum. The socket-options callback has set listening during the bind.
    if (port > 0 && impl_->listening >= 0) {
        ::listen(impl_->listening, 1024);
    }
    return port;
}

// Needs a successful bind() first.
bool HttpServer::run() { return impl_->server.listen_after_bind(); }

void HttpServer::stop() { impl_->server.stop(); }

}  // namespace brixfall::server
