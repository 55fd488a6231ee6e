/*
 * Picks values out of a sorted copy by rank, and builds the spread of repeated runs on the same
 * median.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>

namespace brixfall::measure {

std::optional<double> percentile(std::vector<double> values, double percent) {
    // Negated as a whole so that a NaN percent, which fails both comparisons, is turned away too.
    if (values.empty() || !(percent > 0.0 && percent <= 100.0)) return std::nullopt;
    std::sort(values.begin(), values.end());
    const auto count = static_cast<double>(values.size());
    // The product first: 95 * 100 / 100 is exact, 0.95 * 100 is not.
    const auto rank = static_cast<std::size_t>(std::ceil(percent * count / 100.0 - 1e-9));
    // A tiny percent can round to rank 0, which clamps to 1, the smallest value.
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::optional<Spread> spreadOf(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return Spread{*low, *percentile(values, 50.0), *high};
}

}  // namespace brixfall::measure
