// A request to the world table's server as anyone may send it: mostly a tape
// posted to /api/games, through the server's decoder and the real check, on a
// real SQLite file. The first byte picks the request, the rest is its body or path.
#include <nlohmann/json.hpp>
#include <set>

#include "fuzz_support.h"
#include "server/api.h"
#include "server/checker.h"

namespace brixfall::fuzz {

namespace {

using server::Reply;
using server::Request;

// The real check in this process, as a worker runs it: one at a time.
class CheckHere : public server::Checker {
public:
    server::CheckReport check(std::string_view tape, const std::string&) override {
        return server::checkTapeHere(tape);
    }
};

server::Api& api() {
    static const ScratchFolder folder("server_request");
    static const std::unique_ptr<server::Store> store =
        server::openStore((folder.path() / "world.sqlite").string());
    static CheckHere checker;
    static server::Api made(*store, checker, [] {
        server::ApiOptions options;
        options.submitsPerMinute = 0;  // a flood is what the fuzzer is
        return options;
    }());
    return made;
}

constexpr const char* tapeType = "application/x-brixfall-replay";

Request requestOf(Input data) {
    const std::string rest(data.begin() + 1, data.end());
    switch (data[0] % 8) {
    case 5:
        return Request{"GET",
                       "/api/tables",
                       {{"mode", rest.substr(0, rest.find('&'))},
                        {"limit", rest.substr(std::min(rest.size(), rest.find('&') + 1))}},
                       "",
                       "127.0.0.1",
                       ""};
    case 6: return Request{"GET", rest, {}, "", "127.0.0.1", rest};
    case 7:
        return Request{rest.substr(0, 8), "/api/games", {}, rest, "127.0.0.1", "", "127.0.0.1/32", tapeType};
    default:
        return Request{"POST",         "/api/games", {}, rest, "127.0.0.1", "https://site.example",
                       "127.0.0.1/32", tapeType};
    }
}

}  // namespace

int serverRequestInput(Input data) {
    if (data.empty()) {
        return 0;
    }
    const Request request = requestOf(data);
    const Reply reply = api().handle(request);
    static const std::set<int> statuses{200, 201, 204, 400, 401, 403, 404, 405, 410, 413, 415, 422, 429, 503};
    check(statuses.contains(reply.status), "every answer has one of the API's statuses");
    if (reply.contentType == "application/json") {
        check(nlohmann::json::accept(reply.body), "a JSON answer is JSON");
    }
    if (reply.status == 201) {
        // A stored game is the one sent: asking again finds it, unchecked.
        check(api().handle(request).status == 200, "a stored game is known the next time");
    }
    return 0;
}

}  // namespace brixfall::fuzz
