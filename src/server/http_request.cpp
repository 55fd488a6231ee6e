/*
 * Turns what Beast has parsed into the API's Request, or into a refusal with a status and a JSON
 * body. The limits go on the parser before it reads, the head is judged by refuseHead() before the
 * body is read, and toRequest() takes the finished message apart: path and query are split and
 * decoded, and the client's address and network are worked out from the peer and the forwarding
 * headers. Nothing here keeps state between calls.
 */
#include "server/http_request.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace brixfall::server {

namespace {

// Compares header words without regard to case. The sizes are compared first, so std::equal never
// reads past b; the cast is needed because tolower is undefined for negative char values.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Reply HttpRefusal::reply() const {
    Reply made;
    made.status = status;
    made.body = nlohmann::json{{"error", error}, {"message", message}}.dump();
    made.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return made;
}

void limitParser(RequestParser& parser, const HttpLimits& limits) {
    parser.header_limit(limits.headerBytes);
    parser.body_limit(limits.bodyBytes);
}

HttpRefusal refusalOf(boost::beast::error_code error) {
    if (error == http::error::header_limit) {
        return {431, "headers", "the request's headers are too large"};
    }
    if (error == http::error::body_limit) {
        return {413, "too-large", "a tape is at most 64 KiB"};
    }
    return {400, "request", "the request could not be read"};
}

std::optional<HttpRefusal> refuseHead(const http::request_header<>& head, const HttpLimits& limits) {
    // Counts header lines, so a name sent twice counts twice.
    if (static_cast<std::size_t>(std::distance(head.begin(), head.end())) > limits.headerCount) {
        return HttpRefusal{431, "headers", "the request has too many headers"};
    }
    // Looks at every line, so a second Content-Encoding cannot hide behind a harmless first one.
    // The whole value is compared: "gzip, chunked" is refused although it ends in chunked.
    for (const auto& field : head) {
        if (field.name() == http::field::content_encoding && !sameText(trimmed(field.value()), "identity")) {
            return HttpRefusal{415, "encoding", "a request body is taken only as it is, not compressed"};
        }
        if (field.name() == http::field::transfer_encoding && !sameText(trimmed(field.value()), "chunked")) {
            return HttpRefusal{400, "request", "the only transfer coding taken is chunked"};
        }
    }
    return std::nullopt;
}

// Decodes in one pass and never looks at its own output again: "%2541" becomes "%41", not "A". For
// "%2F" the digits are 2 and 15, and 2 * 16 + 15 = 47 is '/'.
std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must be there: "%4" has size 2 and is refused at i = 0, while "%41" has
            // size 3 and passes.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            c = static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        // Tested after decoding, so a raw NUL and "%00" are both caught.
        if (c == '\0') {
            return std::nullopt;
        }
        decoded += c;
    }
    return decoded;
}

std::variant<Request, HttpRefusal> toRequest(http::request<http::string_body>&& message,
                                             const IpAddress& peer, const NetworkOptions& networks) {
    const std::string_view target = message.target();
    if (target.empty() || target.front() != '/') {
        return HttpRefusal{400, "request", "the request names no path"};
    }
    const auto mark = target.find('?');
    // Split at the first '?' before decoding, so an escaped "%3F" stays part of the path. Without
    // a '?', mark is npos and substr takes the whole target.
    auto path = percentDecoded(target.substr(0, mark), false);
    if (!path) {
        return HttpRefusal{404, "not-found", "no such address"};
    }
    Request request;
    request.method = std::string(message.method_string());
    request.path = std::move(*path);
    if (mark != std::string_view::npos) {
        std::string_view query = target.substr(mark + 1);
        // Takes one pair up to each '&': "a=1&&b" gives a with "1", then an empty pair that is
        // dropped for its empty key, then b with an empty value. Only the first '=' splits, so
        // "a=b=c" gives a the value "b=c".
        while (!query.empty()) {
            const auto amp = query.find('&');
            const std::string_view pair = query.substr(0, amp);
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
            const auto equals = pair.find('=');
            auto key = percentDecoded(pair.substr(0, equals), true);
            auto value =
                percentDecoded(equals == std::string_view::npos ? "" : pair.substr(equals + 1), true);
            if (!key || !value) {
                return HttpRefusal{400, "request", "the query could not be read"};
            }
            if (!key->empty()) {
                request.query.emplace(std::move(*key), std::move(*value));
            }
        }
    }
    // Every X-Forwarded-For in order: a proxy may add its own line after the client's.
    std::string forwardedFor;
    for (auto [line, end] = message.equal_range("X-Forwarded-For"); line != end; ++line) {
        forwardedFor += (forwardedFor.empty() ? "" : ",") + std::string(line->value());
    }
    // The network is taken from this address, not from the peer, so clients behind one trusted
    // proxy are told apart.
    const IpAddress client = clientAddress(peer, forwardedFor, networks);
    request.address = client.text();
    request.network = networkOf(client, networks);
    request.origin = std::string(message[http::field::origin]);
    request.contentType = std::string(message[http::field::content_type]);
    request.body = std::move(message.body());
    return request;
}

// The comparison is case-sensitive, so "A.PNG" gets the general binary type, as does a name
// without a listed extension.
std::string_view siteContentType(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".wasm", "application/wasm"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain; charset=utf-8"},
        {".bxr", "application/x-brixfall-replay"},
        {".data", "application/octet-stream"},
        {".map", "application/json"},
    }};
    for (const auto& [extension, type] : types) {
        if (path.ends_with(extension)) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace brixfall::server
