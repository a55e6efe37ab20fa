// The converter's line about what its reader passed over without a report,
// and --strict, end to end: the bundled sample with hand edits, the sample
// saved as UTF-8, the clean sample and generated logs. Each count the line
// gives is held against the findings ri2vod --check prints for the same log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"

namespace {

using Edits = std::vector<std::pair<std::string, std::string>>;

const char kBanner[] =
    "RI2VOD converter program version 1.06a, revision 2\n"
    "Converts a training log from its text form (.zr1) to its binary form (.zrb).\n";

// The sample's lines after the banner: it holds every kind of record.
const char kSampleProgress[] =
    "Reading database file... Done.\n"
    "Writing setup data.\n"
    "Writing personal information data.\n"
    "Writing heart rate monitor data.\n"
    "Writing training entries.\n"
    "Writing bikes.\n"
    "Writing trails.\n"
    "Writing training types.\n"
    "Writing rating data.\n"
    "Writing goals.\n";

const char kPrevious[] = "the previous binary file";

// The sample with each `from` (which must stand in it) replaced by `to`.
std::string edited_sample(const Edits& edits) {
  std::string text = read_file(src_path("sample/MYLOG.zr1"));
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// The sample as an editor saves it in UTF-8: the letters of code page 865 it
// holds, and its block line break 0xAD (an inverted exclamation mark there),
// as their UTF-8 sequences.
std::string utf8_sample() {
  const std::pair<unsigned char, const char*> letters[] = {
      {0x91, "\xC3\xA6"}, {0x92, "\xC3\x86"}, {0x9B, "\xC3\xB8"}, {0x9D, "\xC3\x98"},
      {0x86, "\xC3\xA5"}, {0x8F, "\xC3\x85"}, {0xAD, "\xC2\xA1"}};
  std::string out;
  for (char ch : read_file(src_path("sample/MYLOG.zr1"))) {
    const auto c = static_cast<unsigned char>(ch);
    std::string piece(1, ch);
    for (const auto& [byte, utf8] : letters) {
      if (c == byte) piece = utf8;
    }
    if (piece.size() == 1) {
      EXPECT_LT(c, 0x80) << "a byte the table lacks";
    }
    out += piece;
  }
  return out;
}

std::string notice(const std::string& name, int total, const std::string& kinds) {
  return "ri2vod: " + name + ".zr1: the reader passed over " + std::to_string(total) +
         (total == 1 ? " fault" : " faults") + " without a report (" + kinds +
         "); ri2vod --check " + name + " lists them\n";
}

std::string refusal(const std::string& name) {
  return "ri2vod: " + name + ".zrb left as it was (--strict): the log is damaged\n";
}

int lines_in(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

class PassedOver : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir.file("kv.err"), read_file(catalogue_path())); }

  RunResult ri2vod(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir.path();
    o.env.push_back({"KVDIR", dir.path()});
    return run_program(bin_path("ri2vod"), args, o);
  }

  // Converts text as NAME plainly, quietly and with --strict, over a
  // previous NAME.zrb each time, and checks what every run must give.
  void expect_runs(const std::string& name, const std::string& text, const std::string& line) {
    write_file(dir.file(name + ".zr1"), text);
    const std::string zrb = dir.file(name + ".zrb");

    write_file(zrb, kPrevious);
    const RunResult plain = ri2vod({name});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, kBanner + std::string(kSampleProgress) + line);
    const std::string written = read_file(zrb);
    EXPECT_NE(written, kPrevious);

    write_file(zrb, kPrevious);
    const RunResult quiet = ri2vod({"-q", name});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    const std::string prefixed = line.empty() ? "" : name + ".zr1: " + line;
    EXPECT_EQ(quiet.err, prefixed);
    EXPECT_EQ(read_file(zrb), written);

