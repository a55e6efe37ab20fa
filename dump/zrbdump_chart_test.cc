// The chart as a browser shows it: headless Chromium renders the SVG of the
// sample and of a large generated log to PNG, and the pixels must show bars
// whose tops stand where the summary's numbers put them on the chart's axis.
// The same for the HTML report, whose charts must show the numbers of the
// tables and which must not make the browser fetch anything.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/gen_zr1.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

bool close_to(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// The plot's white and its grid lines, also where they blend into each other.
bool light(Rgb p) { return p.r >= 200 && p.g >= 200 && p.b >= 200; }

// An 8-bit RGB or RGBA PNG, unfiltered.
struct Image {
  uint32_t width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(double x, double y) const {
    return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
  }
};

uint32_t be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
         static_cast<uint8_t>(s[at + 3]);
}

int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

bool decode_png(const std::string& png, Image& image) {
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  std::string idat;
  int channels = 0;
  for (size_t at = 8; at + 8 <= png.size();) {
    const uint32_t length = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) return false;
    if (type == "IHDR") {
      image.width = be32(png, at + 8);
      image.height = be32(png, at + 12);
      const int depth = static_cast<uint8_t>(png[at + 16]);
      const int colour = static_cast<uint8_t>(png[at + 17]);
      const int interlace = static_cast<uint8_t>(png[at + 20]);
      if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6)) return false;
      channels = colour == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      idat += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  if (channels == 0) return false;
  const size_t stride = static_cast<size_t>(image.width) * channels;
  std::vector<uint8_t> raw((stride + 1) * image.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
      raw_size != raw.size()) {
    return false;
  }
  std::vector<uint8_t> prev(stride, 0), line(stride);
  image.pixels.clear();
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = &raw[y * (stride + 1)];
    for (size_t i = 0; i < stride; ++i) {
      const int a = i >= static_cast<size_t>(channels) ? line[i - channels] : 0;
      const int b = prev[i];
      const int c = i >= static_cast<size_t>(channels) ? prev[i - channels] : 0;
      int predictor = 0;
      switch (in[0]) {
        case 0: break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = paeth(a, b, c); break;
        default: return false;
      }
      line[i] = static_cast<uint8_t>(in[1 + i] + predictor);
    }
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &line[static_cast<size_t>(x) * channels];
      image.pixels.push_back({p[0], p[1], p[2]});
    }
    prev = line;
  }
  return true;
}

// The number in attribute name of the first element that has id (or of the
// root when id is empty).
double attribute(const std::string& svg, const std::string& id, const std::string& name) {
  size_t at = id.empty() ? svg.find("<svg") : svg.find("id=\"" + id + "\"");
  at = svg.rfind('<', at);
  const size_t end = svg.find('>', at);
  const size_t a = svg.find(" " + name + "=\"", at);
  if (a == std::string::npos || a > end) {
    ADD_FAILURE() << "no " << name << " on " << (id.empty() ? "the root" : id);
    return 0;
  }
  return std::strtod(svg.c_str() + a + name.size() + 3, nullptr);
}

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    std::vector<std::string> row;
    size_t f = start;
    while (true) {  // summary rows of generated logs hold no quoted fields
      const size_t comma = text.find(',', f);
      if (comma == std::string::npos || comma > end) {
        row.push_back(text.substr(f, end - f));
        break;
      }
      row.push_back(text.substr(f, comma - f));
      f = comma + 1;
    }
    rows.push_back(row);
    start = end + 2;
  }
  return rows;
}

class ZrbdumpChart : public ::testing::Test {
 protected:
  RunResult run(const std::string& program, const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    o.timeout_seconds = 120;
    return run_program(program, args, o);
  }

