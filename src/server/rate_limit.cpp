/*
 * Refills buckets on demand from the time passed, so no timer runs. allow() and secondsUntilNext()
 * both lock, bring the address's bucket up to date through refill() and compare it with one whole
 * token; allow() also sweeps out full buckets once the table reaches sweepAt_.
 */
#include "server/rate_limit.h"

#include <algorithm>

namespace brixfall::server {

// A burst below 1 is raised to 1, or no bucket could ever hold the whole token allow() takes.
RateLimiter::RateLimiter(double perMinute, double burst)
    : perSecond_(perMinute / 60.0), burst_(std::max(burst, 1.0)) {}

double RateLimiter::refill(Bucket& bucket, Clock::time_point now) const {
    const double elapsed = std::chrono::duration<double>(now - bucket.at).count();
    bucket.tokens = std::min(burst_, bucket.tokens + std::max(elapsed, 0.0) * perSecond_);
    bucket.at = now;
    return bucket.tokens;
}

void RateLimiter::forgetFullBuckets(Clock::time_point now) {
    for (auto bucket = buckets_.begin(); bucket != buckets_.end();) {
        // A full bucket equals the one allow() would create anew, so dropping it changes no
        // answer.
        bucket = refill(bucket->second, now) >= burst_ ? buckets_.erase(bucket) : std::next(bucket);
    }
    sweepAt_ = std::max<std::size_t>(1024, buckets_.size() * 2);
}

bool RateLimiter::allow(const std::string& address, Clock::time_point now) {
    if (perSecond_ <= 0) {
        return true;
    }
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= sweepAt_) {
        forgetFullBuckets(now);
    }
    auto [found, added] = buckets_.try_emplace(address, Bucket{burst_, now});
    if (refill(found->second, now) < 1.0) {
        return false;
    }
    found->second.tokens -= 1.0;
    return true;
}

double RateLimiter::secondsUntilNext(const std::string& address, Clock::time_point now) {
    if (perSecond_ <= 0) {
        return 0;
    }
    std::lock_guard lock(mutex_);
    const auto found = buckets_.find(address);
    if (found == buckets_.end()) {
        return 0;
    }
    const double tokens = refill(found->second, now);
    // At 30 a minute, 0.25 tokens give (1 - 0.25) / 0.5 = 1.5 seconds.
    return tokens >= 1.0 ? 0 : (1.0 - tokens) / perSecond_;
}

}  // namespace brixfall::server
