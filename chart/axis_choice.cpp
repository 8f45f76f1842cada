// Left or right axis by the ranges the series share.

#include "chart/axis_choice.h"

#include <algorithm>
#include <cmath>

#include "chart/series_naming.h"

namespace {

// The narrower of two ranges' heights. A flat range (a constant) sits
// beside any other within its height, so only the other one counts; two
// flat ones compare at a hundredth of their size.
double Narrower(double low_a, double high_a, double low_b, double high_b) {
  double a = high_a - low_a, b = high_b - low_b;
  if (a > 0 && b > 0) return std::min(a, b);
  if (a > 0 || b > 0) return std::max(a, b);
  double size = std::max({std::fabs(low_a), std::fabs(high_a), std::fabs(low_b), std::fabs(high_b)});
  return std::max(0.01 * size, 1e-12);
}

}  // namespace

std::vector<int> ChooseAxes(const std::vector<double>& low, const std::vector<double>& high,
                            const std::vector<std::string>& names,
                            const std::vector<std::string>& chosen) {
  const size_t n = names.size();
  std::vector<int> axes(n, 1);
  if (!chosen.empty()) {
    for (size_t s = 0; s < n; ++s) {
      for (const std::string& pick : chosen) {
        size_t place = 0;
        bool by_place = SelectorPosition(pick, &place) && place == s + 1;
        if (by_place || SameSeriesName(pick, names[s])) axes[s] = 2;
      }
    }
    return axes;
  }
  if (n == 0 || std::isnan(low[0])) return axes;
  struct Range {
    double low = 0, high = 0;
  };
  auto squash = [&](const Range& range, size_t s) {
    double shared = std::max(high[s], range.high) - std::min(low[s], range.low);
    double narrower = Narrower(range.low, range.high, low[s], high[s]);
    return shared / narrower;
  };
  // The right axis goes to the series squashed most beside the first; every
  // other series joins the first's axis when it fits there, else the axis
  // it is squashed least on.
  Range left{low[0], high[0]};
  size_t seed = 0;
  double worst = kAxisFactor;
  for (size_t s = 1; s < n; ++s) {
    if (std::isnan(low[s])) continue;
    double on_left = squash(left, s);
    if (on_left > worst) {
      worst = on_left;
      seed = s;
    }
  }
  if (seed == 0) return axes;
  axes[seed] = 2;
  Range right{low[seed], high[seed]};
  for (size_t s = 1; s < n; ++s) {
    if (s == seed || std::isnan(low[s])) continue;
    double on_left = squash(left, s);
    bool to_right = on_left > kAxisFactor && squash(right, s) < on_left;
    Range& range = to_right ? right : left;
    range.low = std::min(range.low, low[s]);
    range.high = std::max(range.high, high[s]);
    axes[s] = to_right ? 2 : 1;
  }
  return axes;
}
