#pragma once
// Everything a live chart has read since it started, as the table that a
// newly opened page starts from: the offline chart's own collector
// (chart/chart_table.h), fed line by line, so the page reads, names, spreads,
// breaks and reduces the readings exactly as the offline page does, in
// memory bounded by the page whatever the length of the run. Not
// thread-safe (the hub guards it).

#include <string_view>

#include "chart/chart_table.h"

class LiveHistory {
 public:
  explicit LiveHistory(ChartSettings settings = ChartSettings()) : collector_(settings) {}

  // One whole line of a log, in order.
  void AddLine(std::string_view line) { collector_.AddLine(line); }

  // The table of every line so far.
  ChartTable Table() { return collector_.Table(); }

 private:
  ChartCollector collector_;
};
