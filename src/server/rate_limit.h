// Limits per network. A client is known by its network, not its address: an
// IPv6 client is given a whole /64 and an IPv4 client often shares one address,
// so by default a network is an IPv6 /64 or one IPv4 address. Requests per
// network: one token bucket per network, refilled at a steady rate up to a
// burst; buckets that have filled up again are forgotten, so the table stays
// as small as the networks active lately.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brixfall::server {

// An address as 16 bytes (IPv4 as an IPv4-mapped IPv6 address).
struct IpAddress {
    std::array<std::uint8_t, 16> bytes{};
    bool v4 = false;
    static std::optional<IpAddress> parse(std::string_view text);
    // The first `bits` of it (counted in its own family), the rest zero.
    IpAddress masked(int bits) const;
    std::string text() const;
    bool operator==(const IpAddress&) const = default;
};

// "ADDRESS" or "ADDRESS/BITS".
struct IpRange {
    IpAddress first;
    int bits = 128;
    static std::optional<IpRange> parse(std::string_view text);
    bool contains(const IpAddress& address) const;
};

struct NetworkOptions {
    int ipv4Bits = 32;
    int ipv6Bits = 64;
    std::vector<IpRange> trustedProxies;  // whose X-Forwarded-For is believed
};

// "203.0.113.7/32", "2001:db8:1:2::/64": the key of the address's network.
std::string networkOf(const IpAddress& address, const NetworkOptions& options);

bool isTrustedProxy(const IpAddress& peer, const NetworkOptions& options);

// The client behind the peer: the peer itself, or, when the peer is a trusted
// proxy, the last address of X-Forwarded-For that is not one (each proxy
// appends the address it saw, so only the entries its trusted proxies added
// are believed; a client's own entries come first and are passed over).
IpAddress clientAddress(const IpAddress& peer, std::string_view forwardedFor, const NetworkOptions& options);

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    // perMinute 0: no limit.
    RateLimiter(double perMinute, double burst);

    // Takes a token for the network; false when its bucket is empty.
    bool allow(const std::string& network, Clock::time_point now = Clock::now());

    // Seconds until the network has a token again (0 when it has one).
    double secondsUntilNext(const std::string& network, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point at;
    };
    double refill(Bucket& bucket, Clock::time_point now) const;
    void forgetFullBuckets(Clock::time_point now);

    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::size_t sweepAt_ = 1024;
};

}  // namespace brixfall::server
