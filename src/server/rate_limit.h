// Requests per address: one token bucket per address, refilled at a steady
// rate up to a burst. Buckets that have filled up again are forgotten, so the
// table stays as small as the addresses active lately.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace brixfall::server {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    // perMinute 0: no limit.
    RateLimiter(double perMinute, double burst);

    // Takes a token for the address; false when its bucket is empty.
    bool allow(const std::string& address, Clock::time_point now = Clock::now());

    // Seconds until the address has a token again (0 when it has one).
    double secondsUntilNext(const std::string& address, Clock::time_point now = Clock::now());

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
