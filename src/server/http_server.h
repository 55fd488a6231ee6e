// The HTTP side: cpp-httplib's server, a bounded set of connection threads,
// one log line per request, the site's files beside the API.
#pragma once

#include <memory>
#include <string>

#include "server/api.h"

namespace brixfall::server {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 8100;              // 0: any free port
    int threads = 64;             // connections served at once
    int queuedConnections = 256;  // waiting for a thread; beyond, answered 503 at once
    std::size_t bodyLimit = 64 * 1024;
    std::string siteFolder;  // served at / when set
    bool logRequests = true;
};

class HttpServer {
public:
    HttpServer(Api& api, HttpOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the address; the port bound (the one asked or a free one), or -1.
    int bind();
    // Serves until stop().
    bool run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brixfall::server
