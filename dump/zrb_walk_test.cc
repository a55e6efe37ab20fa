// The dump's printers that decode as they print, against the printers of a
// whole decoded database, and its texts converted and quoted in runs against
// the plain way of a byte at a time: for converted logs of several shapes, cut short at
// many offsets and with bytes changed into quotes, commas, line ends and
// other bytes that need care, the JSON, the fault, the names, every table
// and every summary are the same. And the output buffer hands on every byte
// in order, or keeps the first failed write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bindb/decoder.h"
#include "dump/cp865.h"
#include "dump/csv_out.h"
#include "dump/dump_out.h"
#include "dump/json_out.h"
#include "dump/zrb_csv.h"
#include "dump/zrb_json.h"
#include "dump/zrb_summary.h"
#include "dump/zrb_text.h"
#include "tests/support/files.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Input {
  std::string name;
  Bytes bytes;
};

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::vector<Input> inputs() {
  std::vector<Input> in;
  in.push_back({"EDGES", bytes_of(convert_with_built_converter(
                             read_file(src_path("tests/fixtures/export/EDGES.zr1"))))});
  in.push_back(
      {"MYLOG", bytes_of(convert_with_built_converter(read_file(src_path("sample/MYLOG.zr1"))))});
  for (uint32_t n = 1; n <= 3; ++n) {
    GenOptions o;
    o.seed = 40u + n;
    o.entries = static_cast<int>(8 * n);
    o.goals = static_cast<int>(2 * n);
    o.descriptions = static_cast<GenDescriptions>(n % 3);
    o.personal = o.hrm = o.rating = n != 2;
    in.push_back({"GEN" + std::to_string(n), bytes_of(convert_with_built_converter(gen_zr1(o)))});
  }
  return in;
}

// The input cut at every offset up to limit bytes, then at every step-th,
// and one byte past its end.
std::vector<Bytes> cuts(const Bytes& b, size_t limit, size_t step) {
  std::vector<Bytes> out;
  for (size_t n = 0; n < b.size(); n += n < limit ? 1 : step)
    out.emplace_back(b.begin(), b.begin() + static_cast<long>(n));
  Bytes longer = b;
  longer.push_back(0);
  out.push_back(longer);
  return out;
}

// The input with one byte changed, count times, to bytes that texts and
// counts must be careful with.
std::vector<Bytes> changes(const Bytes& b, uint32_t seed, int count) {
  static constexpr uint8_t kBytes[] = {0x00, 0x01, '"',  ',',  '\\', '\r', '\n', '\t',
                                       0x7F, 0x86, 0x9B, 0xFF, 0x02, 0x04, 0x09, 0x20};
  std::mt19937 rng(seed);
  std::vector<Bytes> out;
  for (int i = 0; i < count && !b.empty(); ++i) {
    Bytes c = b;
    c[rng() % c.size()] = kBytes[rng() % sizeof kBytes];
    out.push_back(c);
  }
  return out;
}

// What a walking printer writes, through a buffer into a string.
template <typename Print>
std::string through_buffer(Print print) {
  std::string text;
  auto out = std::make_unique<DumpOut>();
  out->text = &text;
  print(*out);
  dump_flush(*out);
  EXPECT_EQ(out->error, 0);
  return text;
}

std::string summary_table(const ZrbSummary& s) {
  std::string csv;
  zrb_summary_csv(s, s.first, s.last - s.first + 1, csv);
  return csv + "undated " + std::to_string(s.undated);
}

void expect_same_names(const ZrbNames& walked, const ZrbNames& whole) {
  EXPECT_EQ(walked.bikes, whole.bikes);
  EXPECT_EQ(walked.trails, whole.trails);
  EXPECT_EQ(walked.types, whole.types);
  EXPECT_EQ(walked.ratings, whole.ratings);
  EXPECT_EQ(walked.bikeIds, whole.bikeIds);
  EXPECT_EQ(walked.trailIds, whole.trailIds);
  EXPECT_EQ(walked.typeIds, whole.typeIds);
}

