// The charts of years: the running km of each year over its months, and
// the calendar of days ridden.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dump/svg_out.h"
#include "dump/zrb_chart.h"
#include "dump/zrb_text.h"
#include "util/calendar.h"

namespace {

constexpr double LEFT = 72, TOP = 40, PLOT_WIDTH = 720, PLOT_HEIGHT = 320, RIGHT = 24;
constexpr double LEGEND_ITEM = 90, LEGEND_LINE = 20;
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Writes the head and the background and leaves the root element open, so the caller must append
// the closing tag. extra is put straight after an attribute and therefore has to begin with a
// space unless it is empty.
std::string svg_open(double width, double height, const std::string& extra) {
  const std::string w = std::to_string(static_cast<long>(std::ceil(width)));
  const std::string h = std::to_string(static_cast<long>(std::ceil(height)));
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\"" + extra +
         " font-family=\"sans-serif\" font-size=\"11\" fill=\"#222222\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"#f7f7f7\"/>\n";
}

// The colour of year index y of count: the last years take the palette.
const char* year_colour(size_t y, size_t count) {
  // Counts back from the latest year, which takes the first palette colour. Of 12 years, indexes
  // 11 down to 3 get the nine palette colours and 2 to 0 the grey.
  const size_t from_end = count - 1 - y;
  return from_end + 1 < ZRB_CHART_COLOURS ? ZRB_CHART_PALETTE[from_end] : ZRB_CHART_EARLIER;
}

// Keeps NaN and infinity out of the scale, the coordinates and the sorting of the shades.
double finite_or_0(double v) { return std::isfinite(v) ? v : 0; }

void years_axes(std::string& svg, double y_max, double step) {
  svg += "<text x=\"" + svg_num(LEFT) +
         "\" y=\"24\" font-size=\"15\">km ridden so far, year "
         "over year</text>\n";
  svg += "<rect id=\"plot\" x=\"" + svg_num(LEFT) + "\" y=\"" + svg_num(TOP) + "\" width=\"" +
         svg_num(PLOT_WIDTH) + "\" height=\"" + svg_num(PLOT_HEIGHT) + "\" fill=\"#ffffff\"/>\n";
  // The allowance keeps the top line when the added steps overshoot y_max by a rounding error.
  for (double v = 0; v <= y_max * 1.0000001; v += step) {
    const double y = TOP + PLOT_HEIGHT * (1 - v / y_max);
    svg += "<line x1=\"" + svg_num(LEFT) + "\" x2=\"" + svg_num(LEFT + PLOT_WIDTH) + "\" y1=\"" +
           svg_num(y) + "\" y2=\"" + svg_num(y) + "\" stroke=\"#dddddd\"/>\n";
    char label[48];
    std::snprintf(label, sizeof label, "%g", v);
    svg += "<text x=\"" + svg_num(LEFT - 6) + "\" y=\"" + svg_num(y + 4) +
           "\" text-anchor=\"end\">" + label + "</text>\n";
  }
  for (int m = 0; m < 12; ++m) {
    // A month's name stands at its middle, its marker at its end: for January x is 102 and 132.
    const double x = LEFT + (m + 0.5) / 12.0 * PLOT_WIDTH;
    svg += "<text x=\"" + svg_num(x) + "\" y=\"" + svg_num(TOP + PLOT_HEIGHT + 18) +
           "\" text-anchor=\"middle\">" + MONTHS[m] + "</text>\n";
  }
}

}  // namespace

