#pragma once
// The middle of a benchmark's figures: the one a goal is held to, since a
// burst of other work on the machine moves it least.

#include <algorithm>
#include <vector>

namespace bench_figures {

// The median of `values` (the mean of the two middle ones of an even
// count); 0 when there are none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench_figures