// Every output of the walking printers for b against the whole database's.
void compare(const Bytes& b) {
  const std::span<const uint8_t> span(b);
  const DecodeResult whole = bin_decode(span);
  std::optional<DecodeFault> fault;
  const ZrbNames names = zrb_names_scan(span, cp865_shared_table(), fault);
  ASSERT_EQ(fault.has_value(), whole.fault.has_value());
  if (fault) {
    EXPECT_EQ(bin_fault_text(*fault), bin_fault_text(*whole.fault));
  }
  expect_same_names(names, zrb_names(whole.database, cp865_shared_table()));
  EXPECT_EQ(through_buffer([&](DumpOut& out) { zrb_json_walk(span, names, cp865_shared_table(), out); }),
            zrb_json(whole, cp865_shared_table()));
  if (fault) return;
  for (const char* section :
       {"entries", "bikes", "trails", "types", "goals", "setup", "personal", "monitor", "rating"}) {
    SCOPED_TRACE(section);
    EXPECT_EQ(
        through_buffer([&](DumpOut& out) { zrb_csv_walk(span, section, names, cp865_shared_table(), out); }),
        zrb_csv(whole.database, section, cp865_shared_table()));
  }
  for (ZrbPeriod period : {ZrbPeriod::week, ZrbPeriod::month, ZrbPeriod::year}) {
    for (ZrbGroup group : {ZrbGroup::none, ZrbGroup::bike, ZrbGroup::trail, ZrbGroup::type}) {
      SCOPED_TRACE(std::string(zrb_group_column(group)) + " " + zrb_period_label(period, 0));
      const ZrbSummary walked = zrb_summarize_walk(span, names, period, group);
      const ZrbSummary s = zrb_summarize(whole.database, period, group, cp865_shared_table());
      if (s.last - s.first > 2000) {
        EXPECT_EQ(walked.first, s.first);
        EXPECT_EQ(walked.last, s.last);
        continue;
      }
      EXPECT_EQ(summary_table(walked), summary_table(s));
    }
  }
}

