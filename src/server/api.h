// The world table's HTTP API as plain requests and replies, apart from the
// transport: the HTTP server hands every request here, and so do the tests and
// the fuzzer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "server/checker.h"
#include "server/rate_limit.h"
#include "server/store.h"

namespace brixfall::server {

struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string body;
    std::string address;           // the client (the peer, or whom a trusted proxy forwarded)
    std::string origin;            // the Origin header, or empty
    std::string network = {};      // the client's network, the key of its limits; empty: the address
    std::string contentType = {};  // of the body
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string header(const std::string& name) const;
};

struct ApiOptions {
    std::size_t bodyLimit = 64 * 1024;
    double submitsPerMinute = 6;  // per network; 0 no limit
    double submitBurst = 10;
    double readsPerMinute = 3000;  // per network; 0 no limit
    double readBurst = 600;
    std::string siteOrigin;             // the one origin given CORS headers; empty: none
    std::string siteUrl = "/";          // the game page the Watch links open
    int tableCacheMilliseconds = 1000;  // a table answer is served again for this long unless a game arrives
};

inline constexpr int defaultTableLimit = 12;
inline constexpr int largestTableLimit = 100;

class Api {
public:
    using Now = std::function<std::int64_t()>;  // Unix seconds
    using Identify = TapeIdentity (*)(std::string_view tape);
    Api(Store& store, Checker& checker, ApiOptions options, Now now = nullptr,
        Identify identify = identifyTape);

    // The whole answer, waiting for the store or a checker when it must.
    Reply handle(const Request& request);
    // The answer when it needs neither the store nor a checker (a refusal, a
    // cached table, the page): the HTTP layer asks this on its event loop and
    // hands only the rest, through answerWaiting(), to threads that may wait.
    std::optional<Reply> answerAtOnce(const Request& request);
    Reply answerWaiting(const Request& request);

private:
    std::optional<Reply> routeAtOnce(const Request& request);
    Reply routeWaiting(const Request& request);
    struct TableQuery {
        std::optional<int> gameMode;
        int limit = 0;
        std::pair<int, int> key;  // of the cache
    };
    static std::variant<TableQuery, Reply> tableQuery(const Request& request);
    std::optional<Reply> cachedTable(const TableQuery& query);
    void finish(const Request& request, Reply& reply) const;
    Reply submit(const Request& request);
    Reply tables(const Request& request);
    static const std::string& limitKey(const Request& request);
    Reply gameEntry(long long id);
    Reply gameTape(long long id);
    Reply accepted(const Stored& stored);
    void addCorsHeaders(const Request& request, Reply& reply) const;

    Store& store_;
    Checker& checker_;
    ApiOptions options_;
    Now now_;
    Identify identify_;
    RateLimiter submits_;
    RateLimiter reads_;

    struct CachedTable {
        std::string body;
        std::chrono::steady_clock::time_point at;
        std::uint64_t generation = 0;
    };
    std::mutex cacheMutex_;
    std::map<std::pair<int, int>, CachedTable> cache_;
    std::uint64_t generation_ = 0;
};

// The mode names of the API: "classic", "hard", "bastard".
std::string modeName(int gameMode);

// The page with the world table (world_page.cpp).
std::string worldPage(const std::string& siteUrl);

}  // namespace brixfall::server
