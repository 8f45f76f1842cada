#pragma once
// The live page: the offline chart page (chart/chart_page.h) of the history
// so far, with the live script that connects to /events, adds what arrives,
// and offers pause and CSV download. The page's policy is widened by exactly
// one thing, connecting back to its own server. Pure.

#include <string>
#include <vector>

#include "chart/chart_page.h"
#include "chart/chart_table.h"
#include "live/event_id.h"

// The page, or "" when the offline page lacks a place the live script needs
// (a test guards against that).
// axes: 1 or 2 per series, as for the offline page.
std::string LivePage(const ChartTable& table, const PageSource& source,
                     const std::vector<int>& axes, const EventId& after);
