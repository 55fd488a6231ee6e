/*
 * Works out which client a request came from, reduces an address to its network, and limits
 * requests with one token bucket per network string. IPv4 and IPv6 share one 16-byte form, so
 * masking and comparing need a single code path. The limiter's buckets are shared between threads
 * under its mutex; refill and forgetFullBuckets take no lock themselves and rely on their callers
 * holding it. The limiter reads no clock: the caller passes the time in.
 */
#include "server/rate_limit.h"

#include <arpa/inet.h>
#include <algorithm>
#include <charconv>

namespace brixfall::server {

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    if (text.size() > INET6_ADDRSTRLEN) {
        return std::nullopt;
    }
    const std::string terminated(text);
    IpAddress address;
    // IPv4 goes into the last four bytes behind 0xff 0xff, the IPv4-mapped IPv6 layout, so a
    // client gets the same bytes whichever way it is written.
    if (in_addr v4{}; ::inet_pton(AF_INET, terminated.c_str(), &v4) == 1) {
        address.bytes[10] = address.bytes[11] = 0xff;
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&v4), 4, address.bytes.begin() + 12);
        address.v4 = true;
        return address;
    }
    if (in6_addr v6{}; ::inet_pton(AF_INET6, terminated.c_str(), &v6) == 1) {
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&v6), 16, address.bytes.begin());
        // An IPv4 client reaching an IPv6 socket is still an IPv4 client.
        constexpr std::array<std::uint8_t, 12> mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        address.v4 = std::equal(mapped.begin(), mapped.end(), address.bytes.begin());
        return address;
    }
    return std::nullopt;
}

IpAddress IpAddress::masked(int bits) const {
    IpAddress kept = *this;
    // For IPv4 the prefix counts from bit 96, so the mapped marker survives any mask. 20 bits
    // become 116: fourteen whole bytes, then 4 bits of the next (mask 0xf0), then zero.
    int left = std::clamp(bits + (v4 ? 96 : 0), v4 ? 96 : 0, 128);
    for (std::uint8_t& byte : kept.bytes) {
        const int here = std::min(left, 8);
        byte = static_cast<std::uint8_t>(here == 0 ? 0 : byte & (0xff << (8 - here)));
        left -= here;
    }
    return kept;
}

std::string IpAddress::text() const {
    std::array<char, INET6_ADDRSTRLEN> shown{};
    if (v4) {
        ::inet_ntop(AF_INET, bytes.data() + 12, shown.data(), shown.size());
    } else {
        ::inet_ntop(AF_INET6, bytes.data(), shown.data(), shown.size());
    }
    return shown.data();
}

std::optional<IpRange> IpRange::parse(std::string_view text) {
    const auto slash = text.find('/');
    const auto address = IpAddress::parse(text.substr(0, slash));
    if (!address) {
        return std::nullopt;
    }
    // Without a slash the range is a single address. An IPv4-mapped IPv6 text counts as IPv4 here,
    // so its prefix may be at most 32.
    IpRange range{*address, address->v4 ? 32 : 128};
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), range.bits);
        if (error != std::errc{} || end != digits.data() + digits.size() || range.bits < 0 ||
            range.bits > (address->v4 ? 32 : 128)) {
            return std::nullopt;
        }
    }
    // Host bits are cleared once here, as contains compares a masked address with first.
    range.first = range.first.masked(range.bits);
    return range;
}

bool IpRange::contains(const IpAddress& address) const {
    return address.v4 == first.v4 && address.masked(bits) == first;
}

std::string networkOf(const IpAddress& address, const NetworkOptions& options) {
    const int bits = address.v4 ? options.ipv4Bits : options.ipv6Bits;
    return address.masked(bits).text() + '/' + std::to_string(std::clamp(bits, 0, address.v4 ? 32 : 128));
}

bool isTrustedProxy(const IpAddress& peer, const NetworkOptions& options) {
    return std::any_of(options.trustedProxies.begin(), options.trustedProxies.end(),
                       [&](const IpRange& range) { return range.contains(peer); });
}

// Walks the header from its right end, where the nearest hop stands, and goes on only while the
// address in hand is a listed proxy. The first unlisted address is the client; if the header runs
// out or an entry does not parse, the last address reached is.
IpAddress clientAddress(const IpAddress& peer, std::string_view forwardedFor, const NetworkOptions& options) {
    IpAddress client = peer;
    while (isTrustedProxy(client, options) && !forwardedFor.empty()) {
        const auto comma = forwardedFor.rfind(',');
        std::string_view last = forwardedFor.substr(comma == std::string_view::npos ? 0 : comma + 1);
        forwardedFor = forwardedFor.substr(0, comma == std::string_view::npos ? 0 : comma);
        while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
        while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
        const auto named = IpAddress::parse(last);
        if (!named) {
            break;  // not an address: believe nothing further back
        }
        client = *named;
    }
    return client;
}

RateLimiter::RateLimiter(double perMinute, double burst)
    : perSecond_(perMinute / 60.0), burst_(std::max(burst, 1.0)) {}

double RateLimiter::refill(Bucket& bucket, Clock::time_point now) const {
    // A time earlier than the bucket's adds nothing, rather than taking tokens away.
    const double elapsed = std::chrono::duration<double>(now - bucket.at).count();
    bucket.tokens = std::min(burst_, bucket.tokens + std::max(elapsed, 0.0) * perSecond_);
    bucket.at = now;
    return bucket.tokens;
}

void RateLimiter::forgetFullBuckets(Clock::time_point now) {
    for (auto bucket = buckets_.begin(); bucket != buckets_.end();) {
        // A full bucket can go because a network without one starts full anyway.
        bucket = refill(bucket->second, now) >= burst_ ? buckets_.erase(bucket) : std::next(bucket);
    }
    sweepAt_ = std::max<std::size_t>(1024, buckets_.size() * 2);
}

bool RateLimiter::allow(const std::string& network, Clock::time_point now) {
    if (perSecond_ <= 0) {
        return true;
    }
    std::lock_guard lock(mutex_);
    // The sweep comes before the lookup, since it may erase the very bucket found.
    if (buckets_.size() >= sweepAt_) {
        forgetFullBuckets(now);
    }
    auto [found, added] = buckets_.try_emplace(network, Bucket{burst_, now});
    // A refused request costs no token, so retrying does not lengthen the wait.
    if (refill(found->second, now) < 1.0) {
        return false;
    }
    found->second.tokens -= 1.0;
    return true;
}

double RateLimiter::secondsUntilNext(const std::string& network, Clock::time_point now) {
    if (perSecond_ <= 0) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    const auto found = buckets_.find(network);
    if (found == buckets_.end()) {
        return 0;
    }
    const double tokens = refill(found->second, now);
    // At 30 a minute (0.5 a second) with 0.25 tokens left, the wait is 0.75 / 0.5 = 1.5 seconds.
    return tokens >= 1.0 ? 0 : (1.0 - tokens) / perSecond_;
}

}  // namespace brixfall::server
