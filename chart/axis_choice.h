#pragma once
// Which y axis each series is drawn on. A series is squashed beside others
// when the range they would share is more than kAxisFactor times the
// narrower of the two ranges. The first series sets the left axis; the
// series squashed most beside it (if any is squashed) takes the right axis;
// every other series stays on the left when it is not squashed there, else
// goes to the axis it is squashed least on. Pure.

#include <string>
#include <vector>

constexpr double kAxisFactor = 5;

// low and high: each series' lowest and highest value (NaN: none). chosen:
// the --axis2 list (series names, letter case ignored, or the series'
// place in the chart's list, 1 for the first); when given, exactly those
// are on the right axis. Returns 1 (left) or 2 (right) per series.
std::vector<int> ChooseAxes(const std::vector<double>& low, const std::vector<double>& high,
                            const std::vector<std::string>& names,
                            const std::vector<std::string>& chosen);