    const bool damaged = !line.empty();
    write_file(zrb, kPrevious);
    const RunResult strict = ri2vod({"--strict", name});
    EXPECT_EQ(strict.status, damaged ? 4 : 0) << strict.err;
    EXPECT_EQ(strict.out, "");
    if (damaged) {
      EXPECT_EQ(strict.err, kBanner + std::string("Reading database file... Done.\n") + line +
                                refusal(name));
      EXPECT_EQ(read_file(zrb), kPrevious);
      for (const std::string& file : ls_dir()) {
        EXPECT_NE(file[0], '.') << "a temporary file is left: " << file;
      }
    } else {
      EXPECT_EQ(strict.err, plain.err);
      EXPECT_EQ(read_file(zrb), written);
    }
  }

  std::vector<std::string> ls_dir() {
    const RunResult ls = run_program("/bin/ls", {"-A", dir.path()});
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t end; (end = ls.out.find('\n', start)) != std::string::npos; start = end + 1) {
      names.push_back(ls.out.substr(start, end - start));
    }
    return names;
  }

  // The number of findings ri2vod --check prints for NAME.zr1.
  int check_findings(const std::string& name) {
    const RunResult r = ri2vod({"--check", "--brief", name});
    EXPECT_EQ(r.out, "");
    return lines_in(r.err);
  }

  TempDir dir;
};

