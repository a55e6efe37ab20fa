// The converter in a batch job: every stop after an error ends by itself
// with its status, with stdin from /dev/null, no controlling terminal (even
// with TERM naming one) and a deadline that only a run waiting for a key
// would reach.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/run_program.h"

namespace {


const char kHeader[] =
    "01-jan-2026 10:00:00 am rev=3\r\n"
    "0 - 0 : 0 0 0 0 0 a1f\r\n";

// One bike whose record holds the key Q, unknown to bikes, on line 9.
const std::string kUnknownKey = std::string(kHeader) +
                                "1 0 0 0 0\r\n1 1 1 1 0 0 0\r\n0 0 0 0 0 0\r\n"
                                "#\r\n# Bike data\r\n#\r\n"
                                "{I=1, n=\"B\", Q=1}\r\n";

// A rating scale of one step (span 0) and an entry, number 7, rated 2.
const std::string kRatingOutside = std::string(kHeader) +
                                   "0 0 0 1 0\r\n1 1 1 1 0 0 0\r\n1 0 0 0 0 0\r\n"
                                   "#\r\n# Rating data\r\n#\r\n"
                                   "{l=1, h=1\r\nd={x}}\r\n"
                                   "#\r\n# Training entry data\r\n#\r\n"
                                   "{I=7, D=(1994,4,2), R=(0,0,0,2), t=60, o=(0,0), l=1, "
                                   "T=(0,0), A=0}\r\n";

const char kReading[] = "Reading database file...";

enum class Catalogue { Whole, Missing, Truncated };

struct Stop {
  const char* what;
  const char* program;
  std::string log;
  std::vector<std::pair<std::string, std::string>> env;
  Catalogue catalogue;
  int status;
  std::string err_tail;  // what stderr ends with
  bool exit_lines;       // the two exit lines on stdout, or nothing there
  bool err_whole = false;  // stderr is err_tail and nothing else
};

TEST(Batch, EveryStopEndsByItselfWithItsStatus) {
  const std::string exit_line = "Exit KV 1.06a [1]...\n";
  // The first allocation comes before the banner.
  const Stop stops[] = {
      {"memory exhausted", "ri2vod_faults", kUnknownKey, {{"RI2VOD_FAIL_ALLOC", "1"}},
       Catalogue::Whole, 1, filled(catalogue_text(300), {"1.06a"}) + "\n", true, true},
      {"unknown key", "ri2vod", kUnknownKey, {}, Catalogue::Whole, 1,
       kReading + filled(catalogue_text(311), {"9", "3", "Q"}), true},
      {"rating index outside the scale", "ri2vod", kRatingOutside, {}, Catalogue::Whole, 1,
       kReading + filled(catalogue_text(314), {"2", "7", "14"}), true},
      // A catalogue that cannot be opened ends the run with one line that
      // names it and the places tried (the last is the installed folder).
      {"unknown key, no catalogue", "ri2vod", kUnknownKey, {}, Catalogue::Missing, 2,
       "/share/ri2vod/kv.err)\n", false},
      // Memory ran out before the places were known: the current directory only.
      {"memory exhausted, no catalogue", "ri2vod_faults", kUnknownKey,
       {{"RI2VOD_FAIL_ALLOC", "1"}}, Catalogue::Missing, 2,
       "ri2vod_faults: cannot open the message catalogue kv.err (tried kv.err)\n", false, true},
      // A catalogue shorter than a record is passed over like a missing one.
      {"unknown key, truncated catalogue", "ri2vod", kUnknownKey, {}, Catalogue::Truncated, 2,
       "/share/ri2vod/kv.err)\n", false},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.what);
    TempDir dir;
    write_file(dir.file("MYLOG.zr1"), s.log);
    const std::string catalogue = read_file(catalogue_path());
    if (s.catalogue == Catalogue::Whole) write_file(dir.file("kv.err"), catalogue);
    if (s.catalogue == Catalogue::Truncated) {
      write_file(dir.file("kv.err"), catalogue.substr(0, 95));  // one byte short of a record
    }
    RunOptions o;
    o.cwd = dir.path();
    o.env = s.env;
    o.env.push_back({"KVDIR", dir.path()});
    o.env.push_back({"TERM", "xterm"});
    o.timeout_seconds = 30;
    const RunResult r = run_program(bin_path(s.program), {"MYLOG"}, o);
    ASSERT_NE(r.status, 128 + 9) << "killed at the deadline: the run waited";
    EXPECT_EQ(r.status, s.status) << r.err;
    EXPECT_TRUE(r.err.size() >= s.err_tail.size() &&
                r.err.compare(r.err.size() - s.err_tail.size(), s.err_tail.size(), s.err_tail) ==
                    0)
        << r.err;
    if (s.err_whole) {
      EXPECT_EQ(r.err, s.err_tail);
    }
    if (s.exit_lines) {
      EXPECT_EQ(r.out.substr(0, exit_line.size()), exit_line);
    } else {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(file_exists(dir.file("MYLOG.zrb")));
  }
}

}  // namespace
