#include "dump/zrb_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dump/zrb_text.h"

namespace {

constexpr double LEFT = 72, RIGHT = 24, TOP = 40, BOTTOM = 48;
constexpr double PLOT_HEIGHT = 320;
constexpr double LABEL_WIDTH = 64;  // room one period label needs
constexpr double LEGEND_ITEM = 170, LEGEND_LINE = 20;
constexpr const char* PALETTE[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
                                   "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac"};
constexpr size_t PALETTE_SIZE = sizeof PALETTE / sizeof PALETTE[0];

std::string num(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Text for XML content and attributes; characters XML does not allow become
// U+FFFD.
std::string xml(std::string_view utf8) {
  std::string s;
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += "&quot;"; break;
      default:
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') s += "\xEF\xBF\xBD";
        else s += c;
    }
  }
  return s;
}

// A bar's height counts only what can be drawn.
double drawable(double km) { return std::isfinite(km) && km > 0 ? km : 0; }

// The smallest 1, 2 or 5 times a power of ten that, five times over, reaches
// top.
double tick_step(double top) {
  if (!(top > 0) || !std::isfinite(top)) return 1;
  const double raw = top / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10 * power;
}

struct Layout {
  size_t periods = 0;
  double plotWidth = 0, pitch = 0, barWidth = 0;
  double yMax = 1, step = 1;
  size_t labelEvery = 1;
  double width = 0, height = 0, legendTop = 0;
};

Layout layout(const ZrbSummary& s) {
  Layout l;
  l.periods = s.last >= s.first ? static_cast<size_t>(s.last - s.first + 1) : 0;
  l.plotWidth = std::clamp(static_cast<double>(l.periods) * 16.0, 320.0, 1200.0);
  l.pitch = l.periods ? l.plotWidth / static_cast<double>(l.periods) : l.plotWidth;
  l.barWidth = l.pitch >= 2 ? l.pitch * 0.8 : l.pitch;
  double top = 0;
  for (int64_t p = s.first; p <= s.last; ++p) {
    double bar = 0;
    for (size_t g = 0; g < s.groups.size(); ++g) bar += drawable(zrb_totals(s, p, g).corrected);
    top = std::max(top, bar);
  }
  l.step = tick_step(top);
  l.yMax = std::max(1.0, std::ceil(top / l.step)) * l.step;
  l.labelEvery = std::max<size_t>(1, static_cast<size_t>(std::ceil(LABEL_WIDTH / l.pitch)));
  l.width = LEFT + l.plotWidth + RIGHT;
  l.legendTop = TOP + PLOT_HEIGHT + BOTTOM;
  size_t legend_lines = 0;
  if (s.group != ZrbGroup::none) {
    const size_t per_line = std::max<size_t>(1, static_cast<size_t>(l.width / LEGEND_ITEM));
    legend_lines = (s.groups.size() + per_line - 1) / per_line;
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
  svg += "<text x=\"" + num(LEFT) + "\" y=\"24\" font-size=\"15\">" + title + "</text>\n";
  svg += "<rect id=\"plot\" x=\"" + num(LEFT) + "\" y=\"" + num(TOP) + "\" width=\"" +
         num(l.plotWidth) + "\" height=\"" + num(PLOT_HEIGHT) + "\" fill=\"#ffffff\"/>\n";
  for (double v = 0; v <= l.yMax * 1.0000001; v += l.step) {
    const double y = TOP + PLOT_HEIGHT * (1 - v / l.yMax);
    svg += "<line x1=\"" + num(LEFT) + "\" x2=\"" + num(LEFT + l.plotWidth) + "\" y1=\"" +
           num(y) + "\" y2=\"" + num(y) + "\" stroke=\"#dddddd\"/>\n";
    char label[48];
    std::snprintf(label, sizeof label, "%g", v);
    svg += "<text x=\"" + num(LEFT - 6) + "\" y=\"" + num(y + 4) +
           "\" text-anchor=\"end\">" + label + "</text>\n";
  }
  svg += "<text x=\"16\" y=\"" + num(TOP + PLOT_HEIGHT / 2) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 16 " + num(TOP + PLOT_HEIGHT / 2) +
         ")\">km</text>\n";
  for (size_t i = 0; i < l.periods; i += l.labelEvery) {
    const double x = LEFT + (static_cast<double>(i) + 0.5) * l.pitch;
    svg += "<text x=\"" + num(x) + "\" y=\"" + num(TOP + PLOT_HEIGHT + 18) +
           "\" text-anchor=\"middle\">" +
           zrb_period_label(s.period, s.first + static_cast<int64_t>(i)) + "</text>\n";
  }
  svg += "<line x1=\"" + num(LEFT) + "\" x2=\"" + num(LEFT + l.plotWidth) + "\" y1=\"" +
         num(TOP + PLOT_HEIGHT) + "\" y2=\"" + num(TOP + PLOT_HEIGHT) +
         "\" stroke=\"#333333\"/>\n";
}

void bars(std::string& svg, const ZrbSummary& s, const Layout& l) {
  const bool split = s.group != ZrbGroup::none;
  for (size_t i = 0; i < l.periods; ++i) {
    const int64_t p = s.first + static_cast<int64_t>(i);
    const std::string label = zrb_period_label(s.period, p);
    const double x = LEFT + static_cast<double>(i) * l.pitch + (l.pitch - l.barWidth) / 2;
    double base = 0;
    for (size_t g = 0; g < s.groups.size(); ++g) {
      const double km = zrb_totals(s, p, g).corrected;
      const double h = drawable(km);
      // A split bar shows only the groups that add to it.
      if (split && h == 0) continue;
      const double y_top = TOP + PLOT_HEIGHT * (1 - (base + h) / l.yMax);
      const double height = PLOT_HEIGHT * h / l.yMax;
      std::string what = label;
      if (split) what += " " + (s.groups[g].empty() ? std::string("(none)") : s.groups[g]);
      svg += "<rect x=\"" + num(x) + "\" y=\"" + num(y_top) + "\" width=\"" + num(l.barWidth) +
             "\" height=\"" + num(height) + "\" fill=\"" + PALETTE[g % PALETTE_SIZE] +
             "\"><title>" + xml(what) + ": " + zrb_fixed3(km) + " km</title></rect>\n";
      base += h;
    }
  }
}

void legend(std::string& svg, const ZrbSummary& s, const Layout& l) {
  if (s.group == ZrbGroup::none) return;
  const size_t per_line = std::max<size_t>(1, static_cast<size_t>(l.width / LEGEND_ITEM));
  for (size_t g = 0; g < s.groups.size(); ++g) {
    const double x = 16 + static_cast<double>(g % per_line) * LEGEND_ITEM;
    const double y = l.legendTop + static_cast<double>(g / per_line) * LEGEND_LINE;
    svg += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"12\" height=\"12\" fill=\"" +
           PALETTE[g % PALETTE_SIZE] + "\"/>\n";
    svg += "<text x=\"" + num(x + 18) + "\" y=\"" + num(y + 11) + "\">" +
           xml(s.groups[g].empty() ? "(none)" : s.groups[g]) + "</text>\n";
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
         "\" data-y-max=\"" + num(l.yMax) +
         "\" font-family=\"sans-serif\" font-size=\"11\" fill=\"#222222\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#f7f7f7\"/>\n";
  axes(svg, s, l);
  bars(svg, s, l);
  legend(svg, s, l);
  svg += "</svg>\n";
  return svg;
}
