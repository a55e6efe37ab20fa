// Every binary file that the converter writes for the repository's text
// databases (the conversion fixtures, the sample, the empty database) and for
// generated ones up to the largest counts decodes strictly to its end, with
// the counts and single records that the text's header announces, and the
// dump tool prints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/gen_zr1.h"
#include "bindb/decoder.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

const char kEmptyDatabase[] =
    "01-jan-2026 10:00:00 am rev=3\r\n"
    "0 - 0 : 0 0 0 0 0 a1f\r\n"
    "0 0 0 0 0\r\n"
    "1 1 1 1 0 0 0\r\n"
    "0 0 0 0 0 0\r\n";

struct Input {
  std::string name;
  std::string text;
};

// What header lines 3 and 5 announce: bikes, trails, types, entries, goals;
// then rating, personal, monitor. The reader skips empty header lines.
struct Announced {
  std::vector<int> counts;
  std::vector<int> presence;
};

std::vector<int> numbers_of(const std::string& line, size_t n) {
  std::istringstream in(line);
  std::vector<int> v;
  int x;
  while (v.size() < n && in >> x) v.push_back(x);
  return v;
}

Announced announced(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; lines.size() < 5 && std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  }
  Announced a;
  if (lines.size() == 5) {
    a.counts = numbers_of(lines[2], 5);
    a.presence = numbers_of(lines[4], 3);
  }
  return a;
}

std::vector<Input> inputs() {
  std::vector<Input> in;
  // The fixtures of the conversion tests all convert; new ones join here.
  std::vector<std::string> fixtures;
  for (const auto& e : std::filesystem::directory_iterator(src_path("tests/fixtures/conversion"))) {
    if (e.path().extension() == ".zr1") fixtures.push_back(e.path().string());
  }
  std::sort(fixtures.begin(), fixtures.end());
  for (const std::string& path : fixtures) {
    in.push_back({std::filesystem::path(path).stem().string(), read_file(path)});
  }
  in.push_back({"MYLOG", read_file(src_path("sample/MYLOG.zr1"))});
  in.push_back({"EMPTY", kEmptyDatabase});
  // A few generated shapes: odd formatting, full descriptions, no single
  // records, only goals.
  for (uint32_t n = 1; n <= 6; ++n) {
    GenOptions o;
    o.seed = 700u + n;
    o.entries = static_cast<int>(n * 37 % 90);
    o.bikes = o.trails = o.types = static_cast<int>(n % 5);
    o.goals = static_cast<int>(n * 3);
    o.descriptions = static_cast<GenDescriptions>(n % 3);
    o.order = static_cast<GenOrder>(n % 3);
    o.odd = n % 2 == 0;
    o.personal = o.hrm = o.rating = n != 3;
    if (n == 6) o.entries = o.bikes = o.trails = o.types = 0;
    in.push_back({"GEN" + std::to_string(n), gen_zr1(o)});
  }
  // The largest: every entry the count allows and 300 of each reference.
  GenOptions big;
  big.seed = 99;
  big.entries = GEN_MAX_ENTRIES;
  big.bikes = big.trails = big.types = GEN_MAX_REFS;
  big.goals = 500;
  big.calendar = 100;
  big.order = GenOrder::SHUFFLED;
  in.push_back({"BIG", gen_zr1(big)});
  return in;
}

template <typename T>
int count_of(const std::optional<DecodedList<T>>& list) {
  return list ? static_cast<int>(list->count) : -1;
}

template <typename T>
bool count_matches_records(const std::optional<DecodedList<T>>& list) {
  return list && list->records.size() == list->count;
}

// Converts input in dir, decodes the binary file and dumps it.
void check_conversion(const TempDir& dir, const RunOptions& o, const Input& input) {
  write_file(dir.file(input.name + ".zr1"), input.text);
  const RunResult run = run_program(bin_path("ri2vod"), {input.name}, o);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string zrb = dir.file(input.name + ".zrb");
  const std::string bytes = read_file(zrb);
  const DecodeResult r = bin_decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_FALSE(r.fault.has_value()) << bin_fault_text(*r.fault);
  const DecodedDatabase& db = r.database;
  EXPECT_EQ(db.revision, 2);
  EXPECT_TRUE(db.setup.has_value());
  EXPECT_TRUE(count_matches_records(db.entries));
  EXPECT_TRUE(count_matches_records(db.bikes));
  EXPECT_TRUE(count_matches_records(db.trails));
  EXPECT_TRUE(count_matches_records(db.types));
  EXPECT_TRUE(count_matches_records(db.goals));
  const Announced a = announced(input.text);
  EXPECT_EQ(a.counts, (std::vector<int>{count_of(db.bikes), count_of(db.trails),
                                        count_of(db.types), count_of(db.entries),
                                        count_of(db.goals)}));
  EXPECT_EQ(a.presence, (std::vector<int>{db.rating.has_value(), db.personal.has_value(),
                                          db.monitor.has_value()}));

  const RunResult dump = run_program(bin_path("zrbdump"), {zrb}, o);
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.err, "");
  EXPECT_EQ(dump.out.substr(0, 1), "{");
  std::remove(zrb.c_str());
  std::remove(dir.file(input.name + ".zr1").c_str());
}

TEST(DecodeAll, EveryConvertedFileDecodesToItsEnd) {
  TempDir dir;
  write_file(dir.file("kv.err"), read_file(catalogue_path()));
  RunOptions o;
  o.cwd = dir.path();
  o.env.push_back({"KVDIR", dir.path()});
  const std::vector<Input> all = inputs();
  ASSERT_GE(all.size(), 12u);  // 3 fixtures, sample, empty, 6 generated, big
  for (const Input& input : all) {
    SCOPED_TRACE(input.name);
    check_conversion(dir, o, input);
  }
}

}  // namespace
