/*
 * Counts requests, checks, database errors and cache reads as they happen, and writes them out as
 * Prometheus text on demand. The maps are guarded by one mutex, while histograms and cache
 * counters are atomics that need no lock. A route's histogram is made at its first request and
 * then kept. render() holds the mutex throughout and ends with the lines its caller supplies.
 */
#include "server/metrics.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace brixfall::server {
namespace {

const std::vector<double> requestBounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                        0.1,    0.25,  0.5,    1,     2.5,  5,     10};
const std::vector<double> checkBounds{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2, 4, 8};

// Infinity is spelled out because printf would write "inf", which is not the format's +Inf.
// Fifteen significant digits print 0.1 as 0.1, without the noise of its binary form.
std::string number(double value) {
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

void header(std::string& out, std::string_view name, std::string_view help, std::string_view type) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

}  // namespace

// The counts are sized from bounds_, since the parameter has been moved from by then; this relies
// on bounds_ being declared first.
Histogram::Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)), counts_(bounds_.size() + 1) {}

// Each time goes into one bucket, the first whose bound it does not exceed, so the bounds must
// ascend. With the request bounds, 0.0025 goes to index 2, 0.003 to index 3 and 20 to index 14,
// the +Inf bucket.
void Histogram::observe(double seconds) {
    std::size_t bucket = 0;
    while (bucket < bounds_.size() && seconds > bounds_[bucket]) {
        ++bucket;
    }
    ++counts_[bucket];
    ++total_;
    // Whole microseconds let the sum be an integer counter; a negative time adds nothing.
    sumMicroseconds_ += static_cast<unsigned long long>(std::max(0.0, seconds) * 1e6);
}

void Histogram::render(std::string& out, std::string_view name, std::string_view labels) const {
    const std::string prefix = labels.empty() ? "" : std::string(labels) + ",";
    unsigned long long cumulative = 0;
    for (std::size_t bucket = 0; bucket <= bounds_.size(); ++bucket) {
        // Buckets are written cumulatively, as le means "at most": stored counts 2, 1, 0 come out
        // as 2, 3, 3.
        cumulative += counts_[bucket].load();
        const std::string bound = bucket < bounds_.size() ? number(bounds_[bucket]) : "+Inf";
        out.append(name).append("_bucket{").append(prefix).append("le=\"").append(bound).append("\"} ");
        out.append(std::to_string(cumulative)).append("\n");
    }
    const std::string braces = labels.empty() ? "" : "{" + std::string(labels) + "}";
    out.append(name).append("_sum").append(braces).append(" ");
    out.append(number(static_cast<double>(sumMicroseconds_.load()) / 1e6)).append("\n");
    // The count is the loop's running total, so it equals the +Inf bucket even if observe() runs
    // meanwhile.
    out.append(name)
        .append("_count")
        .append(braces)
        .append(" ")
        .append(std::to_string(cumulative))
        .append("\n");
}

Metrics::Metrics() : checkTimes_(checkBounds) {}

void Metrics::request(std::string_view route, int status, double seconds) {
    Histogram* times = nullptr;
    {
        std::lock_guard lock(mutex_);
        ++requests_[{std::string(route), status}];
        // A new route starts as a null pointer and is filled before the lock is released, so
        // render() never meets a null.
        auto& made = requestTimes_[std::string(route)];
        if (!made) {
            made = std::make_unique<Histogram>(requestBounds);
        }
        times = made.get();
    }
    times->observe(seconds);  // histograms are never removed
}

void Metrics::check(double seconds) { checkTimes_.observe(seconds); }

void Metrics::databaseError(std::string_view kind) {
    std::lock_guard lock(mutex_);
    ++databaseErrors_[std::string(kind)];
}

void Metrics::tableCache(bool hit) { ++(hit ? cacheHits_ : cacheMisses_); }

std::string Metrics::render(const std::vector<MetricLine>& more) const {
    std::string out;
    std::lock_guard lock(mutex_);
    header(out, "brixfall_requests_total", "HTTP requests answered, by route and status.", "counter");
    for (const auto& [key, count] : requests_) {
        out.append("brixfall_requests_total{route=\"").append(key.first).append("\",status=\"");
        out.append(std::to_string(key.second)).append("\"} ").append(std::to_string(count)).append("\n");
    }
    header(out, "brixfall_request_duration_seconds",
           "Time from a request's first byte to its answer written, by route.", "histogram");
    for (const auto& [route, times] : requestTimes_) {
        times->render(out, "brixfall_request_duration_seconds", "route=\"" + route + "\"");
    }
    header(out, "brixfall_check_duration_seconds",
           "Time a tape took to check, its wait for a checker included.", "histogram");
    checkTimes_.render(out, "brixfall_check_duration_seconds", "");
    header(out, "brixfall_database_errors_total", "Calls the database failed, by kind.", "counter");
    // Listing the kinds shows each as 0 before its first error; a new kind must be added here to
    // appear.
    for (const char* kind : {"unreachable", "full", "replaced"}) {
        const auto found = databaseErrors_.find(kind);
        out.append("brixfall_database_errors_total{kind=\"").append(kind).append("\"} ");
        out.append(std::to_string(found == databaseErrors_.end() ? 0 : found->second)).append("\n");
    }
    header(out, "brixfall_table_cache_total",
           "Table reads answered from the cache (hit) or the database (miss).", "counter");
    out.append("brixfall_table_cache_total{result=\"hit\"} ")
        .append(std::to_string(cacheHits_.load()))
        .append("\n");
    out.append("brixfall_table_cache_total{result=\"miss\"} ")
        .append(std::to_string(cacheMisses_.load()))
        .append("\n");
    std::string lastFamily;
    for (const MetricLine& line : more) {
        // Lines of one family must be adjacent, as a header is written whenever the family
        // changes: a{x="1"} then a{x="2"} share one, with the first line's help and type. A name
        // without labels is taken whole.
        const std::string family = line.name.substr(0, line.name.find('{'));
        if (family != lastFamily) {
            header(out, family, line.help, line.type);
            lastFamily = family;
        }
        out.append(line.name).append(" ").append(number(line.value)).append("\n");
    }
    return out;
}

}  // namespace brixfall::server