TEST(ZrbWalk, PrintsWhatTheWholeDatabasePrintsForIntactCutAndChangedFiles) {
  for (const Input& input : inputs()) {
    SCOPED_TRACE(input.name);
    ASSERT_GT(input.bytes.size(), 24u);
    {
      SCOPED_TRACE("intact");
      compare(input.bytes);
    }
    for (const Bytes& b : cuts(input.bytes, 300, 53)) {
      SCOPED_TRACE("cut at " + std::to_string(b.size()));
      compare(b);
      if (testing::Test::HasFailure()) return;
    }
    int i = 0;
    for (const Bytes& b : changes(input.bytes, static_cast<uint32_t>(input.bytes.size()), 120)) {
      SCOPED_TRACE("change " + std::to_string(i++));
      compare(b);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// The plain forms: the text converted a byte at a time, then quoted a
// character at a time.
std::string plain_json(std::string_view bytes, const Cp865Table& cp865) {
  std::string q = "\"";
  for (char c : cp865_to_utf8(cp865, bytes)) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (c == '\n') {
      q += "\\n";
    } else if (c == '\r') {
      q += "\\r";
    } else if (c == '\t') {
      q += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      q += buf;
    } else {
      q += c;
    }
  }
  return q + "\"";
}

std::string plain_csv(std::string_view bytes, const Cp865Table& cp865) {
  const std::string utf8 = cp865_to_utf8(cp865, bytes);
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string q = "\"";
  for (char c : utf8) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

void expect_texts_as_plain(std::string_view bytes, const Cp865Table& cp865) {
  JsonOut json;
  json_cp865(json, bytes, cp865);
  EXPECT_EQ(json.text, plain_json(bytes, cp865)) << to_hex(std::string(bytes));
  EXPECT_EQ(json_quote(cp865_to_utf8(cp865, bytes)), plain_json(bytes, cp865));
  CsvOut csv;
  csv_cp865(csv, bytes, cp865);
  EXPECT_EQ(csv.text, plain_csv(bytes, cp865)) << to_hex(std::string(bytes));
  CsvOut field;
  csv_field(field, cp865_to_utf8(cp865, bytes));
  EXPECT_EQ(field.text, plain_csv(bytes, cp865));
}

TEST(TextOut, ConvertedAndQuotedInRunsAsAByteAtATime) {
  // The real table, and one where ASCII letters stand for a quote, a comma,
  // a line end, a backslash and a control character, and a high byte for
  // itself, so that every kind of byte meets every kind of text.
  Cp865Table odd = cp865_shared_table();
  const std::pair<char, const char*> remapped[] = {{'a', "\""}, {'b', ","},    {'c', "\n"},
                                                   {'d', "\\"}, {'e', "\x01"}, {'f', "x\"y"}};
  for (const auto& [byte, utf8] : remapped) odd.utf8[static_cast<unsigned char>(byte)] = utf8;
  odd.utf8[0xE0] = "\xE0";
  cp865_classify(odd);
  std::mt19937 rng(865);
  const Cp865Table* tables[] = {&cp865_shared_table(), &odd};
  for (const Cp865Table* cp865 : tables) {
    for (int b = 0; b < 256; ++b)
      expect_texts_as_plain(std::string(1, static_cast<char>(b)), *cp865);
    for (int i = 0; i < 3000; ++i) {
      std::string text(rng() % 24, ' ');
      // Mostly letters, so that runs form, and any byte among them.
      for (char& c : text) c = static_cast<char>(rng() % 3 ? 'a' + rng() % 26 : rng() % 256);
      expect_texts_as_plain(text, *cp865);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// Numbers written without the general conversion read as they would with it.
std::string plain_float(float v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string plain_fixed3(double v) {
  char buf[400];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3).ptr);
}

TEST(NumberText, FloatsAndThousandthsAsTheGeneralConversionWritesThem) {
  std::vector<float> floats = {0.0f,      -0.0f, 0.01f,       0.05f,  0.1f,     9.3f,     99999.0f,
                               100000.0f, 1e7f,  16777218.0f, 1e-45f, 9999.99f, 10000.0f, 10000.1f};
  // Tenths, hundredths and integers through the range of the fast forms and
  // past it, the floats next to powers of two, and any bits at all.
  for (int n = 0; n <= 1200000; n += 7) {
    for (double scale : {1.0, 10.0, 100.0}) floats.push_back(static_cast<float>(n / scale));
  }
  for (int e = -12; e <= 18; ++e) {
    const float p = std::ldexp(1.0f, e);
    for (float f = p, g = p; f < p * 1.01f;
         f = std::nextafter(f, 1e30f), g = std::nextafter(g, 0.0f)) {
      floats.push_back(f);
      floats.push_back(g);
    }
  }
  std::mt19937 rng(32);
  for (int i = 0; i < 300000; ++i)
    floats.push_back(std::bit_cast<float>(static_cast<uint32_t>(rng())));
  for (size_t i = 0; i < floats.size(); ++i) {
    const float f = floats[i];
    if (!std::isfinite(f)) continue;
    // A product of two floats, as a distance ridden is.
    const float other = floats[i * 7919 % floats.size()];
    for (float v : {f, -f}) {
      char buf[ZRB_CHARS];
      ASSERT_EQ(std::string(buf, zrb_float_chars(buf, v)), plain_float(v))
          << std::bit_cast<uint32_t>(v);
      JsonOut out;
      json_float(out, v);
      ASSERT_EQ(out.text, plain_float(v));
      const double d = static_cast<double>(v) * static_cast<double>(other);
      if (!std::isfinite(d)) continue;
      ASSERT_EQ(std::string(buf, zrb_fixed3_chars(buf, d)), plain_fixed3(d)) << d;
    }
  }
  // Thousandths on and next to halves.
  for (int n = -20000; n <= 20000; ++n) {
    const double h = (n + 0.5) / 1000;
    for (double d : {h, std::nextafter(h, 1e300), std::nextafter(h, -1e300), n / 1000.0}) {
      char buf[ZRB_CHARS];
      ASSERT_EQ(std::string(buf, zrb_fixed3_chars(buf, d)), plain_fixed3(d)) << d;
    }
  }
}

// Pieces around the buffer's size, so that some fill it exactly, some cross
// it and some are longer than it.
const size_t kPieces[] = {1,
                          100,
                          DUMP_OUT_SIZE - 101,
                          DUMP_OUT_SIZE,
                          7,
                          DUMP_OUT_SIZE + 1,
                          3 * DUMP_OUT_SIZE,
                          1,
                          DUMP_OUT_SIZE - 1,
                          2};

std::string written_pieces(DumpOut& out) {
  std::string expected;
  for (size_t i = 0; i < std::size(kPieces); ++i) {
    const std::string piece(kPieces[i], static_cast<char>('a' + i));
    expected += piece;
    dump_put(out, piece);
    dump_char(out, '|');
    expected += '|';
  }
  dump_flush(out);
  return expected;
}

TEST(DumpOut, HandsOnEveryByteInOrderToAStringAndToADescriptor) {
  std::string text;
  auto to_text = std::make_unique<DumpOut>();
  to_text->text = &text;
  EXPECT_EQ(text, written_pieces(*to_text));

  TempDir dir;
  const std::string path = dir.file("out");
  auto to_file = std::make_unique<DumpOut>();
  to_file->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(to_file->fd, 0);
  const std::string expected = written_pieces(*to_file);
  close(to_file->fd);
  EXPECT_EQ(to_file->error, 0);
  EXPECT_EQ(read_file(path), expected);
}

TEST(DumpOut, KeepsTheFirstFailedWriteAndWritesNothingAfterIt) {
  auto out = std::make_unique<DumpOut>();
  out->fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(out->fd, 0);
  written_pieces(*out);
  EXPECT_EQ(out->error, ENOSPC);
  EXPECT_EQ(out->used, 0u);
  close(out->fd);
  // A descriptor that is not open: its error, not one that came later.
  auto closed = std::make_unique<DumpOut>();
  closed->fd = out->fd;
  dump_put(*closed, std::string(DUMP_OUT_SIZE + 5, 'x'));
  EXPECT_EQ(closed->error, EBADF);
}

}  // namespace