std::string zrb_chart_years_svg(const ZrbCumulative& c) {
  const size_t years = c.km.size();
  double top = 0;
  for (size_t y = 0; y < years; ++y) {
    // Only the first months[y] values of a year are drawn, so only they may raise the scale.
    for (int m = 0; m < c.months[y]; ++m) top = std::max(top, finite_or_0(c.km[y][m]));
  }
  const double step = svg_tick_step(top);
  // Whole steps, and at least one, so that the axis keeps some height when there are no km.
  const double y_max = std::max(1.0, std::ceil(top / step)) * step;
  const double width = LEFT + PLOT_WIDTH + RIGHT;
  const size_t per_line = static_cast<size_t>(width / LEGEND_ITEM);
  // Nine years with their own entry plus a shared one from ten years on: 12 years make 10 entries,
  // which take two lines at nine per line. The loop that draws the legend must come to the same
  // number.
  const size_t legend = std::min(years, ZRB_CHART_COLOURS - 1) + (years >= ZRB_CHART_COLOURS);
  const double legend_top = TOP + PLOT_HEIGHT + 34;
  const double height =
      legend_top +
      std::ceil(static_cast<double>(legend) / static_cast<double>(per_line)) * LEGEND_LINE + 8;
  std::string svg = svg_open(width, height, " data-y-max=\"" + svg_num(y_max) + "\"");
  years_axes(svg, y_max, step);
  // Gives "x,y" for the end of month m, with 0 for the start of January. Negative km are held at
  // the bottom of the plot.
  auto at = [&](int m, double km) {
    return svg_num(LEFT + m / 12.0 * PLOT_WIDTH) + "," +
           svg_num(TOP + PLOT_HEIGHT * (1 - std::max(0.0, finite_or_0(km)) / y_max));
  };
  // Earlier years first, so that the latest lies on top.
  for (size_t y = 0; y < years; ++y) {
    const std::string year = zrb_year_text(c.firstYear + static_cast<int64_t>(y));
    const char* colour = year_colour(y, years);
    std::string points = at(0, 0);
    std::string markers;
    for (int m = 0; m < c.months[y]; ++m) {
      const std::string p = at(m + 1, c.km[y][m]);
      points += " " + p;
      // The marker reuses the text of the line's point, so both stand at exactly the same place.
      const size_t comma = p.find(',');
      markers += "<circle cx=\"" + p.substr(0, comma) + "\" cy=\"" + p.substr(comma + 1) +
                 "\" r=\"3\" fill=\"" + colour + "\"><title>" + year + "-" + MONTHS[m] + ": " +
                 zrb_fixed3(c.km[y][m]) + " km</title></circle>\n";
    }
    // The markers follow their line, so that they lie on top of it.
    svg += "<polyline data-year=\"" + year + "\" points=\"" + points +
           "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\"/>\n" + markers;
  }
  size_t entry = 0;
  // Latest year first. The decrement sits in the test because y is unsigned; with no years the
  // loop does not run.
  for (size_t y = years; y-- > 0;) {
    const bool earlier = years - 1 - y + 1 >= ZRB_CHART_COLOURS;
    // Only the tenth year from the end passes, index 2 of 12; the years before it are skipped.
    if (earlier && y + ZRB_CHART_COLOURS != years) continue;  // one entry for them all
    const double x = 16 + static_cast<double>(entry % per_line) * LEGEND_ITEM;
    const double ly = legend_top + static_cast<double>(entry / per_line) * LEGEND_LINE;
    svg += "<rect x=\"" + svg_num(x) + "\" y=\"" + svg_num(ly) +
           "\" width=\"12\" height=\"12\" fill=\"" + year_colour(y, years) + "\"/>\n";
    svg +=
        "<text x=\"" + svg_num(x + 18) + "\" y=\"" + svg_num(ly + 11) + "\">" +
        (earlier ? std::string("earlier") : zrb_year_text(c.firstYear + static_cast<int64_t>(y))) +
        "</text>\n";
    // Counts the entries drawn, not the years, so that skipped years leave no gap.
    ++entry;
  }
  svg += "</svg>\n";
  return svg;
}

