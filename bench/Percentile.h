#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// The value that the share p of the figures does not pass (p = 1: the
// largest); 0 when there are none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

inline double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}
