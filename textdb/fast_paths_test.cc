// The fast paths of the text reader (reading in chunks, taking runs of
// characters at a time, converting common number forms itself) against the
// straightforward paths kept for the purpose: every generated database, and
// damaged copies of it, converts to the same binary bytes with the same
// messages and the same stop; and random sequences of scanner calls on
// random texts give the same results step by step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools/gen_zr1.h"
#include "bindb/binary_file.h"
#include "bindb/framing.h"
#include "bindb/sections.h"
#include "db/database.h"
#include "db/integrity.h"
#include "msg/catalogue.h"
#include "msg/numbers.h"
#include "port/process.h"
#include "tests/support/files.h"
#include "textdb/loader.h"
#include "textdb/scanner.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t DATABASES = 120;  // the sanitizer build runs several times slower
#else
constexpr uint32_t DATABASES = 300;
#endif


// Every message of a load, printing its arguments.
class CatalogueEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    path_ = dir_.file("kv.err");
    write_file(path_, catalogue_record(MSG_HEADER, "103 %d %d\n") +
                          catalogue_record(MSG_RATING_BLOCK, "104 %d\n") +
                          catalogue_record(MSG_RECORD_DROPPED, "117 %s %d\n") +
                          catalogue_record(MSG_LOG_DROPPED, "120 %s %d\n") +
                          catalogue_record(MSG_NOTE_DROPPED, "126 %d\n") +
                          catalogue_record(MSG_OUT_OF_MEMORY, "300 %s\n") +
                          catalogue_record(MSG_DAMAGED, "305 %d\n") +
                          catalogue_record(MSG_VALUE_FORM, "310 %d %d\n") +
                          catalogue_record(MSG_UNKNOWN_KEY, "311 %d %d %d\n") +
                          catalogue_record(MSG_RATING_INDEX, "314 %d %d %d\n") +
                          catalogue_record(MSG_NO_RECORD, "315 %d\n"));
    msg_set_file(path_.c_str());  // kept by name: path_ lives as long as the tests
  }
  void TearDown() override {
    msg_close();
    txt_set_reference_paths(false);
  }

 private:
  TempDir dir_;
  std::string path_;
};

const auto* const catalogue_env = ::testing::AddGlobalTestEnvironment(new CatalogueEnv);

// How one conversion ended.
struct Outcome {
  int loaded = -1;  // txt_load_stream's result, -1 when it did not return
  int status = -1;  // the exit status of a stop, -1 when none
  std::string out;
  std::string err;
  std::string binary;
};

void expect_same(const Outcome& a, const Outcome& b) {
  EXPECT_EQ(a.loaded, b.loaded);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_TRUE(a.binary == b.binary)
      << "binary files differ (" << a.binary.size() << " and " << b.binary.size() << " bytes)";
}


// Loads text as the converter does and writes the binary file to memory.
Outcome convert(const std::string& text, bool reference) {
  txt_set_reference_paths(reference);
  Outcome o;
  Database db;
  std::string bytes = text.empty() ? std::string(" ") : text;  // fmemopen needs a byte
  FILE* in = fmemopen(bytes.data(), bytes.size(), "r");
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    o.loaded = load_database_stream(db, in, "CASE");
    if (o.loaded == 1) {
      check_integrity();
      write_binary_sections(out);
    }
  } catch (const ProcessExit& e) {
    o.status = e.status;
  }
  o.err = testing::internal::GetCapturedStderr();
  o.out = testing::internal::GetCapturedStdout();
  std::fclose(out);
  std::fclose(in);
  o.binary.assign(data, size);
  std::free(data);
  current_database = nullptr;
  txt_set_reference_paths(false);
  return o;
}

GenOptions random_options(std::mt19937& rng, uint32_t seed) {
  auto pick = [&](std::initializer_list<int> values) {
    return *(values.begin() + rng() % values.size());
  };
  GenOptions o;
  o.seed = seed;
  o.entries = pick({0, 1, 3, 40, 400});
  o.bikes = pick({0, 1, 3, 20});
  o.trails = pick({0, 1, 5, 30});
  o.types = pick({0, 1, 4, 30});
  o.goals = pick({0, 1, 3, 40});
  o.calendar = pick({0, 1, 5, 60});
  o.personal = rng() % 8 != 0;
  o.hrm = rng() % 8 != 0;
  o.rating = rng() % 8 != 0;
  o.descriptions = static_cast<GenDescriptions>(rng() % 3);
  o.order = static_cast<GenOrder>(rng() % 3);
  o.odd = rng() % 2 == 0;
  return o;
}

// Texts that the fast paths treat apart: number forms left to sscanf, the
// characters that end values and blocks, control bytes and the six letters.
const char* const TOKENS[] = {
    "+5",
    "-1",
    "0x1F",
    "1e3",
    "1e",
    "inf",
    "nan",
    "0x1p3",
    "1.",
    ".5",
    "-.5e-2",
    "99999999999",
    "1.050000e+000",
    "3.4028236e38",
    "1e-45",
    "12abc",
    "  7",
    "}",
    "{",
    "\\",
    "\\}",
    "\\\\",
    "\"",
    "(",
    ")",
    ",",
    "=",
    "\xAD",
    "\x91",
    "\x8F",
    "\x7F",
    "\xFF",
    "\t",
    "\r",
    "\x01",
    "" /* a NUL byte */,
    "\r\n",
    "\n",
    "\n\n",
    "#",
    "d={",
    "n=\"",
    "=(",
    "),",
};