std::string zrb_chart_calendar_svg(const std::vector<ZrbDay>& days) {
  // A last year below the first means that no day has been seen yet; without days it stays so and
  // no block is drawn.
  int64_t first_year = 0, last_year = -1;
  std::vector<double> km;
  for (const ZrbDay& d : days) {
    int64_t year;
    unsigned month, day;
    cal_date(d.day, year, month, day);
    if (last_year < first_year) first_year = last_year = year;
    first_year = std::min(first_year, year);
    last_year = std::max(last_year, year);
    km.push_back(finite_or_0(d.km));
  }
  // The quartiles of the days' km split the shades.
  std::sort(km.begin(), km.end());
  double bounds[3] = {0, 0, 0};
  // Picks by rank in the sorted km: eight days of 10, 20, up to 80 km give indexes 1, 3 and 5, so
  // bounds of 20, 40 and 60 and two days in each shade.
  for (size_t q = 0; q < 3 && !km.empty(); ++q) bounds[q] = km[(km.size() - 1) * (q + 1) / 4];
  const int64_t blocks = last_year >= first_year ? last_year - first_year + 1 : 0;
  // A leap year that begins on a Sunday touches 54 weeks, the most a year can.
  const double width = ZRB_CAL_LEFT + 54 * ZRB_CAL_PITCH + 16;
  // Room for one block is kept even without days.
  const double height =
      ZRB_CAL_TOP + static_cast<double>(std::max<int64_t>(blocks, 1)) * ZRB_CAL_BLOCK;
  std::string svg = svg_open(width, height, "");
  svg += "<text x=\"16\" y=\"24\" font-size=\"15\">Days ridden</text>\n";
  // Moves only forwards, through all the blocks, so days must be in ascending order; a day out of
  // order would be missed.
  size_t next = 0;
  for (int64_t b = 0; b < blocks; ++b) {
    const int64_t year = first_year + b;
    const double top = ZRB_CAL_TOP + static_cast<double>(b) * ZRB_CAL_BLOCK;
    svg += "<text x=\"4\" y=\"" + svg_num(top + 10) + "\">" + zrb_year_text(year) + "</text>\n";
    // Ending before the next 1 January gives leap years their 366 cells.
    const int64_t jan1 = cal_days(year, 1, 1), end = cal_days(year + 1, 1, 1);
    // Columns count from the week that holds 1 January, so a year starting on a Wednesday leaves
    // the first two cells of column 0 blank.
    const int64_t week0 = cal_week_of(jan1);
    for (int64_t d = jan1; d < end; ++d) {
      while (next < days.size() && days[next].day < d) ++next;
      const ZrbDay* ridden = next < days.size() && days[next].day == d ? &days[next] : nullptr;
      const double x = ZRB_CAL_LEFT + static_cast<double>(cal_week_of(d) - week0) * ZRB_CAL_PITCH;
      const double y = top + (cal_weekday(d) - 1) * ZRB_CAL_PITCH;
      const char* fill = ZRB_CAL_EMPTY;
      if (ridden) {
        // The same replacement as when the bounds were made, so that a day is compared by the
        // value it was ranked with.
        const double v = finite_or_0(ridden->km);
        // A value equal to a bound takes the lighter shade; if all days have the same km, all are
        // the lightest.
        fill = ZRB_CAL_SHADES[v <= bounds[0] ? 0 : v <= bounds[1] ? 1 : v <= bounds[2] ? 2 : 3];
      }
      svg += "<rect x=\"" + svg_num(x) + "\" y=\"" + svg_num(y) + "\" width=\"" +
             svg_num(ZRB_CAL_CELL) + "\" height=\"" + svg_num(ZRB_CAL_CELL) + "\" fill=\"" + fill +
             "\">";
      if (ridden) {
        svg += "<title>" + zrb_day_text(d) + ": " + std::to_string(ridden->rides) + " ride" +
               (ridden->rides == 1 ? "" : "s") + ", " + zrb_fixed3(ridden->km) + " km</title>";
      }
      svg += "</rect>\n";
    }
  }
  svg += "</svg>\n";
  return svg;
}
