// The catalogue tool, run as the build runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

class KverrTest : public ::testing::Test {
 protected:
  RunResult compile(const std::string& source) {
    write_file(source_, source);
    return run_program(bin_path("kverr"), {"compile", source_, catalogue_});
  }
  RunResult list() { return run_program(bin_path("kverr"), {"list", catalogue_}); }

  TempDir dir_;
  std::string source_ = dir_.file("messages.txt");
  std::string catalogue_ = dir_.file("kv.err");
};

TEST_F(KverrTest, CompileWritesNinetySixByteRecords) {
  const RunResult r = compile("# comment\n\n103 Line %d\\n\n4095 \\\\x\r\n300 up  \n");
  ASSERT_EQ(r.status, 0) << r.err;
  // 103 is 067, 4095 is FFF, 300 is 12C. "Line %d" and its line end take 8
  // of the 92 text bytes, "\x" and "up" 2 each; trailing blanks are dropped.
  const std::string want = "067" "Line %d\n" + std::string(84, ' ') + "\n" +
                           "FFF" "\\x" + std::string(90, ' ') + "\n" +
                           "12C" "up" + std::string(90, ' ') + "\n";
  EXPECT_EQ(to_hex(read_file(catalogue_)), to_hex(want));
}

TEST_F(KverrTest, ListGivesBackTheNormalisedSource) {
  const std::string text92(92, 'w');
  const RunResult c = compile(
      "# the wording\r\n"
      "1 first\\nsecond\\n\n"
      "\n"
      "0042 leading zeros and trailing blanks   \n"
      "7  two blanks, a \\\\ and \\x01\\x7f bytes\xf8\n"
      "4095 " + text92 + "\n"
      "9 \n");
  ASSERT_EQ(c.status, 0) << c.err;
  const RunResult l = list();
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.err, "");
  EXPECT_EQ(l.out,
            "1 first\\nsecond\\n\n"
            "42 leading zeros and trailing blanks\n"
            "7  two blanks, a \\\\ and \\x01\\x7F bytes\xf8\n"
            "4095 " + text92 + "\n"
            "9 \n");
}

TEST_F(KverrTest, CompileRefusesWhatACatalogueCannotHold) {
  struct Case {
    const char* why;
    std::string source;
  } cases[] = {
      {"93 bytes", "5 " + std::string(93, 'x') + "\n"},
      {"92 bytes and a line end", "5 " + std::string(92, 'x') + "\\n\n"},
      {"number 0", "0 zero ends the index\n"},
      {"number above FFF", "4096 too high\n"},
      {"no number", "hello\n"},
      {"no blank after the number", "12text\n"},
      {"hex number", "0x12 text\n"},
      {"the same number twice", "1 again\n"},
      {"unknown escape", "5 a \\t tab\n"},
      {"short hex escape", "5 a \\x4\n"},
      {"backslash at the end", "5 a \\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const RunResult r = compile("1 good\n" + c.source);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("messages.txt:2"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(catalogue_));
  }
}

TEST_F(KverrTest, ListStopsWhereTheCatalogueStopsReading) {
  const std::string one = "001one" + std::string(89, ' ') + "\n";
  const std::string zero = "000zero" + std::string(88, ' ') + "\n";
  write_file(catalogue_, one + zero + one);
  RunResult r = list();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 one\n");
  EXPECT_NE(r.err.find("record 2"), std::string::npos) << r.err;

  write_file(catalogue_, one + "002 cut");
  r = list();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1 one\n");
  EXPECT_NE(r.err.find("7 bytes"), std::string::npos) << r.err;
}

TEST_F(KverrTest, WrongUseShowsTheUsage) {
  const std::vector<std::vector<std::string>> uses = {
      {}, {"list"}, {"compile", "a"}, {"dump", "a"}};
  for (const auto& args : uses) {
    const RunResult r = run_program(bin_path("kverr"), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: kverr"), std::string::npos);
  }
  const RunResult missing = run_program(bin_path("kverr"), {"list", dir_.file("none")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos);
}

}  // namespace