  // The chart of the summary args of file, rendered; also its period totals
  // (km ridden per period, every group added up) in order.
  bool render(const std::vector<std::string>& args, const std::string& file, Image& image,
              std::string& svg, std::vector<double>& totals) {
    std::vector<std::string> table_args = args;
    table_args.push_back(file);
    RunResult table = run(bin_path("zrbdump"), table_args);
    EXPECT_EQ(table.status, 0) << table.err;
    const auto rows = csv_rows(table.out);
    size_t km = 0;  // the corrected_km column
    while (!rows.empty() && km < rows[0].size() && rows[0][km] != "corrected_km") ++km;
    EXPECT_TRUE(!rows.empty() && km < rows[0].size()) << "no corrected_km column";
    if (rows.empty() || km == rows[0].size()) return false;
    for (size_t i = 1; i < rows.size(); ++i) {
      if (totals.empty() || rows[i][0] != rows[i - 1][0] || i == 1) totals.push_back(0);
      totals.back() += std::stod(rows[i][km]);
    }
    std::vector<std::string> chart_args = args;
    chart_args.insert(chart_args.end(), {"--svg", "chart.svg", file});
    RunResult chart = run(bin_path("zrbdump"), chart_args);
    EXPECT_EQ(chart.status, 0) << chart.err;
    svg = read_file(dir_.file("chart.svg"));
    const int width = static_cast<int>(attribute(svg, "", "width"));
    const int height = static_cast<int>(attribute(svg, "", "height"));
    return screenshot("chart.svg", width, height, image);
  }

  // The page rendered in a window of width × height, every network request
  // of the browser logged to net.json and none of them able to leave the
  // machine (a proxy that nothing listens on, no name resolves).
  bool screenshot(const std::string& page, int width, int height, Image& image) {
    std::vector<std::string> browser = {
        "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + dir_.file("profile"), "--hide-scrollbars",
        "--force-device-scale-factor=1", "--proxy-server=127.0.0.1:9",
        "--host-resolver-rules=MAP * ~NOTFOUND", "--log-net-log=" + dir_.file("net.json"),
        "--net-log-capture-mode=Everything",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        "--screenshot=" + dir_.file("shot.png"), "file://" + dir_.file(page)};
    // The browser's sandbox refuses to run as root.
    if (geteuid() == 0) browser.insert(browser.begin(), "--no-sandbox");
    RunResult shot = run(chromium_, browser);
    EXPECT_EQ(shot.status, 0) << shot.err;
    return decode_png(read_file(dir_.file("shot.png")), image);
  }

  // The URLs the last page asked for: the requests the log ties to a file://
  // page (the browser's own requests for its services are tied to none).
  std::vector<std::string> page_requests() {
    std::vector<std::string> urls;
    const std::string log = read_file(dir_.file("net.json"));
    // A log cut off when the browser ended lacks its closing brackets.
    nlohmann::json net = nlohmann::json::parse(log, nullptr, false);
    if (net.is_discarded()) net = nlohmann::json::parse(log.substr(0, log.rfind("},")) + "}]}");
    for (const auto& event : net["events"]) {
      if (!event.contains("params")) continue;
      const auto& p = event["params"];
      if (p.contains("url") && p.contains("network_isolation_key") &&
          p["network_isolation_key"].get<std::string>().find("file://") != std::string::npos) {
        urls.push_back(p["url"]);
      }
    }
    return urls;
  }

