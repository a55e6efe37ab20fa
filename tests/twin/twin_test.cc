// The shipped scanner against its straightforward twin: every generated
// database, and damaged and mutated copies of it, converts to the same binary
// bytes with the same messages, the same counts of what the reader passed
// over and the same stop; and random sequences of
// scanner calls on random texts give the same results step by step. The
// cases are written to files and run by two builds of one program,
// scan_case_shipped and scan_case_twin, which differ only in the scanner
// they are linked with.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "msg/numbers.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/gen_zr1.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t DATABASES = 120;  // the sanitizer build runs several times slower
constexpr uint32_t MUTATED = 300;
#else
constexpr uint32_t DATABASES = 300;
constexpr uint32_t MUTATED = 1000;
#endif

// Every message of a load, printing its arguments.
std::string catalogue() {
  return catalogue_record(MSG_HEADER, "103 %d %d\n") +
         catalogue_record(MSG_RATING_BLOCK, "104 %d\n") +
         catalogue_record(MSG_RECORD_DROPPED, "117 %s %d\n") +
         catalogue_record(MSG_LOG_DROPPED, "120 %s %d\n") +
         catalogue_record(MSG_NOTE_DROPPED, "126 %d\n") +
         catalogue_record(MSG_OUT_OF_MEMORY, "300 %s\n") +
         catalogue_record(MSG_DAMAGED, "305 %d\n") +
         catalogue_record(MSG_VALUE_FORM, "310 %d %d\n") +
         catalogue_record(MSG_UNKNOWN_KEY, "311 %d %d %d\n") +
         catalogue_record(MSG_RATING_INDEX, "314 %d %d %d\n") +
         catalogue_record(MSG_NO_RECORD, "315 %d\n");
}

// The cases in a folder of their own, run by both builds.
class Cases {
 public:
  Cases() { write_file(dir_.file("kv.err"), catalogue()); }

  void add(const std::string& text) {
    write_file(dir_.file(std::to_string(count_) + ".zr1"), text);
    ++count_;
  }

  // Runs both builds in mode and compares what they wrote case by case;
  // returns the shipped scanner's transcripts.
  std::vector<std::string> run_both(const std::string& mode) {
    RunOptions options;
    options.timeout_seconds = 300;
    for (const char* tag : {"shipped", "twin"}) {
      const RunResult r = run_program(bin_path(std::string("scan_case_") + tag),
                                      {mode, dir_.path(), std::to_string(count_), tag}, options);
      EXPECT_EQ(r.status, 0) << tag << ": " << r.err;
    }
    std::vector<std::string> shipped;
    for (int k = 0; k < count_; ++k) {
      const std::string base = dir_.file(std::to_string(k));
      shipped.push_back(read_file(base + ".shipped"));
      const std::string twin = read_file(base + ".twin");
      EXPECT_TRUE(shipped.back() == twin)
          << "case " << k << " (" << base << ".zr1) differs:\n--- shipped\n"
          << shipped.back().substr(0, 2000) << "\n--- twin\n" << twin.substr(0, 2000);
      if (::testing::Test::HasFailure()) break;
    }
    return shipped;
  }

 private:
  TempDir dir_;
  int count_ = 0;
};

// A transcript of mode "convert" begins with the load's result.
bool loaded(const std::string& transcript) { return transcript.rfind("loaded 1\n", 0) == 0; }

// The number of faults the reader passed over in a load that succeeded.
int passed_over(const std::string& transcript) {
  const size_t at = transcript.find(" total ");
  return at == std::string::npos ? -1 : std::stoi(transcript.substr(at + 7));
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
    "\xC3\xB8",  // UTF-8
    "\xE2\x80\x93",
    "(1994,2,30)",
    "(1994-4-2)",
    "70000",
    "30OO",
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

// Bytes that the scanner treats apart, for the mutations.
const unsigned char SPECIAL[] = {0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1A, 0x1F, 0x20, 0x22, 0x28,
                                 0x29, 0x2C, 0x3D, 0x5C, 0x7B, 0x7D, 0x7F, 0x80, 0x8F, 0x91,
                                 0xAD, 0xFF};

// A mutated copy of text: bytes flipped, deleted, duplicated, special bytes
// inserted.
std::string mutated(const std::string& text, std::mt19937& rng) {
  std::string s = text;
  const int edits = static_cast<int>(1 + rng() % 16);
  for (int k = 0; k < edits && !s.empty(); ++k) {
    const size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0:  // one bit of a byte flipped
        s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
        break;
      case 1:  // bytes deleted
        s.erase(at, 1 + rng() % 8);
        break;
      case 2: {  // a stretch duplicated
        const std::string stretch = s.substr(at, 1 + rng() % 300);
        s.insert(at, stretch);
        break;
      }
      default:  // a special byte inserted
        s.insert(at, 1, static_cast<char>(SPECIAL[rng() % sizeof SPECIAL]));
        break;
    }
  }
  return s;
}

TEST(ShippedAndTwin, GeneratedDatabasesConvertAlike) {
  std::mt19937 rng(1994);
  Cases cases;
  for (uint32_t i = 1; i <= DATABASES; ++i) cases.add(gen_zr1(random_options(rng, i)));
  const std::vector<std::string> shipped = cases.run_both("convert");
  for (size_t k = 0; k < shipped.size(); ++k) {
    EXPECT_TRUE(loaded(shipped[k])) << "case " << k << ":\n" << shipped[k].substr(0, 2000);
    // Generated logs, canonical and odd, are sound: nothing is passed over.
    EXPECT_EQ(passed_over(shipped[k]), 0) << "case " << k << ":\n" << shipped[k].substr(0, 2000);
    if (HasFailure()) return;
  }
}

// Both ways of ending must have been met in a set of damaged cases, and
// loads that passed over damage as well as loads that passed over none, so
// that the counts compared mean something.
void expect_stops_and_loads(const std::vector<std::string>& shipped) {
  int stops = 0;
  int damaged_loads = 0;
  int sound_loads = 0;
  for (const std::string& t : shipped) {
    stops += loaded(t) ? 0 : 1;
    damaged_loads += loaded(t) && passed_over(t) > 0 ? 1 : 0;
    sound_loads += loaded(t) && passed_over(t) == 0 ? 1 : 0;
  }
  EXPECT_GT(stops, 0);
  EXPECT_LT(stops, static_cast<int>(shipped.size()));
  EXPECT_GT(damaged_loads, 0);
  EXPECT_GT(sound_loads, 0);
}

TEST(ShippedAndTwin, DamagedDatabasesEndAlike) {
  std::mt19937 rng(2024);
  Cases cases;
  for (uint32_t i = 1; i <= DATABASES; ++i) {
    cases.add(damaged(gen_zr1(random_options(rng, 1000 + i)), rng));
  }
  expect_stops_and_loads(cases.run_both("convert"));
}

TEST(ShippedAndTwin, MutatedDatabasesEndAlike) {
  std::mt19937 rng(1066);
  Cases cases;
  for (uint32_t i = 1; i <= MUTATED; ++i) {
    cases.add(mutated(gen_zr1(random_options(rng, 5000 + i)), rng));
  }
  expect_stops_and_loads(cases.run_both("convert"));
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

TEST(ShippedAndTwin, ScannerCallsGiveTheSameResults) {
  std::mt19937 rng(5);
  Cases cases;
  for (uint32_t i = 0; i < 3000; ++i) cases.add(random_text(rng));
  cases.run_both("calls");
}

}  // namespace
