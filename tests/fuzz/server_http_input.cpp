// Raw bytes as a connection sends them, in front of the server's HTTP parser:
// the same parser limits, the same checks of the head and the same request
// built for the API as the connections use, on a real SQLite file (the check
// itself left to server_request). Every request either is refused with one of
// the HTTP layer's statuses or reaches the API and gets one of its own.
#include <nlohmann/json.hpp>
#include <set>

#include "fuzz_support.h"
#include "server/api.h"
#include "server/checker.h"
#include "server/http_request.h"

namespace brixfall::fuzz {

namespace {

// Every tape refused unchecked: this target is about the bytes around it.
class NoCheck : public server::Checker {
public:
    server::CheckReport check(std::string_view, const std::string&) override {
        server::CheckReport report;
        report.verdict = server::CheckVerdict::Unreadable;
        report.message = "not checked here";
        return report;
    }
};

server::Api& api() {
    static const ScratchFolder folder("server_http");
    static const std::unique_ptr<server::Store> store =
        server::openStore((folder.path() / "world.sqlite").string());
    static NoCheck checker;
    static server::Api made(*store, checker, [] {
        server::ApiOptions options;
        options.submitsPerMinute = 0;
        options.readsPerMinute = 0;
        return options;
    }());
    return made;
}

void checkReply(const server::Reply& reply, const std::set<int>& statuses) {
    check(statuses.contains(reply.status), "every answer has one of the server's statuses");
    if (reply.contentType == "application/json") {
        check(nlohmann::json::accept(reply.body), "a JSON answer is JSON");
    }
}

}  // namespace

int serverHttpInput(Input data) {
    static const server::HttpLimits limits;
    static const server::NetworkOptions networks{32, 64, {*server::IpRange::parse("127.0.0.0/8")}};
    static const server::IpAddress peer = *server::IpAddress::parse("127.0.0.1");
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    server::RequestParser parser;
    server::limitParser(parser, limits);
    boost::beast::error_code error;
    // Fed as a socket would give it, a piece more each time: the parser takes
    // what it can from the bytes it has not used yet.
    std::size_t used = 0, arrived = 0;
    while (!error && !parser.is_done() && arrived < bytes.size()) {
        arrived = std::min(bytes.size(), arrived + 1 + arrived % 512);
        for (std::size_t taken = 1; !error && taken > 0 && used < arrived && !parser.is_done();) {
            taken = parser.put(boost::asio::buffer(bytes.data() + used, arrived - used), error);
            used += taken;
            if (error == server::http::error::need_more) {
                error = {};
                break;
            }
        }
    }
    if (error) {
        const server::HttpRefusal refused = server::refusalOf(error);
        checkReply(refused.reply(), {400, 413, 431});
        return 0;
    }
    if (!parser.is_header_done()) {
        return 0;  // more to come: the connection's deadline ends it
    }
    if (const auto refused = server::refuseHead(parser.get(), limits)) {
        checkReply(refused->reply(), {400, 415, 431});
        return 0;
    }
    if (!parser.is_done()) {
        return 0;
    }
    check(parser.get().body().size() <= limits.bodyBytes, "no body past the limit reaches the API");
    auto made = server::toRequest(parser.release(), peer, networks);
    if (const auto* refused = std::get_if<server::HttpRefusal>(&made)) {
        checkReply(refused->reply(), {400, 404});
        return 0;
    }
    const server::Request& request = std::get<server::Request>(made);
    check(request.path.find('\0') == std::string::npos, "no NUL in a path");
    check(!request.network.empty(), "every request has a network");
    checkReply(api().handle(request), {200, 201, 204, 400, 401, 403, 404, 405, 410, 413, 415, 422, 429, 503});
    return 0;
}

}  // namespace brixfall::fuzz