  // Checks every bar whose top is clear of the axis: just below its top the
  // bar's colour, just above it the plot's background.
  void expect_bars_at_their_values(const Image& image, const std::string& svg,
                                   const std::vector<double>& totals, double dx = 0,
                                   double dy = 0) {
    const double x = dx + attribute(svg, "plot", "x"), y = dy + attribute(svg, "plot", "y");
    const double w = attribute(svg, "plot", "width"), h = attribute(svg, "plot", "height");
    const double y_max = attribute(svg, "", "data-y-max");
    ASSERT_GT(y_max, 0);
    int checked = 0;
    for (size_t i = 0; i < totals.size(); ++i) {
      SCOPED_TRACE("bar " + std::to_string(i));
      const double cx = x + (static_cast<double>(i) + 0.5) * w / static_cast<double>(totals.size());
      const double top = y + h * (1 - totals[i] / y_max);
      if (totals[i] <= 0) {
        EXPECT_TRUE(light(image.at(cx, y + h - 3)));
        continue;
      }
      if (y + h - top < 6) continue;  // too short to tell its top from the axis
      const Rgb inside = image.at(cx, top + 3), above = image.at(cx, top - 3);
      EXPECT_FALSE(light(inside)) << inside.r << " " << inside.g << " " << inside.b;
      EXPECT_TRUE(light(above)) << above.r << " " << above.g << " " << above.b;
      ++checked;
    }
    EXPECT_GE(checked, static_cast<int>(totals.size()) / 2);
  }

  void SetUp() override {
    for (const char* name : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
      if (access(name, X_OK) == 0) chromium_ = name;
    }
    ASSERT_FALSE(chromium_.empty()) << "chromium is not installed (scripts/setup-machine)";
    write_file(dir_.file("kv.err"), read_file(catalogue_path()));
  }

  std::string chromium_;
  TempDir dir_;
};

TEST_F(ZrbdumpChart, SampleChartShowsStackedBarsWhereTheNumbersPutThem) {
  write_file(dir_.file("MYLOG.zr1"), read_file(src_path("sample/MYLOG.zr1")));
  Image image;
  std::string svg;
  std::vector<double> totals;
  ASSERT_TRUE(render({"--summary", "week", "--by", "bike"}, "MYLOG.zr1", image, svg, totals));
  ASSERT_EQ(totals.size(), 6u);  // 1994-W13 to W18
  expect_bars_at_their_values(image, svg, totals);
  // Week 14 holds two bikes: two colours meet where the first part ends.
  const double x = attribute(svg, "plot", "x"), y = attribute(svg, "plot", "y");
  const double w = attribute(svg, "plot", "width"), h = attribute(svg, "plot", "height");
  const double y_max = attribute(svg, "", "data-y-max");
  const double cx = x + 1.5 * w / 6;
  const double first_part = 15.54;  // Byssykkel, the first bike in list order
  const Rgb low = image.at(cx, y + h * (1 - first_part / 2 / y_max));
  const Rgb high = image.at(cx, y + h * (1 - (first_part + 32.4 / 2) / y_max));
  EXPECT_FALSE(close_to(low, high, 20));
  // A legend and labels: far more than the three colours of an empty chart.
  size_t dark = 0;
  for (const Rgb& p : image.pixels) dark += p.r < 100 && p.g < 100 && p.b < 100;
  EXPECT_GT(dark, 200u);
}

TEST_F(ZrbdumpChart, ChartOfTheLargestLogKeepsEveryMonthInPlace) {
  GenOptions options;
  options.entries = GEN_MAX_ENTRIES;
  write_file(dir_.file("BIG.zr1"), gen_zr1(options));
  Image image;
  std::string svg;
  std::vector<double> totals;
  ASSERT_TRUE(render({"--summary", "month"}, "BIG.zr1", image, svg, totals));
  EXPECT_EQ(totals.size(), 36u * 12u);  // 1990 to 2025
  expect_bars_at_their_values(image, svg, totals);
}


TEST_F(ZrbdumpChart, WeeksOfTheLargestLogWidenTheChartToKeepBarsApart) {
  GenOptions options;
  options.entries = GEN_MAX_ENTRIES;
  write_file(dir_.file("BIG.zr1"), gen_zr1(options));
  Image image;
  std::string svg;
  std::vector<double> totals;
  ASSERT_TRUE(render({"--summary", "week"}, "BIG.zr1", image, svg, totals));
  ASSERT_GT(totals.size(), 1500u);
  EXPECT_GE(attribute(svg, "plot", "width") / static_cast<double>(totals.size()), 3 - 1e-9);
  expect_bars_at_their_values(image, svg, totals);
}

