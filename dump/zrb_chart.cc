/*
 * Draws a summary as a bar chart in SVG text. zrb_chart_svg first has layout settle the sizes, the
 * scale and the colours, then axes, bars and legend append to one string from that Layout. What is
 * appended later is painted on top, so the grid must come before the bars. Heights, scale and
 * colours all count km through drawable, so a negative or non-finite value adds nothing to any of
 * them.
 */
#include "dump/zrb_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dump/svg_out.h"
#include "dump/zrb_text.h"

namespace {

constexpr double LEFT = 72, RIGHT = 24, TOP = 40, BOTTOM = 48;
constexpr double PLOT_HEIGHT = 320;
constexpr double LABEL_WIDTH = 64;  // room one period label needs
// The narrowest pitch at which bars stay apart: a chart of more periods than
// fit in the widest plot at this pitch grows wider instead.
constexpr double MIN_PITCH = ZRB_CHART_MIN_PITCH, MAX_PLOT_WIDTH = 1200;
constexpr double LEGEND_ITEM = 170, LEGEND_LINE = 20;
constexpr const auto& PALETTE = ZRB_CHART_PALETTE;
constexpr size_t PALETTE_SIZE = ZRB_CHART_COLOURS;

// A bar's height counts only what can be drawn.
double drawable(double km) { return std::isfinite(km) && km > 0 ? km : 0; }

std::string group_label(const std::string& name) { return name.empty() ? "(none)" : name; }

}  // namespace

ZrbChartColours zrb_chart_colours(const ZrbSummary& s) {
  ZrbChartColours c;
  if (s.group == ZrbGroup::none) {
    // Without a split all groups share entry 0; its empty name is never shown, since legend
    // returns early.
    c.colour.assign(s.groups.size(), 0);
    c.fill.push_back(PALETTE[0]);
    c.names.push_back("");
    return c;
  }
  std::vector<double> km(s.groups.size(), 0);
  // The second part of a key is the group's index; the sum runs over all periods.
  for (const auto& [key, t] : s.totals) km[key.second] += drawable(t.corrected);
  std::vector<size_t> drawn;
  for (size_t g = 0; g < s.groups.size(); ++g) {
    if (km[g] > 0) drawn.push_back(g);
  }
  c.colour.assign(s.groups.size(), -1);
  // With few enough groups to draw, all start out with a colour of their own and the ranking below
  // is skipped.
  std::vector<bool> own(s.groups.size(), drawn.size() <= ZRB_CHART_COLOURS);
  if (drawn.size() > ZRB_CHART_COLOURS) {
    // The groups with the most km keep a colour of their own.
    std::vector<size_t> ranked = drawn;
    // A stable sort leaves groups with equal km in group order, so a tie for the last colour goes
    // to the earlier group.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](size_t a, size_t b) { return km[a] > km[b]; });
    // Stops after nine groups, which leaves the tenth entry for the shared part.
    for (size_t i = 0; i + 1 < ZRB_CHART_COLOURS; ++i) own[ranked[i]] = true;
  }
  for (size_t g : drawn) {
    if (!own[g]) continue;
    // The size before the push is the index of the entry added next. fill and names must grow
    // together, as one index serves both.
    c.colour[g] = static_cast<int>(c.names.size());
    // With ten or fewer groups each keeps the palette place of its group.
    c.fill.push_back(
        PALETTE[(s.groups.size() <= ZRB_CHART_COLOURS ? g : c.names.size()) % PALETTE_SIZE]);
    c.names.push_back(group_label(s.groups[g]));
  }
  if (drawn.size() > ZRB_CHART_COLOURS) {
    for (size_t g : drawn) {
      // names holds the nine groups' entries by now, so its size, 9, is the index of the entry
      // pushed after this loop.
      if (!own[g]) c.colour[g] = static_cast<int>(c.names.size());
    }
    c.fill.push_back(ZRB_CHART_OTHER);
    c.names.push_back("other");
  }
  return c;
}

