// Left and right y axes: series of like ranges share one, a series that
// would be squashed goes to the other; --axis2 decides alone when given.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/axis_choice.h"

TEST(AxisChoiceTest, SeriesOfOtherRangesGoToTheRightAxis) {
  struct Case {
    const char* what;
    std::vector<double> low, high;
    std::vector<int> axes;
  };
  const Case cases[] = {
      {"temperature and counter", {20, 0}, {26, 60}, {1, 2}},
      {"temperature and humidity", {20, 40}, {26, 45}, {1, 1}},
      {"temperature, humidity, pressure", {19.5, 32, 1013.2}, {23.5, 48, 1016.2}, {1, 1, 2}},
      {"a flat series beside its like", {21.5, 21}, {21.5, 23}, {1, 1}},
      {"weights in grams and kilograms", {-3.14, -0.00314}, {12.345, 0.012345}, {1, 2}},
      {"a series with no value", {1, NAN}, {2, NAN}, {1, 1}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names(c.low.size(), "s");
    EXPECT_EQ(ChooseAxes(c.low, c.high, names, {}), c.axes) << c.what;
  }
}

TEST(AxisChoiceTest, ChosenSeriesByNameOrPlace) {
  std::vector<double> low = {20, 40, 0}, high = {26, 45, 60};
  std::vector<std::string> names = {"temp", "hum", "count"};
  EXPECT_EQ(ChooseAxes(low, high, names, {"HUM"}), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(ChooseAxes(low, high, names, {"1", "3"}), (std::vector<int>{2, 1, 2}));
}
