// Bytes to the API's request: Beast's parser with the server's limits, and the
// checks a parser leaves to its user (compressed bodies, transfer codings, the
// number of headers, a NUL in the path, the client behind a trusted proxy).
// The connections use it, and so does the fuzzer, on the same bytes.
#pragma once

#include <boost/beast/http.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/api.h"
#include "server/rate_limit.h"

namespace brixfall::server {

namespace http = boost::beast::http;
using RequestParser = http::request_parser<http::string_body>;

struct HttpLimits {
    std::uint32_t headerBytes = 8 * 1024;  // the request line and every header
    std::size_t headerCount = 64;
    std::size_t bodyBytes = 64 * 1024;
};

// A refusal before the API, in the API's form.
struct HttpRefusal {
    int status = 400;
    std::string error;
    std::string message;
    Reply reply() const;
};

void limitParser(RequestParser& parser, const HttpLimits& limits);

// The refusal of a request the parser gave up on: 431 past the header limit,
// 413 past the body limit, 400 otherwise.
HttpRefusal refusalOf(boost::beast::error_code error);

// What the head alone refuses, before any of the body is read: a body in any
// coding but identity (415: a body is never unpacked), a transfer coding other
// than chunked (400), more headers than the limit (431).
std::optional<HttpRefusal> refuseHead(const http::request_header<>& head, const HttpLimits& limits);

// "a%20b" to "a b" ('+' too in a query); nullopt for a broken escape or a NUL.
std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace);

// The API's request from a whole message and its peer; 404 for a NUL in the
// path, 400 for a target that is not a path.
std::variant<Request, HttpRefusal> toRequest(http::request<http::string_body>&& message,
                                             const IpAddress& peer, const NetworkOptions& networks);

// The content type of a site file by its name's extension.
std::string_view siteContentType(std::string_view path);

}  // namespace brixfall::server
