#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "dump/json_out.h"

namespace {

// A strict JSON checker (RFC 8259): one value and nothing after it, strings
// of well-formed UTF-8 without raw control characters, no duplicate keys.
// It also gathers the keys of the outermost object in order.
class JsonChecker {
 public:
  explicit JsonChecker(std::string_view text) : s_(text) {}

  bool check() {
    skip_blanks();
    if (!value(0)) return false;
    skip_blanks();
    return pos_ == s_.size();
  }
  const std::vector<std::string>& top_keys() const { return top_keys_; }
  size_t pos() const { return pos_; }

 private:
  bool value(int depth) {
    if (depth > 64 || pos_ >= s_.size()) return false;
    switch (s_[pos_]) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"': {
        std::string ignored;
        return string(ignored);
      }
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  bool object(int depth) {
    ++pos_;
    std::set<std::string> keys;
    skip_blanks();
    if (eat('}')) return true;
    do {
      skip_blanks();
      std::string key;
      if (!string(key) || !keys.insert(key).second) return false;
      if (depth == 0) top_keys_.push_back(key);
      skip_blanks();
      if (!eat(':')) return false;
      skip_blanks();
      if (!value(depth + 1)) return false;
      skip_blanks();
    } while (eat(','));
    return eat('}');
  }

  bool array(int depth) {
    ++pos_;
    skip_blanks();
    if (eat(']')) return true;
    do {
      skip_blanks();
      if (!value(depth + 1)) return false;
      skip_blanks();
    } while (eat(','));
    return eat(']');
  }

  bool string(std::string& out) {
    if (!eat('"')) return false;
    while (pos_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (c >= 0x80) {
        if (!utf8_sequence(out)) return false;
      } else {
        out += s_[pos_++];
      }
    }
    return false;
  }

