// The server's counters, shown at GET /metrics in Prometheus' text format:
// requests by route and status, the time of requests and of checks as
// histograms, database errors by kind, the table cache's hits and misses.
// Gauges read at the moment of the scrape (the check queue, the replica) are
// given to render() by their owner.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brixfall::server {

class Histogram {
public:
    explicit Histogram(std::vector<double> bounds);
    void observe(double seconds);
    // "NAME_bucket{le=...}" lines, then _sum and _count, with `labels` ("route=\"x\"") in each.
    void render(std::string& out, std::string_view name, std::string_view labels) const;

private:
    std::vector<double> bounds_;
    std::vector<std::atomic<unsigned long long>> counts_;  // one per bound, then +Inf
    std::atomic<unsigned long long> total_ = 0;
    std::atomic<unsigned long long> sumMicroseconds_ = 0;
};

struct MetricLine {
    std::string name;  // with its labels, if any: name{label="value"}
    std::string help;
    std::string type;  // "gauge" or "counter"
    double value = 0;
};

class Metrics {
public:
    Metrics();
    void request(std::string_view route, int status, double seconds);
    void check(double seconds);
    void databaseError(std::string_view kind);
    void tableCache(bool hit);
    std::string render(const std::vector<MetricLine>& more) const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, unsigned long long> requests_;
    std::map<std::string, std::unique_ptr<Histogram>> requestTimes_;
    std::map<std::string, unsigned long long> databaseErrors_;
    Histogram checkTimes_;
    std::atomic<unsigned long long> cacheHits_ = 0;
    std::atomic<unsigned long long> cacheMisses_ = 0;
};

}  // namespace brixfall::server
