// The chart as a browser shows it: headless Chromium renders the SVG of the
// sample and of a large generated log to PNG, and the pixels must show bars
// whose tops stand where the summary's numbers put them on the chart's axis.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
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
    std::vector<std::string> browser = {
        "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + dir_.file("profile"), "--hide-scrollbars",
        "--force-device-scale-factor=1",
        "--window-size=" + std::to_string(width) + "," + std::to_string(height),
        "--screenshot=" + dir_.file("chart.png"), "file://" + dir_.file("chart.svg")};
    // The browser's sandbox refuses to run as root.
    if (geteuid() == 0) browser.insert(browser.begin(), "--no-sandbox");
    RunResult shot = run(chromium_, browser);
    EXPECT_EQ(shot.status, 0) << shot.err;
    return decode_png(read_file(dir_.file("chart.png")), image);
  }

  // Checks every bar whose top is clear of the axis: just below its top the
  // bar's colour, just above it the plot's background.
  void expect_bars_at_their_values(const Image& image, const std::string& svg,
                                   const std::vector<double>& totals) {
    const double x = attribute(svg, "plot", "x"), y = attribute(svg, "plot", "y");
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

}  // namespace
