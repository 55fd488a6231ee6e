// The HTTP side: Boost.Beast on an Asio event loop. A connection costs no
// thread while it is idle, slow or waiting: a few threads run every socket, a
// request that must wait for the store or a checker goes to a bounded pool of
// worker threads and its answer comes back to the loop. One log line per
// request, the site's files beside the API.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "server/api.h"
#include "server/http_request.h"
#include "server/rate_limit.h"

namespace brixfall::server {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 8100;           // 0: any free port
    int ioThreads = 0;         // threads of the event loop; 0: the CPUs this process may use, at most 4
    int threads = 32;          // worker threads for reads that wait for the store
    int submitThreads = 16;    // worker threads for submissions (each may wait for a check)
    int queuedRequests = 256;  // waiting for a worker; beyond, 503 at once
    int maxConnections = 4096;
    int connectionsPerNetwork = 64;  // not counted for a trusted proxy
    HttpLimits limits;
    NetworkOptions networks;
    std::chrono::milliseconds idleTime{5000};  // a kept-alive connection waits this long for a request
    std::chrono::milliseconds headTime{5000};  // its line and headers arrive within this from its first byte
    double minimumBytesPerSecond = 4096;       // a body (and an answer) moves at least this fast
    std::chrono::milliseconds drainTime{10000};  // on stop, requests under way are finished up to this long
    std::string siteFolder;                      // served at / when set
    bool logRequests = true;
    bool stopOnSignals = false;  // SIGTERM and SIGINT stop the server as stop() does
};

class HttpServer {
public:
    HttpServer(Api& api, HttpOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the address; the port bound (the one asked or a free one), or -1.
    int bind();
    // Serves until stop() has drained; true when stopped cleanly.
    bool run();
    // From any thread: takes no more connections, closes the idle ones, lets
    // the requests under way finish (up to drainTime), then run() returns.
    void stop();

    struct Impl;  // the loop and its connections, in http_server.cpp

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace brixfall::server