namespace {

// The measures that the drawing functions share. yMax is a whole number of steps, and labelEvery
// is the distance in periods from one label to the next.
struct Layout {
  size_t periods = 0;
  double plotWidth = 0, pitch = 0, barWidth = 0;
  double yMax = 1, step = 1;
  size_t labelEvery = 1;
  double width = 0, height = 0, legendTop = 0;
  ZrbChartColours colours;
};

// The legend's entries: a colour once, at its first group, and only for a
// colour that a bar uses.
std::vector<size_t> legend_entries(const ZrbChartColours& c) {
  std::vector<size_t> out;
  std::vector<bool> shown(c.names.size(), false);
  for (size_t g = 0; g < c.colour.size(); ++g) {
    // A group without a colour must be passed over first, as -1 cannot index shown.
    if (c.colour[g] < 0 || shown[static_cast<size_t>(c.colour[g])]) continue;
    shown[static_cast<size_t>(c.colour[g])] = true;
    out.push_back(static_cast<size_t>(c.colour[g]));
  }
  return out;
}

// Works out the plot's width, then the scale from the tallest stacked bar, then the height from
// the number of legend lines. The legend's lines depend on the width, so the width has to be
// settled before them.
Layout layout(const ZrbSummary& s) {
  Layout l;
  // A summary whose last period lies before its first has no periods; the chart then has axes but
  // no bars.
  l.periods = s.last >= s.first ? static_cast<size_t>(s.last - s.first + 1) : 0;
  // Sixteen pixels a period within 320 to 1,200, then widened if the pitch would fall below the
  // minimum: 100 periods get 1,200 pixels and a pitch of 12, 500 periods get 1,500 and a pitch of
  // 3.
  l.plotWidth = std::clamp(static_cast<double>(l.periods) * 16.0, 320.0, MAX_PLOT_WIDTH);
  l.plotWidth = std::max(l.plotWidth, static_cast<double>(l.periods) * MIN_PITCH);
  // With no periods the pitch is the whole width, which avoids a division by zero here and in
  // labelEvery.
  l.pitch = l.periods ? l.plotWidth / static_cast<double>(l.periods) : l.plotWidth;
  l.barWidth = l.pitch >= 2 ? l.pitch * 0.8 : l.pitch;
  double top = 0;
  for (int64_t p = s.first; p <= s.last; ++p) {
    double bar = 0;
    for (size_t g = 0; g < s.groups.size(); ++g) bar += drawable(zrb_totals(s, p, g).corrected);
    top = std::max(top, bar);
  }
  l.step = svg_tick_step(top);
  // Rounds the top up to a whole step: with a step of 20, a tallest bar of 83 gives 100. At least
  // one step remains when there is nothing to draw.
  l.yMax = std::max(1.0, std::ceil(top / l.step)) * l.step;
  // At a pitch of 12 a label of 64 pixels needs 5.3 periods, so every sixth period gets one.
  l.labelEvery = std::max<size_t>(1, static_cast<size_t>(std::ceil(LABEL_WIDTH / l.pitch)));
  l.width = LEFT + l.plotWidth + RIGHT;
  l.legendTop = TOP + PLOT_HEIGHT + BOTTOM;
  l.colours = zrb_chart_colours(s);
  size_t legend_lines = 0;
  if (s.group != ZrbGroup::none) {
    const size_t per_line = std::max<size_t>(1, static_cast<size_t>(l.width / LEGEND_ITEM));
    // Rounds up: five entries at two per line take three lines.
    legend_lines = (legend_entries(l.colours).size() + per_line - 1) / per_line;
  }
  l.height = l.legendTop + static_cast<double>(legend_lines) * LEGEND_LINE + 8;
  return l;
}

const char* period_word(ZrbPeriod p) {
  return p == ZrbPeriod::week ? "week" : p == ZrbPeriod::month ? "month" : "year";
}

void axes(std::string& svg, const ZrbSummary& s, const Layout& l) {
  std::string title = std::string("km ridden per ") + period_word(s.period);
  if (s.group != ZrbGroup::none) title += std::string(" by ") + zrb_group_column(s.group);
  svg += "<text x=\"" + svg_num(LEFT) + "\" y=\"24\" font-size=\"15\">" + title + "</text>\n";
  svg += "<rect id=\"plot\" x=\"" + svg_num(LEFT) + "\" y=\"" + svg_num(TOP) + "\" width=\"" +
         svg_num(l.plotWidth) + "\" height=\"" + svg_num(PLOT_HEIGHT) + "\" fill=\"#ffffff\"/>\n";
  // The small allowance lets the topmost line through when repeated addition has pushed v slightly
  // above yMax.
  for (double v = 0; v <= l.yMax * 1.0000001; v += l.step) {
    const double y = TOP + PLOT_HEIGHT * (1 - v / l.yMax);
    svg += "<line x1=\"" + svg_num(LEFT) + "\" x2=\"" + svg_num(LEFT + l.plotWidth) + "\" y1=\"" +
           svg_num(y) + "\" y2=\"" + svg_num(y) + "\" stroke=\"#dddddd\"/>\n";
    char label[48];
    std::snprintf(label, sizeof label, "%g", v);
    svg += "<text x=\"" + svg_num(LEFT - 6) + "\" y=\"" + svg_num(y + 4) +
           "\" text-anchor=\"end\">" + label + "</text>\n";
  }
  svg += "<text x=\"16\" y=\"" + svg_num(TOP + PLOT_HEIGHT / 2) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " + svg_num(TOP + PLOT_HEIGHT / 2) +
         ")\">km</text>\n";
  for (size_t i = 0; i < l.periods; i += l.labelEvery) {
    const double x = LEFT + (static_cast<double>(i) + 0.5) * l.pitch;
    svg += "<text x=\"" + svg_num(x) + "\" y=\"" + svg_num(TOP + PLOT_HEIGHT + 18) +
           "\" text-anchor=\"middle\">" +
           zrb_period_label(s.period, s.first + static_cast<int64_t>(i)) + "</text>\n";
  }
  // Drawn after the grid, so that it covers the pale line at 0.
  svg += "<line x1=\"" + svg_num(LEFT) + "\" x2=\"" + svg_num(LEFT + l.plotWidth) + "\" y1=\"" +
         svg_num(TOP + PLOT_HEIGHT) + "\" y2=\"" + svg_num(TOP + PLOT_HEIGHT) +
         "\" stroke=\"#333333\"/>\n";
}

void bars(std::string& svg, const ZrbSummary& s, const Layout& l) {
  const bool split = s.group != ZrbGroup::none;
  for (size_t i = 0; i < l.periods; ++i) {
    const int64_t p = s.first + static_cast<int64_t>(i);
    const std::string label = zrb_period_label(s.period, p);
    const double x = LEFT + static_cast<double>(i) * l.pitch + (l.pitch - l.barWidth) / 2;
    // The km already stacked in this period; SVG's y grows downwards, so each part's top is found
    // from base + h.
    double base = 0;
    for (size_t g = 0; g < s.groups.size(); ++g) {
      const double km = zrb_totals(s, p, g).corrected;
      // h sets the size of the part, while the title below shows the value as it stands in the
      // summary.
      const double h = drawable(km);
      // A split bar shows only the groups that add to it.
      if (split && h == 0) continue;
      // The skip above also keeps a group with colour -1 from reaching the cast to an index below.
      const double y_top = TOP + PLOT_HEIGHT * (1 - (base + h) / l.yMax);
      const double height = PLOT_HEIGHT * h / l.yMax;
      std::string what = label;
      if (split) what += " " + group_label(s.groups[g]);
      svg += "<rect x=\"" + svg_num(x) + "\" y=\"" + svg_num(y_top) + "\" width=\"" +
             svg_num(l.barWidth) +
             "\" height=\"" + svg_num(height) + "\" fill=\"" +
             l.colours.fill[static_cast<size_t>(l.colours.colour[g])] +
             "\"><title>" + svg_text(what) + ": " + zrb_fixed3(km) + " km</title></rect>\n";
      base += h;
    }
  }
}

void legend(std::string& svg, const ZrbSummary& s, const Layout& l) {
  if (s.group == ZrbGroup::none) return;
  // Must be the same sum as in layout, which reserved the height for this many entries per line.
  const size_t per_line = std::max<size_t>(1, static_cast<size_t>(l.width / LEGEND_ITEM));
  const std::vector<size_t> entries = legend_entries(l.colours);
  for (size_t i = 0; i < entries.size(); ++i) {
    const double x = 16 + static_cast<double>(i % per_line) * LEGEND_ITEM;
    const double y = l.legendTop + static_cast<double>(i / per_line) * LEGEND_LINE;
    svg += "<rect x=\"" + svg_num(x) + "\" y=\"" + svg_num(y) +
           "\" width=\"12\" height=\"12\" fill=\"" +
           l.colours.fill[entries[i]] + "\"/>\n";
    svg += "<text x=\"" + svg_num(x + 18) + "\" y=\"" + svg_num(y + 11) + "\">" +
           svg_text(l.colours.names[entries[i]]) + "</text>\n";
  }
}

}  // namespace

std::string zrb_chart_svg(const ZrbSummary& s) {
  const Layout l = layout(s);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Whole pixels, so that a browser window of that size holds it exactly.
  const std::string width = std::to_string(static_cast<long>(std::ceil(l.width)));
  const std::string height = std::to_string(static_cast<long>(std::ceil(l.height)));
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
         "\" viewBox=\"0 0 " + width + " " + height +
         "\" data-y-max=\"" + svg_num(l.yMax) +
         "\" font-family=\"sans-serif\" font-size=\"11\" fill=\"#222222\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#f7f7f7\"/>\n";
  axes(svg, s, l);
  bars(svg, s, l);
  legend(svg, s, l);
  svg += "</svg>\n";
  return svg;
}
