// Self-contained SVG charts of a log.
//
// The bar chart of the km ridden per period of a summary: one <rect> per bar
// (per group's part of a bar when the summary is split, stacked in group
// order, with a legend), the value in its <title> for hovering, a y axis
// with round ticks and period labels thinned so that they do not overlap.
// The plot area is the element with id "plot"; its top stands for the value
// in the root's data-y-max attribute, its bottom for 0, and period i's bar
// is centred at x + (i + 0.5) × width / periods. Bars stand at least
// ZRB_CHART_MIN_PITCH pixels apart: a chart of more periods than fit so in
// 1,200 pixels is that much wider.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dump/zrb_records.h"
#include "dump/zrb_summary.h"

inline constexpr double ZRB_CHART_MIN_PITCH = 3;

std::string zrb_chart_svg(const ZrbSummary& s);

// The colours of a split chart. Only groups with km to draw get one. Ten
// or fewer such groups each get a colour of the palette (in a summary of
// ten groups or fewer the one at their group's place, so that its colours
// do not depend on which groups ride); with more, the nine with the most
// km ridden keep one each and the rest share one grey part named "other",
// last in the legend. colour[g] indexes fill and names, -1 for a group
// without a bar.
inline constexpr size_t ZRB_CHART_COLOURS = 10;
inline constexpr const char* ZRB_CHART_PALETTE[ZRB_CHART_COLOURS] = {
    "#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
    "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac"};
inline constexpr const char* ZRB_CHART_OTHER = "#7f7f7f";
struct ZrbChartColours {
  std::vector<int> colour;         // by group
  std::vector<std::string> fill;   // by legend entry
  std::vector<std::string> names;  // by legend entry: the group's name, "(none)", "other"
};
ZrbChartColours zrb_chart_colours(const ZrbSummary& s);

// Year over year: one line per year of the km ridden so far, from 0 at the
// start of January through the end of each month (the last year up to its
// last ride's month), a marker at each month's end. The plot is the element
// with id "plot"; month end m (1-12) is at x + m / 12 × width, 0 km at its
// bottom and the root's data-y-max at its top. Each line is a <polyline>
// with data-year; the last nine years get palette colours, earlier ones
// share a light grey named "earlier".
std::string zrb_chart_years_svg(const ZrbCumulative& c);
inline constexpr const char* ZRB_CHART_EARLIER = "#c8c8c8";

// A calendar of days ridden: one block per year from the first ride's to
// the last's, seven rows (Monday first) of up to 54 week columns. The cell
// of a day is a square of ZRB_CAL_CELL pixels at x = ZRB_CAL_LEFT +
// column × ZRB_CAL_PITCH, y = ZRB_CAL_TOP + block × ZRB_CAL_BLOCK + (weekday
// − 1) × ZRB_CAL_PITCH, where column counts weeks (Monday to Sunday) from
// the one holding 1 January. A day without a ride is ZRB_CAL_EMPTY; a day
// ridden is one of four shades of green by its km, split at the quartiles
// of the km of all days ridden (ZRB_CAL_SHADES, lightest first).
std::string zrb_chart_calendar_svg(const std::vector<ZrbDay>& days);
inline constexpr double ZRB_CAL_LEFT = 48, ZRB_CAL_TOP = 40, ZRB_CAL_CELL = 11,
                        ZRB_CAL_PITCH = 13, ZRB_CAL_BLOCK = 7 * 13 + 26;
inline constexpr const char* ZRB_CAL_EMPTY = "#ebedf0";
inline constexpr const char* ZRB_CAL_SHADES[] = {"#9be9a8", "#40c463", "#30a14e", "#216e39"};
