// A self-contained SVG bar chart of the km ridden per period of a summary:
// one <rect> per bar (per group's part of a bar when the summary is split,
// stacked in group order, with a legend), the value in its <title> for
// hovering, a y axis with round ticks and period labels thinned so that they
// do not overlap. The plot area is the element with id "plot"; its top
// stands for the value in the root's data-y-max attribute, its bottom for 0,
// and period i's bar is centred at x + (i + 0.5) × width / periods.
#pragma once

#include <string>

#include "dump/zrb_summary.h"

std::string zrb_chart_svg(const ZrbSummary& s);