// A damaged copy of text: lines joined into long ones, long runs of
// characters, odd tokens, control bytes, cut short.
std::string damaged(const std::string& text, std::mt19937& rng) {
  std::string s = text;
  const int edits = static_cast<int>(1 + rng() % 12);
  for (int k = 0; k < edits && !s.empty(); ++k) {
    const size_t at = rng() % s.size();
    switch (rng() % 6) {
      case 0: {  // join the line at `at` with the next one
        const size_t lf = s.find('\n', at);
        if (lf != std::string::npos) s.erase(lf > 0 && s[lf - 1] == '\r' ? lf - 1 : lf, 2);
        break;
      }
      case 1: {  // a long run of ordinary characters
        std::string run;
        const size_t n = 100 + rng() % 400;
        for (size_t i = 0; i < n; ++i) run += "ab c9.,-"[rng() % 8];
        s.insert(at, run);
        break;
      }
      case 2:
      case 3: {
        const char* t = TOKENS[rng() % std::size(TOKENS)];
        s.insert(at, t[0] == '\0' ? std::string(1, '\0') : std::string(t));
        break;
      }
      case 4:
        s.erase(at, 1 + rng() % 4);
        break;
      default:
        if (rng() % 4 == 0) s.resize(at);  // the file ends early
        break;
    }
  }
  return s;
}

TEST(FastPaths, GeneratedDatabasesConvertAsOnTheStraightforwardPaths) {
  std::mt19937 rng(1994);
  for (uint32_t i = 1; i <= DATABASES; ++i) {
    const GenOptions options = random_options(rng, i);
    const std::string text = gen_zr1(options);
    SCOPED_TRACE("seed " + std::to_string(i));
    const Outcome fast = convert(text, false);
    expect_same(fast, convert(text, true));
    EXPECT_EQ(fast.loaded, 1) << fast.err;
    if (HasFailure()) return;
  }
}

TEST(FastPaths, DamagedDatabasesEndAsOnTheStraightforwardPaths) {
  std::mt19937 rng(2024);
  int stops = 0;
  for (uint32_t i = 1; i <= DATABASES; ++i) {
    const GenOptions options = random_options(rng, 1000 + i);
    const std::string text = damaged(gen_zr1(options), rng);
    SCOPED_TRACE("case " + std::to_string(i));
    const Outcome fast = convert(text, false);
    expect_same(fast, convert(text, true));
    if (fast.loaded != 1) ++stops;
    if (HasFailure()) return;
  }
  // Both ways of ending must have been met.
  EXPECT_GT(stops, 0);
  EXPECT_LT(stops, static_cast<int>(DATABASES));
}

// ---- Scanner calls, one by one ----

std::string random_text(std::mt19937& rng) {
  std::string s;
  const int pieces = static_cast<int>(rng() % 60);
  for (int k = 0; k < pieces; ++k) {
    if (rng() % 3 == 0) {
      const size_t n = rng() % 450;  // lines around and beyond a piece of 200
      for (size_t i = 0; i < n; ++i) s += "xy 1.\xAD\\}\""[rng() % 10];
    } else {
      const char* t = TOKENS[rng() % std::size(TOKENS)];
      s += t[0] == '\0' ? std::string(1, '\0') : std::string(t);
    }
  }
  return s;
}

// Runs the same random calls on text and writes down every result and
// every byte they stored, and the line count after each.
std::string scanner_transcript(const std::string& text, uint32_t seed, bool reference) {
  txt_set_reference_paths(reference);
  std::mt19937 rng(seed);
  std::string bytes = text.empty() ? std::string(" ") : text;
  FILE* f = fmemopen(bytes.data(), bytes.size(), "r");
  txt_reset();
  std::string log;
  bool may_unget = false;
  char last = 0;
  testing::internal::CaptureStderr();
  for (int step = 0; step < 120; ++step) {
    const uint32_t op = rng() % 8;
    const int size = static_cast<int>(1 + rng() % 90);
    const int form = static_cast<int>(1 + rng() % 4);
    const int n = static_cast<int>(rng() % 25);
    const int w = static_cast<int>(rng() % 80);
    const int mode = static_cast<int>(rng() % 3);
    log += "|" + std::to_string(op) + ":";
    if (op == 0) {
      char ch = 0;
      const int r = txt_getc(f, &ch);
      log += std::to_string(r) + std::string(1, ch);
      may_unget = r == 1;
      last = ch;
      continue;
    }
    if (op == 1) {
      if (may_unget) txt_ungetc(last);
    } else if (op == 2) {
      std::vector<char> buf(static_cast<size_t>(size), '#');
      log += txt_read_line(f, buf.data(), size);
    } else if (op == 3) {
      log += std::to_string(txt_find_record(f));
    } else if (op == 4) {
      char key = '#';
      log += std::to_string(txt_read_key(f, &key)) + std::string(1, key);
    } else if (op == 5 || op == 6) {
      std::vector<char> buf(static_cast<size_t>(size), '#');
      log += std::to_string(txt_read_value(f, buf.data(), size, form));
      log.append(buf.data(), buf.size());
    } else {
      BlockText block;
      const int lines = txt_read_block(f, block, n, w, mode);
      log += std::to_string(lines);
      if (block.joined) log += block.joined.get();
      for (int j = 0; block.lines && j < std::max(n, 1); ++j)
        log += std::string("/") + block.lines[j];
    }
    may_unget = false;
    log += "#" + std::to_string(line_number);
  }
  log += testing::internal::GetCapturedStderr();
  std::fclose(f);
  txt_set_reference_paths(false);
  return log;
}

TEST(FastPaths, ScannerCallsGiveWhatTheStraightforwardPathsGive) {
  std::mt19937 rng(5);
  for (uint32_t i = 0; i < 3000; ++i) {
    const std::string text = random_text(rng);
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_EQ(scanner_transcript(text, i, false), scanner_transcript(text, i, true));
    if (HasFailure()) return;
  }
}

}  // namespace