TEST_F(PassedOver, HandEditsAreCountedByKindAndStrictRefusesThem) {
  const std::pair<std::string, std::string> dashes{"D=(1994,4,16)", "D=(1994-4-16)"};
  const std::pair<std::string, std::string> letters{"t=  3000", "t=30OO"};
  const std::pair<std::string, std::string> february{"D=(1994,4,23)", "D=(1994,2,30)"};
  const std::pair<std::string, std::string> quote{"n=\"Terreng\"", "n=\"Terreng"};
  struct Case {
    const char* name;
    Edits edits;
    int total;
    const char* kinds;
  };
  const Case cases[] = {
      // Each alone: read as month 0, as 30, as a day that does not exist,
      // and a name that swallows the brand after it.
      {"dashes", {dashes}, 1, "1 number"},
      {"letters", {letters}, 1, "1 number"},
      {"february", {february}, 1, "1 date"},
      {"quote", {quote}, 1, "1 unclosed value"},
      // All four, and a value whose quote is lost at the end of the file.
      {"together", {dashes, letters, february, quote}, 4,
       "2 numbers, 1 date, 1 unclosed value"},
      {"lastquote", {{"regntoy       \"}", "regntoy"}}, 2, "1 unclosed value, 1 record running on"},
      // Beyond a field, a reference and an identifier, a header count.
      {"beyond", {{"{I=006", "{I=70000"}}, 1, "1 number"},
      {"reference", {{"R=(2,2,1,3)", "R=(2,7,1,3)"}}, 1, "1 reference"},
      {"twice", {{"{I=005", "{I=004"}}, 1, "1 identifier used twice"},
      {"unread", {{"1 1 1 4 0 0", "1 1 1 3 0 0"}}, 1, "1 record never read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_runs(c.name, edited_sample(c.edits), notice(c.name, c.total, c.kinds));
    EXPECT_EQ(check_findings(c.name), c.total);
  }
}

TEST_F(PassedOver, Utf8LogIsNamedOnceWithTheLinesItOverfills) {
  // Two bytes for each letter push five description lines past their room.
  expect_runs("utf8", utf8_sample(), notice("utf8", 6, "5 block lines cut, 1 UTF-8 file"));
  EXPECT_EQ(check_findings("utf8"), 6);
}

TEST_F(PassedOver, DroppedRecordIsReportedAsBeforeAndStrictRefusesIt) {
  // Entry 5 without its '{' is read as part of nothing: the next '{' begins
  // the record, which lacks its identifier and is dropped with message 120.
  const std::string text = edited_sample({{"{I=005", "I=005"}});
  write_file(dir.file("dropped.zr1"), text);
  const RunResult plain = ri2vod({"dropped"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const size_t reading = plain.err.find("Reading database file...");
  const size_t done = plain.err.find(" Done.\n");
  ASSERT_NE(done, std::string::npos);
  const std::string report = plain.err.substr(reading + 24, done - reading - 24);
  EXPECT_NE(report.find("Dropped"), std::string::npos) << report;
  const std::string reading_line = "Reading database file... Done.\n";
  EXPECT_EQ(plain.err.substr(done + 7), std::string(kSampleProgress).substr(reading_line.size()));

  write_file(dir.file("dropped.zrb"), kPrevious);
  const RunResult strict = ri2vod({"--strict", "dropped"});
  EXPECT_EQ(strict.status, 4);
  EXPECT_EQ(strict.err, kBanner + std::string("Reading database file...") + report +
                            " Done.\n" + refusal("dropped"));
  EXPECT_EQ(read_file(dir.file("dropped.zrb")), kPrevious);
}

TEST_F(PassedOver, CleanSampleConvertsAsBefore) {
  expect_runs("MYLOG", read_file(src_path("sample/MYLOG.zr1")), "");
  EXPECT_EQ(check_findings("MYLOG"), 0);
}

TEST_F(PassedOver, GeneratedLogsCanonicalAndOddPassNothingOver) {
  for (bool odd : {false, true}) {
    for (GenDescriptions d : {GenDescriptions::NONE, GenDescriptions::FULL}) {
      SCOPED_TRACE(std::string(odd ? "odd" : "canonical") + (d == GenDescriptions::FULL ? " full" : " none"));
      GenOptions o;
      o.seed = odd ? 7 : 3;
      o.entries = 300;
      o.descriptions = d;
      o.odd = odd;
      o.order = GenOrder::SHUFFLED;
      write_file(dir.file("GEN.zr1"), gen_zr1(o));
      write_file(dir.file("GEN.zrb"), kPrevious);
      const RunResult strict = ri2vod({"-q", "--strict", "GEN"});
      EXPECT_EQ(strict.status, 0) << strict.err;
      EXPECT_EQ(strict.err, "");
      EXPECT_NE(read_file(dir.file("GEN.zrb")), kPrevious);
    }
  }
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The batch line the README and the manual give, on a folder with a sound
// log, a hand-edited one and one saved as UTF-8.
TEST_F(PassedOver, BatchLineFindsEveryDamagedLogOfAFolder) {
  write_file(dir.file("clean.zr1"), read_file(src_path("sample/MYLOG.zr1")));
  write_file(dir.file("trip94.zr1"), edited_sample({{"t=  3000", "t=30OO"}}));
  write_file(dir.file("edited.zr1"), utf8_sample());
  RunOptions o;
  o.cwd = dir.path();
  o.env.push_back({"KVDIR", dir.path()});
  const std::string bin = bin_path("ri2vod");
  o.env.push_back({"PATH", bin.substr(0, bin.rfind('/')) + ":/usr/bin:/bin"});
  const RunResult r = run_program(
      "/bin/sh",
      {"-c", "ls *.zr1 | sed 's/\\.zr1$//' |\n"
             "  xargs -P 4 -I{} sh -c 'ri2vod -q --strict \"$1\" || "
             "{ echo \"$1: status $?\" >&2; exit 1; }' _ {}"},
      o);
  EXPECT_EQ(r.status, 123);
  EXPECT_EQ(r.out, "");
  std::vector<std::string> expected;
  for (const auto& [name, total, kinds] :
       {std::tuple<std::string, int, std::string>{"edited", 6, "5 block lines cut, 1 UTF-8 file"},
        {"trip94", 1, "1 number"}}) {
    const std::string line = notice(name, total, kinds) + refusal(name);
    for (const std::string& l : sorted_lines(line)) expected.push_back(name + ".zr1: " + l);
    expected.push_back(name + ": status 4");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_lines(r.err), expected) << r.err;
  EXPECT_TRUE(file_exists(dir.file("clean.zrb")));
  EXPECT_FALSE(file_exists(dir.file("trip94.zrb")));
  EXPECT_FALSE(file_exists(dir.file("edited.zrb")));
}

TEST_F(PassedOver, HelpNamesStrictAndItsStatus) {
  const RunResult help = ri2vod({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--strict"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\n  4    with --strict"), std::string::npos) << help.out;
}

}  // namespace
