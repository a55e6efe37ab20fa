// The programs with a hostile kv.err in the current directory: the run never
// waits on it, passes it over for the catalogue in the home directory, and
// no control byte of a catalogue text reaches its output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/run_program.h"

namespace {

// One bike whose record holds the key Q, unknown to bikes, on line 9: the
// run stops with message 311.
const std::string kUnknownKey =
    "01-jan-2026 10:00:00 am rev=3\r\n0 - 0 : 0 0 0 0 0 a1f\r\n"
    "1 0 0 0 0\r\n1 1 1 1 0 0 0\r\n0 0 0 0 0 0\r\n"
    "#\r\n# Bike data\r\n#\r\n"
    "{I=1, n=\"B\", Q=1}\r\n";

struct Program {
  const char* name;
  std::vector<std::string> args;
};

const Program kPrograms[] = {{"ri2vod", {"MYLOG"}}, {"zrbdump", {"MYLOG.zr1"}}};

bool has_control_byte(const std::string& text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\n' && u != '\r') || u == 0x7F) return true;
  }
  return false;
}

// Runs program in a fresh current directory that holds the log and whatever
// make puts at kv.err; the home directory holds the shipped catalogue.
RunResult run_with(const Program& program, const std::function<void(const std::string&)>& make,
                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
  TempDir cwd;
  TempDir home;
  write_file(cwd.file("MYLOG.zr1"), kUnknownKey);
  write_file(home.file("kv.err"), read_file(catalogue_path()));
  make(cwd.file("kv.err"));
  RunOptions o;
  o.cwd = cwd.path();
  o.env = env;
  o.env.push_back({"KVDIR", home.path()});
  o.timeout_seconds = 20;
  return run_program(bin_path(program.name), program.args, o);
}

TEST(CataloguePlaces, HostileFileInTheCurrentDirectoryIsPassedOver) {
  struct Hostile {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Hostile hostile[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
      {"/dev/null through a symlink",
       [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); }},
      {"an empty file", [](const std::string& p) { write_file(p, ""); }},
      {"shorter than a record",
       [](const std::string& p) { write_file(p, read_file(catalogue_path()).substr(0, 95)); }},
      {"over 1000 records",
       [](const std::string& p) {
         std::string big;
         for (int i = 0; i < 1001; ++i) big += catalogue_record(0x137, "not this one");
         write_file(p, big);
       }},
  };
  const std::string report = filled(catalogue_text(311), {"9", "3", "Q"});
  for (const Program& program : kPrograms) {
    for (const Hostile& h : hostile) {
      SCOPED_TRACE(std::string(program.name) + ", " + h.what);
      const RunResult r = run_with(program, h.make);
      ASSERT_NE(r.status, 128 + 9) << "killed at the deadline: the run waited";
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
    }
  }
}

// A catalogue whose texts try to retitle and clear the terminal and fill its
// clipboard: the report path and the message line print them escaped.
TEST(CataloguePlaces, ControlBytesOfACatalogueNeverReachTheOutput) {
  const std::string osc = "\x1b]0;owned\x07\x1b]52;c;aGk=\x07\x1b[2J";
  const std::string shown = "\\x1b]0;owned\\x07\\x1b]52;c;aGk=\\x07\\x1b[2J";
  const auto hostile = [&](const std::string& p) {
    // The first record of a number wins, so these come before the shipped ones.
    write_file(p, catalogue_record(311, osc + "line %d, section %d, key '%c'\n") +
                      catalogue_record(300, osc + "no memory in %s") +
                      read_file(catalogue_path()));
  };
  struct Case {
    const char* what;
    Program program;
    std::vector<std::pair<std::string, std::string>> env;
    std::string err;  // what stderr holds
  };
  const Case cases[] = {
      {"report of the converter", kPrograms[0], {}, shown + "line 9, section 3, key 'Q'\n"},
      {"report of the dump", kPrograms[1], {}, shown + "line 9, section 3, key 'Q'\n"},
      {"message line without a terminal", {"ri2vod_faults", {"MYLOG"}},
       {{"RI2VOD_FAIL_ALLOC", "1"}}, shown + "no memory in 1.06a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = run_with(c.program, hostile, c.env);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(has_control_byte(r.err)) << r.err;
    EXPECT_FALSE(has_control_byte(r.out)) << r.out;
  }
}

}  // namespace