// The report's layout (zrb_html.h): no page margin, a title bar 48 pixels
// high, each chart 16 pixels from the left and 24 below what is above it.
constexpr double PAGE_HEAD = 48, PAGE_INDENT = 16, PAGE_GAP = 24;

std::vector<std::string> svgs_of(const std::string& html) {
  std::vector<std::string> svgs;
  for (size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) {
    svgs.push_back(html.substr(at, html.find("</svg>", at) + 6 - at));
  }
  return svgs;
}

Rgb colour_of(const char* hex) {
  const long v = std::strtol(hex + 1, nullptr, 16);
  return {static_cast<int>(v >> 16 & 0xff), static_cast<int>(v >> 8 & 0xff),
          static_cast<int>(v & 0xff)};
}

// Days since 1970 and the weekday (1 = Monday) of a date, by the C library.
long long day_of(int y, int m, int d, int* weekday = nullptr) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  const time_t t = timegm(&tm);
  if (weekday) {
    std::tm back{};
    gmtime_r(&t, &back);
    *weekday = back.tm_wday == 0 ? 7 : back.tm_wday;
  }
  return static_cast<long long>(t / 86400);
}

class ZrbdumpReportPage : public ZrbdumpChart {
 protected:
  std::vector<std::vector<std::string>> table(const std::vector<std::string>& args) {
    RunResult r = run(bin_path("zrbdump"), args);
    EXPECT_EQ(r.status, 0) << r.err;
    return csv_rows(r.out);
  }
  void check_report(const std::string& file);
};

