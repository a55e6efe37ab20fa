// The catalogue tool, run as the build runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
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

// Input is read in bounded pieces: a line longer than any message needs, a
// source of more messages than a catalogue holds, or a catalogue of more
// records, is refused as soon as that much is read; /dev/zero included.
TEST_F(KverrTest, InputLargerThanACatalogueCanHoldIsRefused) {
  std::string many;
  for (int n = 1; n <= 1001; ++n) many += std::to_string(n) + " m\n";
  const std::string record = "001one" + std::string(89, ' ') + "\n";
  std::string records;
  for (int n = 0; n < 1001; ++n) records += record;
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string err;
  };
  write_file(dir_.file("long.txt"), "1 good\n2 " + std::string(511, 'x') + "\n");
  write_file(dir_.file("many.txt"), many);
  write_file(dir_.file("big.err"), records);
  const Case cases[] = {
      {"a long line",
       {"compile", dir_.file("long.txt"), catalogue_},
       "long.txt:2: the line is longer than 512"},
      {"endless zeros",
       {"compile", "/dev/zero", catalogue_},
       "/dev/zero:1: the line is longer than 512"},
      {"1001 messages",
       {"compile", dir_.file("many.txt"), catalogue_},
       "many.txt:1001: more than 1000 messages"},
      {"1001 records", {"list", dir_.file("big.err")}, "larger than 1000 records"},
      {"zeros as a catalogue", {"list", "/dev/zero"}, "larger than 1000 records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const RunResult r = run_program(bin_path("kverr"), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(catalogue_));
  }
  // Just within the bounds: 1000 messages compile and list back.
  many.erase(many.rfind("1001 m\n"));
  ASSERT_EQ(compile(many).status, 0);
  const RunResult l = list();
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.out, many);
}

// Every allocation that fails in turn (the fault-injection build) ends the
// run with a message and status 1, or the run completes; never an abort,
// and never a catalogue left half written.
TEST_F(KverrTest, ExhaustedMemoryEndsWithAMessageAndStatus1) {
  write_file(source_, "1 one\n2 two\\n\n# note\n300 three\n");
  ASSERT_EQ(run_program(bin_path("kverr"), {"compile", source_, catalogue_}).status, 0);
  const std::string want = read_file(catalogue_);
  const std::string listing = list().out;
  const std::string report = dir_.file("report");
  for (const char* command : {"compile", "list"}) {
    int stopped = 0;
    bool done = false;
    for (int k = 1; k <= 1000 && !done; ++k) {
      SCOPED_TRACE(std::string(command) + ", allocation " + std::to_string(k));
      if (std::string(command) == "compile") std::remove(catalogue_.c_str());
      RunOptions o;
      o.env = {{"RI2VOD_FAIL_ALLOC", std::to_string(k)}, {"RI2VOD_FAULT_REPORT", report}};
      const std::vector<std::string> args =
          std::string(command) == "compile"
              ? std::vector<std::string>{"compile", source_, catalogue_}
              : std::vector<std::string>{"list", catalogue_};
      const RunResult r = run_program(bin_path("kverr_faults"), args, o);
      done = read_file(report).find("hit 0") != std::string::npos;
      if (done) {
        EXPECT_EQ(r.status, 0) << r.err;
      } else {
        ++stopped;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kverr: out of memory\n");
        // A list may have printed some of its lines by then.
        EXPECT_EQ(listing.compare(0, r.out.size(), r.out), 0) << r.out;
      }
      // A compile that stopped leaves no catalogue and no temporary file.
      std::set<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
        names.insert(e.path().filename().string());
      }
      if (std::string(command) == "compile" && !done) {
        EXPECT_EQ(names, (std::set<std::string>{"messages.txt", "report"}));
      } else {
        EXPECT_EQ(names, (std::set<std::string>{"messages.txt", "report", "kv.err"}));
        EXPECT_EQ(read_file(catalogue_), want);
      }
    }
    EXPECT_TRUE(done);
    EXPECT_GT(stopped, 0);
  }
}

// Every file operation of the compile that fails in turn (a write, the
// close, the sync, the rename) is reported, and leaves neither a catalogue
// nor a temporary file.
TEST_F(KverrTest, FailedWriteOfTheCatalogueLeavesNoFile) {
  write_file(source_, "1 one\n300 three\n");
  const std::string report = dir_.file("report");
  int failed = 0;
  bool done = false;
  for (int k = 1; k <= 100 && !done; ++k) {
    SCOPED_TRACE("file operation " + std::to_string(k));
    std::remove(catalogue_.c_str());
    RunOptions o;
    o.env = {{"RI2VOD_FAIL_IO", std::to_string(k)}, {"RI2VOD_FAULT_REPORT", report}};
    const RunResult r =
        run_program(bin_path("kverr_faults"), {"compile", source_, catalogue_}, o);
    done = read_file(report).find("hit 0") != std::string::npos;
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(e.path().filename().string());
    }
    if (done) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(names, (std::set<std::string>{"messages.txt", "report", "kv.err"}));
    } else {
      ++failed;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind("kverr: cannot write " + catalogue_ + ": ", 0), 0u) << r.err;
      EXPECT_EQ(names, (std::set<std::string>{"messages.txt", "report"}));
    }
  }
  EXPECT_TRUE(done);
  EXPECT_GE(failed, 4);
}

#if !defined(__SANITIZE_ADDRESS__)
// Under a small address-space limit the bounded reading still refuses
// /dev/zero with its message (the sanitizer build needs far more room).
TEST_F(KverrTest, EndlessInputUnderAMemoryLimitIsRefused) {
  const RunResult r =
      run_program("/bin/sh", {"-c", "ulimit -v 60000 && exec \"$0\" compile /dev/zero \"$1\"",
                              bin_path("kverr"), catalogue_});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("/dev/zero:1: the line is longer than 512"), std::string::npos) << r.err;
}
#endif

}  // namespace
