// Order statistics of measured values: percentiles of latencies, the spread
// of repeated runs.
#pragma once

#include <optional>
#include <vector>

namespace brixfall::measure {

// The nearest-rank percentile: the smallest value with at least `percent` of
// all values at or below it (50 gives the median, 100 the largest). Empty
// input has none.
std::optional<double> percentile(std::vector<double> values, double percent);

struct Spread {
    double min, median, max;
};

std::optional<Spread> spreadOf(const std::vector<double>& values);

}  // namespace brixfall::measure