void ZrbdumpReportPage::check_report(const std::string& file) {
  RunResult made =
      run(bin_path("zrbdump"), {"--html", "report.html", "--today", "2000-01-01", file});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string html = read_file(dir_.file("report.html"));
  // Nothing in the file can name something to fetch, and the policy forbids it anyway.
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                      "'none'; style-src 'unsafe-inline'\">"),
            std::string::npos);
  for (const char* word : {"http:", "https:", "url(", "src=", "href=", "@import", "<script",
                           "<link", "<img", "<iframe", "<object", "<embed", "srcset"}) {
    EXPECT_EQ(html.find(word), std::string::npos) << word;
  }
  const std::vector<std::string> svgs = svgs_of(html);
  ASSERT_EQ(svgs.size(), 3u);  // km per month by bike, year over year, days ridden
  std::vector<double> top;
  double width = 0, bottom = PAGE_HEAD;
  for (const std::string& svg : svgs) {
    top.push_back(bottom + PAGE_GAP);
    bottom = top.back() + attribute(svg, "", "height");
    width = std::max(width, attribute(svg, "", "width"));
  }
  Image image;
  ASSERT_TRUE(screenshot("report.html", static_cast<int>(width + 2 * PAGE_INDENT),
                         static_cast<int>(bottom + PAGE_GAP), image));
  EXPECT_EQ(page_requests(), std::vector<std::string>{});

  // The month chart's bars stand at the summary's totals.
  const auto months = table({"--summary", "month", "--by", "bike", file});
  std::vector<double> totals;
  for (size_t i = 1; i < months.size(); ++i) {
    if (i == 1 || months[i][0] != months[i - 1][0]) totals.push_back(0);
    totals.back() += std::stod(months[i][4]);
  }
  expect_bars_at_their_values(image, svgs[0], totals, PAGE_INDENT, top[0]);

  // The last year's line passes its running totals at each month's end.
  const auto years = table({"--cumulative", file});
  {
    const std::string& svg = svgs[1];
    const double x = PAGE_INDENT + attribute(svg, "plot", "x");
    const double y = top[1] + attribute(svg, "plot", "y");
    const double w = attribute(svg, "plot", "width"), h = attribute(svg, "plot", "height");
    const double y_max = attribute(svg, "", "data-y-max");
    const size_t last = years[0].size() - 1;
    for (size_t m = 1; m <= 12 && !years[m][last].empty(); ++m) {
      SCOPED_TRACE("month " + std::to_string(m));
      const Rgb p = image.at(x + static_cast<double>(m) / 12 * w,
                             y + h * (1 - std::stod(years[m][last]) / y_max));
      EXPECT_TRUE(close_to(p, colour_of("#4e79a7"), 40)) << p.r << " " << p.g << " " << p.b;
    }
  }

  // Every day of the calendar is coloured when it was ridden, grey when not.
  const auto days = table({"--days", file});
  ASSERT_GT(days.size(), 1u);
  std::map<long long, bool> ridden;
  for (size_t i = 1; i < days.size(); ++i) {
    const std::string& d = days[i][0];
    ridden[day_of(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8)))] =
        true;
  }
  const int first_year = std::stoi(days[1][0].substr(0, 4));
  const int last_year = std::stoi(days.back()[0].substr(0, 4));
  const Rgb empty = colour_of("#ebedf0");
  size_t coloured = 0;
  for (int year = first_year; year <= last_year; ++year) {
    int weekday = 0;
    const long long jan1 = day_of(year, 1, 1, &weekday);
    const long long monday = jan1 - (weekday - 1);
    for (long long d = jan1; d < day_of(year + 1, 1, 1); ++d) {
      const long long column = (d - monday) / 7, row = (d - monday) % 7;
      const Rgb p = image.at(PAGE_INDENT + 48 + static_cast<double>(column) * 13 + 5,
                             top[2] + 40 + (year - first_year) * (7 * 13 + 26) +
                                 static_cast<double>(row) * 13 + 5);
      if (ridden.count(d)) {
        EXPECT_TRUE(!close_to(p, empty, 6) && p.g > p.r) << "day " << d;
        ++coloured;
      } else {
        EXPECT_TRUE(close_to(p, empty, 6)) << "day " << d;
      }
    }
  }
  EXPECT_EQ(coloured, ridden.size());

  // The tables hold the numbers of the CSV reports.
  for (const auto& row : table({"--summary", "year", file})) {
    if (row[0] == "period") continue;
    EXPECT_NE(html.find("<tr><td>" + row[0] + "</td><td>" + row[1] + "</td><td>" + row[3] +
                        "</td>"),
              std::string::npos)
        << "year " << row[0];
  }
  for (const auto& row : table({"--goals", "--today", "2000-01-01", file})) {
    if (row[0] == "number" || row.size() != 14) continue;  // names with commas are quoted
    EXPECT_NE(html.find("<td>" + row[7] + "</td><td>" + row[8] + "</td><td>" + row[9] +
                        "</td><td>" + row[10] + "</td><td>" + row[11] + "</td>"),
              std::string::npos)
        << "goal " << row[0];
  }
}

TEST_F(ZrbdumpReportPage, SampleReportShowsItsNumbersAndFetchesNothing) {
  write_file(dir_.file("MYLOG.zr1"), read_file(src_path("sample/MYLOG.zr1")));
  check_report("MYLOG.zr1");
}

TEST_F(ZrbdumpReportPage, ReportOfTheLargestLogShowsItsNumbersAndFetchesNothing) {
  GenOptions options;
  options.entries = GEN_MAX_ENTRIES;
  write_file(dir_.file("BIG.zr1"), gen_zr1(options));
  check_report("BIG.zr1");
}

TEST_F(ZrbdumpReportPage, ARequestOfAPageIsSeen) {
  // The check above would see a page that fetched something.
  write_file(dir_.file("probe.html"),
             "<!DOCTYPE html><html><body><img src=\"http://probe.invalid/x.png\"></body></html>");
  Image image;
  ASSERT_TRUE(screenshot("probe.html", 200, 100, image));
  EXPECT_EQ(page_requests(), std::vector<std::string>{"http://probe.invalid/x.png"});
}

}  // namespace
