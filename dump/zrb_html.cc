/*
 * Builds the report page as one string from figures already computed in ZrbReport. zrb_html writes
 * the head and title bar, then the charts from zrb_html_charts, then lets each table function
 * append its section to the same string. The table functions send their cells through row, which
 * puts them through svg_text, so they hand over bare text.
 */
#include "dump/zrb_html.h"

#include "dump/svg_out.h"
#include "dump/zrb_chart.h"
#include "dump/zrb_text.h"

namespace {

// The 48px header, the .chart margins of 24px and 16px, and display:block on the SVG, which avoids
// the gap under an inline element, together keep the chart positions that zrb_html.h promises.
// Changing one of them moves the charts.
const char STYLE[] =
    "body{margin:0;font-family:sans-serif;font-size:14px;color:#222;background:#fff}"
    "header{height:48px;overflow:hidden;background:#33475b;color:#fff}"
    "h1{margin:0;padding:0 16px;font-size:20px;line-height:48px;white-space:nowrap}"
    ".chart{margin:24px 0 0 16px;overflow-x:auto}"
    ".chart svg{display:block}"
    "section{margin:24px 16px 0 16px}"
    "h2{font-size:17px;margin:0 0 8px 0}"
    "table{border-collapse:collapse;margin-bottom:8px}"
    "th,td{border:1px solid #ccc;padding:2px 8px;text-align:right;white-space:nowrap}"
    "th{background:#eef}"
    "td.t{text-align:left}"
    "p.note{color:#555;margin:4px 0 16px 0}"
    "@media print{.chart{overflow:visible}.chart svg{max-width:100%;height:auto}"
    "header{background:none;color:#000;border-bottom:2px solid #000}"
    "section{break-inside:avoid}}";

// The SVG as an element of the page: without its XML declaration and
// namespace, which HTML needs neither of.
std::string inline_svg(std::string svg) {
  // Drops the first line whole. Without a newline, npos + 1 wraps to 0 and nothing is erased.
  if (svg.rfind("<?xml", 0) == 0) svg.erase(0, svg.find('\n') + 1);
  const std::string ns = " xmlns=\"http://www.w3.org/2000/svg\"";
  // Only the first exact match goes, including its leading space; an attribute written with other
  // quotes would stay.
  if (const size_t at = svg.find(ns); at != std::string::npos) svg.erase(at, ns.size());
  return svg;
}

void row(std::string& h, const std::vector<std::string>& cells, const char* tag = "td",
         size_t text_columns = 0) {
  h += "<tr>";
  for (size_t i = 0; i < cells.size(); ++i) {
    // text_columns counts from the left. The second letter of the tag tells td from th, so header
    // cells do not get the class.
    h += std::string("<") + tag + (i < text_columns && tag[1] == 'd' ? " class=\"t\"" : "") + ">" +
         svg_text(cells[i]) + "</" + tag + ">";
  }
  h += "</tr>\n";
}

std::string hms(double seconds) {
  char buf[ZRB_CHARS];
  return std::string(buf, zrb_hms_chars(buf, seconds));
}

void years_table(std::string& h, const ZrbReport& r) {
  h += "<section id=\"years\"><h2>Years</h2><table>\n";
  row(h, {"year", "rides", "km ridden", "time (h:mm:ss)", "km/h", "longest ride (km)"}, "th");
  // Steps through every year from first to last, so a year without rides between them still has
  // its row. The summary is not split, so its totals are asked for under index 0.
  for (int64_t p = r.years.first; p <= r.years.last; ++p) {
    const ZrbTotals t = zrb_totals(r.years, p, 0);
    row(h, {zrb_period_label(ZrbPeriod::year, p), std::to_string(t.entries),
            zrb_fixed3(t.corrected), hms(t.time), zrb_avg_kmh(t), zrb_fixed3(t.longest)});
  }
  h += "</table>\n";
  if (r.undated > 0) {
    h += "<p class=\"note\">" + std::to_string(r.undated) +
         (r.undated == 1 ? " entry" : " entries") + " without a calendar date left out.</p>\n";
  }
  h += "</section>\n";
}

void goals_table(std::string& h, const ZrbReport& r) {
  h += "<section id=\"goals\"><h2>Goals on " + zrb_day_text(r.today) + "</h2><table>\n";
  row(h,
      {"goal", "bikes", "from", "to", "target (km)", "done (km)", "remaining (km)", "reached (%)",
       "state", "km a week to reach it"},
      "th");
  for (const ZrbGoalProgress& g : r.goals) {
    std::string bikes;
    for (size_t i = 0; i < g.refs.size(); ++i) {
      // A bike without a name shows as its number, such as #7. The CSV can write "?" here because
      // it has a column of the ids as well. The lookup relies on refNames being as long as refs.
      bikes += (i ? ", " : "") +
               (g.refNames[i].empty() ? "#" + std::to_string(g.refs[i]) : g.refNames[i]);
    }
    const bool ahead = g.state == ZrbGoalState::coming || g.state == ZrbGoalState::running;
    // Figures that need a period stay blank for an undated goal, so that a zero is not taken for a
    // measured value. The share also needs a target above 0, and the weekly km a goal that is not
    // over. The first two columns, name and bikes, are set as text.
    row(h,
        {g.name, bikes, g.dated ? zrb_day_text(g.start) : "", g.dated ? zrb_day_text(g.end) : "",
         zrb_fixed3(g.target), g.dated ? zrb_fixed3(g.done) : "",
         g.dated ? zrb_fixed3(g.remaining) : "", g.dated && g.target > 0 ? zrb_fixed3(g.share) : "",
         zrb_goal_state_word(g.state), ahead ? zrb_fixed3(g.perWeek) : ""},
        "td", 2);
  }
  h += "</table></section>\n";
}

void bikes_table(std::string& h, const ZrbReport& r) {
  h += "<section id=\"bikes\"><h2>Bikes</h2><table>\n";
  std::vector<std::string> head = {"bike",           "rides",      "km ridden",
                                   "time (h:mm:ss)", "first ride", "last ride",
                                   "odometer (km)",  "km logged",  "drift (km)"};
  // This column and the cell pushed for each bike below depend on the same test; they must change
  // together or the rows no longer fit the header.
  if (r.since) head.push_back("km since " + zrb_day_text(*r.since));
  row(h, head, "th");
  for (const ZrbBikeTotals& b : r.bikes) {
    // A bike without rides has no first or last ride, so its dates, odometer and drift are left
    // blank while its sums are still printed.
    const bool rode = b.rides > 0;
    std::vector<std::string> cells = {b.known ? b.name : "#" + std::to_string(b.id),
                                      std::to_string(b.rides),
                                      zrb_fixed3(b.km),
                                      hms(b.time),
                                      rode ? zrb_day_text(b.first) : "",
                                      rode ? zrb_day_text(b.last) : "",
                                      rode ? zrb_fixed3(zrb_odometer_km(b)) : "",
                                      zrb_fixed3(b.distance),
                                      rode ? zrb_fixed3(zrb_drift_km(b)) : ""};
    if (r.since) cells.push_back(zrb_fixed3(b.since));
    row(h, cells, "td", 1);
  }
  h += "</table><p class=\"note\">odometer: the last ride's end reading less the first ride's "
       "start reading; drift: that less the km logged.</p></section>\n";
}

void records_table(std::string& h, const ZrbReport& r) {
  const ZrbRecords& rec = r.records;
  h += "<section id=\"records\"><h2>Records</h2><table>\n";
  row(h, {"record", "value", "when"}, "th");
  if (rec.any) {
    row(h, {"longest ride", zrb_fixed3(rec.longest.km) + " km", zrb_day_text(rec.longest.day)},
        "td", 1);
  }
  // Tested apart from any, since a log can have rides but none that gives a speed. The time is in
  // seconds: 30 km in 5400 s is 30 / 5400 * 3600 = 20 km/h.
  if (rec.timed) {
    row(h,
        {"fastest ride", zrb_fixed3(rec.fastest.km / rec.fastest.time * 3600.0) + " km/h",
         zrb_day_text(rec.fastest.day)},
        "td", 1);
  }
  if (rec.any) {
    row(h,
        {"longest week", zrb_fixed3(rec.weekKm) + " km",
         zrb_period_label(ZrbPeriod::week, rec.week)},
        "td", 1);
  }
  h += "</table></section>\n";
}

}  // namespace

// The SVGs are returned as the chart functions made them; only zrb_html strips them for embedding.
std::vector<std::string> zrb_html_charts(const ZrbReport& r) {
  return {zrb_chart_svg(r.months), zrb_chart_years_svg(r.cumulative),
          zrb_chart_calendar_svg(r.days)};
}

std::string zrb_html(const ZrbReport& r) {
  // The policy blocks every kind of load by default, so the style element below works only because
  // style-src allows inline styles.
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Training report: " +
      svg_text(r.title) + "</title>\n<style>" + STYLE +
      "</style>\n</head>\n<body>\n<header><h1>Training report: " + svg_text(r.title) +
      "</h1></header>\n";
  for (const std::string& svg : zrb_html_charts(r)) {
    h += "<div class=\"chart\">" + inline_svg(svg) + "</div>\n";
  }
  years_table(h, r);
  goals_table(h, r);
  bikes_table(h, r);
  records_table(h, r);
  h += "</body>\n</html>\n";
  return h;
}
