#pragma once
// The one percentile every benchmark quotes: nearest rank, so a figure is
// always one that was measured.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The value below which a share `p` (0..1) of `values` lies; values not empty.
template <class T>
T Percentile(std::vector<T> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}