  bool escape(std::string& out) {
    ++pos_;
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_++];
    if (std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos) {
      out += c;
      return true;
    }
    if (c != 'u' || pos_ + 4 > s_.size()) return false;
    for (int i = 0; i < 4; ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(s_[pos_++]))) return false;
    }
    out += '?';
    return true;
  }

  bool utf8_sequence(std::string& out) {
    auto lead = static_cast<unsigned char>(s_[pos_]);
    size_t n = lead >= 0xF0 && lead <= 0xF4  ? 4
               : lead >= 0xE0                ? 3
               : lead >= 0xC2 && lead < 0xE0 ? 2
                                             : 0;
    if (n == 0 || pos_ + n > s_.size()) return false;
    for (size_t i = 1; i < n; ++i) {
      if ((static_cast<unsigned char>(s_[pos_ + i]) & 0xC0) != 0x80) return false;
    }
    out.append(s_.substr(pos_, n));
    pos_ += n;
    return true;
  }

  bool number() {
    size_t start = pos_;
    eat('-');
    if (eat('0')) {
    } else if (!digits()) {
      return false;
    }
    if (eat('.') && !digits()) return false;
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      if (!digits()) return false;
    }
    return pos_ > start;
  }

  bool digits() {
    size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  bool word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  bool eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void skip_blanks() {
    while (pos_ < s_.size() &&
           std::string_view(" \t\r\n").find(s_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  std::vector<std::string> top_keys_;
};

TEST(JsonChecker, TellsValidFromInvalid) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {R"({"a": [1, -0, 2.5e+3, true, null], "b": {"c": "x\u00e6\n"}})", true},
      {"\"\xC3\xA6\"", true},
      {R"({"a": 1,})", false},
      {R"({"a": 1, "a": 2})", false},
      {"[01]", false},
      {"[1.]", false},
      {"[NaN]", false},
      {"\"\x01\"", false},
      {"\"\x91\"", false},  // a code page 865 byte is not UTF-8
      {R"("\x")", false},
      {"{} {}", false},
      {R"({"a": )", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonChecker(c.text).check(), c.valid);
  }
}

TEST(JsonOut, FloatsReadBackToTheSameBitsAndNonFiniteBecomeStrings) {
  struct Case {
    uint32_t bits;
    const char* text;
  };
  const Case cases[] = {
      {0x3DCCCCCD, "0.1"},  // the float nearest 0.1
      {0x40066666, "2.1"},
      {0x3F800001, "1.0000001"},  // the float after 1
      {0x00000001, "1e-45"},      // smallest subnormal
      {0x80000000, "-0"},
      {0x4B800001, "16777218"},  // 2^24 + 2
      {0x7F800000, "\"Infinity\""},
      {0xFF800000, "\"-Infinity\""},
      {0x7FC00001, "\"NaN(0x7FC00001)\""},
      {0xFFC00000, "\"NaN(0xFFC00000)\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonOut out;
    json_float(out, std::bit_cast<float>(c.bits));
    EXPECT_EQ(out.text, c.text);
  }
}

// Full path of a program found on PATH, or "".
std::string find_in_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Code page 865 letters, a text that needs escapes, gears, and floats of
// every kind; 147 bytes. Offsets: monitor 30, bikes 52, types 103.
const char kSample[] =
    "02 00"                                    // header
    " 01 C7 00 00 00 01 01 01 01"              // setup
    " 01 B2 07 07 00 91 9B 86 92 9D 8F 00"     // personal: 1970, "æøåÆØÅ"
    " 01 00 00 01 00 00 00"                    //   no address, no phone, sex not 1
    " 01 07 00 61 22 62 5C 63 01 00"           // monitor: a"b\c and the byte 01
    " 01 00 00 00 00 00 00 00 00 00"           //   no serial, no features, valueL 0
    " 00 00"                                   // no entries
    " 01 00 01 00 05 00 52 6F 61 64 00"        // bike 1 "Road"
    " 00 00 01 00 00 01 00 00 01 00 00"        //   no description, empty texts
    " 00 00 00 00"                             //   no attributes, no computer
    " 01 03 00 02 00 66 66 06 40"              //   gears 3 / 2, valueG 2.1
    " 32 00 27 00 1E 00 0C 00 0D 00"           //   50 39 30 / 12 13
    " 01 01 00 01"                             //   flags 0
    " 00 00"                                   // no trails
    " 01 00 09 00 05 00 45 61 73 79 00 00 00"  // type 9 "Easy", no description
    " CD CC CC 3D 00 00 80 7F 00 00 80 FF"     //   V 0.1, infinity, -infinity
    " 01 00 C0 7F 01 00 00 00"                 //   H a NaN, the smallest subnormal
    " 00 00 00 00 01 01 01 01"                 //   Z 0 0, flags
    " 00"                                      // no rating
    " 00 00";                                  // no goals

class Zrbdump : public ::testing::Test {
 protected:
  RunResult dump(const std::vector<std::string>& args) {
    RunOptions options;
    options.cwd = dir_.path();
    return run_program(bin_path("zrbdump"), args, options);
  }
  RunResult dump_bytes(const std::string& name, const std::string& bytes) {
    write_file(dir_.file(name), bytes);
    return dump({name});
  }
  // jq's verdict on expr over json, when jq is installed.
  void expect_jq(const std::string& json, const std::string& expr) {
    std::string jq = find_in_path("jq");
    if (jq.empty()) return;
    write_file(dir_.file("out.json"), json);
    RunResult r = run_program(jq, {"-e", expr, dir_.file("out.json")});
    EXPECT_EQ(r.status, 0) << expr << "\n" << r.out << r.err;
  }
  TempDir dir_;
};

TEST_F(Zrbdump, EmptyDatabasePrintsEverySectionInFileOrder) {
  RunResult r =
      dump_bytes("empty.zrb", from_hex("02 00 01 C7 00 00 00 01 01 01 01 00 00 00 00 00 00"
                                       " 00 00 00 00 00 00 00"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string expected =
      "{\n"
      "  \"revision\": 2,\n"
      "  \"setup\": {\n"
      "    \"options\": 199,\n"
      "    \"metricDistance\": true,\n"
      "    \"metricLength\": true,\n"
      "    \"metricSpeed\": true,\n"
      "    \"celsius\": true\n"
      "  },\n"
      "  \"personal\": null,\n"
      "  \"monitor\": null,\n"
      "  \"entries\": {\n    \"count\": 0,\n    \"records\": []\n  },\n"
      "  \"bikes\": {\n    \"count\": 0,\n    \"records\": []\n  },\n"
      "  \"trails\": {\n    \"count\": 0,\n    \"records\": []\n  },\n"
      "  \"types\": {\n    \"count\": 0,\n    \"records\": []\n  },\n"
      "  \"rating\": null,\n"
      "  \"goals\": {\n    \"count\": 0,\n    \"records\": []\n  }\n"
      "}\n";
  EXPECT_EQ(r.out, expected);
}

TEST_F(Zrbdump, SampleIsValidJsonWithUtf8LettersEscapesAndFloats) {
  RunResult r = dump_bytes("sample.zrb", from_hex(kSample));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  JsonChecker checker(r.out);
  ASSERT_TRUE(checker.check()) << "invalid JSON at " << checker.pos() << ":\n" << r.out;
  EXPECT_EQ(checker.top_keys(),
            (std::vector<std::string>{"revision", "setup", "personal", "monitor", "entries",
                                      "bikes", "trails", "types", "rating", "goals"}));
  const char* pieces[] = {
      "\"name\": \"\xC3\xA6\xC3\xB8\xC3\xA5\xC3\x86\xC3\x98\xC3\x85\"",  // æøåÆØÅ
      R"("name": "a\"b\\c\u0001")",
      R"("front": [50, 39, 30])",
      R"("rear": [12, 13])",
      R"("valueG": 2.1)",
      R"("v1": 0.1)",
      R"("v2": "Infinity")",
      R"("v3": "-Infinity")",
      R"x("h1": "NaN(0x7FC00001)")x",
      R"("h2": 1e-45)",
      R"("flags": [true, true, false, true])",
      R"("description": null)",
  };
  for (const char* piece : pieces) {
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
  }
  expect_jq(r.out, ".personal.name == \"\xC3\xA6\xC3\xB8\xC3\xA5\xC3\x86\xC3\x98\xC3\x85\"");
  expect_jq(r.out, ".bikes.records[0].gears.front == [50, 39, 30] and .bikes.count == 1");
  expect_jq(r.out, ".types.records[0].v2 == \"Infinity\" and .rating == null");
  expect_jq(r.out,
            "keys_unsorted == [\"revision\", \"setup\", \"personal\", \"monitor\", "
            "\"entries\", \"bikes\", \"trails\", \"types\", \"rating\", \"goals\"]");
}

TEST_F(Zrbdump, JqAcceptsTheOutput) {
  if (find_in_path("jq").empty()) GTEST_SKIP() << "jq is not installed";
  RunResult r = dump_bytes("sample.zrb", from_hex(kSample));
  write_file(dir_.file("out.json"), r.out);
  RunResult jq = run_program(find_in_path("jq"), {"empty", dir_.file("out.json")});
  EXPECT_EQ(jq.status, 0) << jq.err;
}

TEST_F(Zrbdump, DamagedFilePrintsTheDecodedPartAndTheFault) {
  // Cut one byte into the training type's description length.
  std::string bytes = from_hex(kSample).substr(0, 115);
  RunResult r = dump_bytes("damaged.zrb", bytes);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zrbdump: damaged.zrb: offset 114: section types, field records[0].description: "
            "the input ends: 2 bytes needed, 1 left\n");
  JsonChecker checker(r.out);
  ASSERT_TRUE(checker.check()) << r.out;
  EXPECT_EQ(checker.top_keys(),
            (std::vector<std::string>{"revision", "setup", "personal", "monitor", "entries",
                                      "bikes", "trails", "types", "fault"}));
  EXPECT_NE(r.out.find(R"("rear": [12, 13])"), std::string::npos);
  EXPECT_NE(r.out.find("\"types\": {\n    \"count\": 1,\n    \"records\": []\n  },"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"fault\": {\n    \"offset\": 114,\n    \"section\": \"types\",\n"
                       "    \"field\": \"records[0].description\",\n"
                       "    \"reason\": \"the input ends: 2 bytes needed, 1 left\"\n  }\n}\n"),
            std::string::npos)
      << r.out;
  expect_jq(r.out, ".fault.offset == 114 and .types.records == [] and has(\"rating\") == false");
}

TEST_F(Zrbdump, FaultInTheHeaderLeavesOnlyTheFault) {
  RunResult r = dump_bytes("rev3.zrb", from_hex("03 00"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zrbdump: rev3.zrb: offset 0: section header, field revision: "
            "revision 3, expected 2\n");
  JsonChecker checker(r.out);
  ASSERT_TRUE(checker.check()) << r.out;
  EXPECT_EQ(checker.top_keys(), (std::vector<std::string>{"fault"}));
}

TEST_F(Zrbdump, UsageErrorsUnreadableFilesAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err_start;
  };
  const Case cases[] = {
      {{}, 2, "zrbdump: one file name is needed\nusage: zrbdump [--json] FILE\n"},
      {{"a.zrb", "b.zrb"}, 2, "zrbdump: one file name is needed\nusage: zrbdump [--json] FILE\n"},
      {{"-x"}, 2, "zrbdump: unknown option -x\nusage: zrbdump [--json] FILE\n"},
      {{"--help", "a.zrb"}, 2, "zrbdump: --help takes no other argument\n"},
      {{"missing.zrb"}, 1, "zrbdump: missing.zrb: No such file or directory\n"},
      {{"--", "-missing.zrb"}, 1, "zrbdump: -missing.zrb: No such file or directory\n"},
      {{"."}, 1, "zrbdump: .: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err_start);
    RunResult r = dump(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, std::string_view(c.err_start).size()), c.err_start) << r.err;
    EXPECT_EQ(r.out, "");
  }
  RunResult help = dump({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: zrbdump [--json] FILE\n", 0), 0u);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

}  // namespace
