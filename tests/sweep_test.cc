// Failure sweeps over whole runs: the converter and the saver, built with
// fault injection, run the sample log (every kind of record) with the k-th
// allocation or file operation failing, for k = 1, 2, ... until a run no
// longer reaches k. Every run must end in one of its known ways and leave
// the files as they were, or completed. Then the real faults that need no
// injection: files that cannot be read or written, and a signal mid-save.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/run_program.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;
using Names = std::set<std::string>;

const char kPreviousBinary[] = "the previous binary file";
const char kOlderBackup[] = "the older backup\r\n";
// More points than any run reaches; a sweep that gets here never ends.
constexpr long kMaxPoints = 5000;

// The two exit lines of a fatal stop with status 1.
bool is_exit_lines(const std::string& out) {
  const std::string first = "Exit KV 1.06a [1]...\n";
  if (out.compare(0, first.size(), first) != 0) return false;
  const std::string second = out.substr(first.size());
  return second.size() > 1 && second.find('\n') == second.size() - 1;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// err is some leading part of the progress of a clean run, then tail.
bool progress_then(const std::string& err, const std::string& clean, const std::string& tail) {
  if (err.size() < tail.size() || err.compare(err.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  return starts_with(clean, err.substr(0, err.size() - tail.size()));
}

Names names_in(const std::string& dir) {
  Names names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

struct FaultReport {
  long allocations = -1;
  long io = -1;
  int hit = -1;
};

FaultReport read_report(const std::string& path) {
  FaultReport report;
  std::istringstream in(read_file(path));
  std::string word;
  long value = 0;
  while (in >> word >> value) {
    if (word == "allocations") report.allocations = value;
    if (word == "io") report.io = value;
    if (word == "hit") report.hit = static_cast<int>(value);
  }
  return report;
}

// What a sweep is about: the variable that picks the failing point, and
// whether only that point fails or every one from it on.
struct Faults {
  const char* variable;  // RI2VOD_FAIL_ALLOC or RI2VOD_FAIL_IO
  const char* mode;      // "once" or "from"
  const char* what;      // for the counts printed
};

const Faults kAllocOnce{"RI2VOD_FAIL_ALLOC", "once", "allocations"};
const Faults kAllocFrom{"RI2VOD_FAIL_ALLOC", "from", "allocations"};
const Faults kIoOnce{"RI2VOD_FAIL_IO", "once", "file operations"};
const Faults kIoFrom{"RI2VOD_FAIL_IO", "from", "file operations"};

std::string mode_variable(const Faults& f) { return std::string(f.variable) + "_MODE"; }

class Sweep : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = read_file(src_path("sample/MYLOG.zr1"));
    ASSERT_FALSE(log_.empty());
    reference_binary_ = convert_with_built_converter(log_);
    ASSERT_FALSE(reference_binary_.empty());
    message_300_ = filled(catalogue_text(300), {"1.06a"}) + "\n";
  }

  // The home directory and current directory of every run, as a run finds
  // it: the catalogue and the sample log, and whatever prepare adds.
  void fresh_home() {
    std::filesystem::remove_all(home_.path());
    std::filesystem::create_directory(home_.path());
    write_file(home_.file("kv.err"), read_file(catalogue_path()));
    write_file(home_.file("MYLOG.zr1"), log_);
  }

  // One run of program on MYLOG with env; the fault counts are read back.
  RunResult run(const std::string& program, const Env& env, FaultReport* report) {
    RunOptions o;
    o.cwd = home_.path();
    o.env = env;
    o.env.push_back({"KVDIR", home_.path()});
    o.env.push_back({"RI2VOD_FAULT_REPORT", reports_.file("report")});
    std::filesystem::remove(reports_.file("report"));
    RunResult r = run_program(bin_path(program), args_, o);
    if (report != nullptr) *report = read_report(reports_.file("report"));
    return r;
  }

  // Runs program with the given faults at k = 1, 2, ... until a run does
  // not reach k. prepare(k) sets up the home before each run; judge names
  // how the run ended (checking it). Prints and returns the points swept.
  long sweep(const std::string& program, const Faults& faults,
             const std::function<void(long)>& prepare,
             const std::function<std::string(long, const RunResult&, const FaultReport&)>& judge) {
    std::map<std::string, int> endings;
    long k = 1;
    for (; k <= kMaxPoints; ++k) {
      fresh_home();
      prepare(k);
      FaultReport report;
      const RunResult r =
          run(program, {{faults.variable, std::to_string(k)}, {mode_variable(faults), faults.mode}},
              &report);
      SCOPED_TRACE(program + " " + faults.variable + "=" + std::to_string(k) + " " + faults.mode);
      if (report.hit < 0) {
        ADD_FAILURE() << "no fault report; status " << r.status << "\n" << r.err;
        break;
      }
      ++endings[judge(k, r, report)];
      if (report.hit == 0) break;
      if (HasFailure()) break;  // one broken point tells enough
    }
    EXPECT_LE(k, kMaxPoints) << "the sweep did not end";
    const long points = k - 1;
    std::cout << "[sweep] " << program << " " << faults.variable << " " << faults.mode << ": "
              << points << " " << faults.what << " failed in turn;";
    for (const auto& [ending, count] : endings) std::cout << " " << ending << " " << count << ";";
    std::cout << std::endl;
    return points;
  }

  Names home_names() const { return names_in(home_.path()); }

  std::vector<std::string> args_{"MYLOG"};  // the command line of every run
  TempDir home_;
  TempDir reports_;
  std::string log_;
  std::string reference_binary_;
  std::string message_300_;
};

// --- The converter.

class ConverterSweep : public Sweep {
 protected:
  void SetUp() override {
    Sweep::SetUp();
    fresh_home();
    clean_ = run("ri2vod_faults", {}, &clean_report_);
    ASSERT_EQ(clean_.status, 0) << clean_.err;
    ASSERT_EQ(read_file(home_.file("MYLOG.zrb")), reference_binary_);
    ASSERT_EQ(clean_report_.hit, 0);
    // Its allocations and the writes, close, sync, exchange or rename and
    // removal of the previous file (all through the replacement module) are
    // counted.
    ASSERT_GT(clean_report_.allocations, 0);
    ASSERT_GE(clean_report_.io, 4);
    banner_ = clean_.err.substr(0, clean_.err.find('\n', clean_.err.find('\n') + 1) + 1);
  }

  // Odd points find a previous binary file, even ones none.
  void prepare(long k) {
    if (k % 2 == 1) write_file(home_.file("MYLOG.zrb"), kPreviousBinary);
  }

  // The binary file after a run that stopped: as before, or still absent,
  // and no temporary file beside it.
  void expect_binary_untouched(long k) {
    if (k % 2 == 1) {
      EXPECT_EQ(read_file(home_.file("MYLOG.zrb")), kPreviousBinary);
      EXPECT_EQ(home_names(), (Names{"kv.err", "MYLOG.zr1", "MYLOG.zrb"}));
    } else {
      EXPECT_EQ(home_names(), (Names{"kv.err", "MYLOG.zr1"}));
    }
  }

  std::string completed(const RunResult& r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, clean_.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(home_.file("MYLOG.zrb")), reference_binary_);
    EXPECT_EQ(home_names(), (Names{"kv.err", "MYLOG.zr1", "MYLOG.zrb"}));
    return "completed";
  }

  std::string judge_allocation(long k, const RunResult& r, const FaultReport& report) {
    if (report.hit == 0) return completed(r);
    expect_binary_untouched(k);
    if (r.status == 1 && is_exit_lines(r.out) && progress_then(r.err, clean_.err, message_300_)) {
      return "message 300";
    }
    // No memory for the setup record, which the root gets right after the banner.
    if (r.status == 1 && r.out.empty() && r.err == banner_) return "silent 1 (setup record)";
    // No memory for the catalogue's index, on the way to message 300.
    if (r.status == 2 && r.out.empty() && starts_with(clean_.err, r.err)) {
      return "silent 2 (catalogue index)";
    }
    ADD_FAILURE() << "status " << r.status << "\nstdout:\n" << r.out << "\nstderr:\n" << r.err;
    return "unexpected";
  }

  std::string judge_io(long k, const RunResult& r, const FaultReport& report) {
    if (report.hit == 0) return completed(r);
    // The removal of the previous file after the exchange: the run stands and
    // names the file left over (checked in full below).
    if (r.status == 0 && r.err.find("could not remove the previous") != std::string::npos) {
      EXPECT_EQ(read_file(home_.file("MYLOG.zrb")), reference_binary_);
      EXPECT_EQ(home_names().size(), 4u);
      return "previous file left over";
    }
    expect_binary_untouched(k);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    const std::string failed = "ri2vod: error writing MYLOG.zrb: ";
    const bool reported = progress_then(r.err, clean_.err, failed + std::strerror(ENOSPC) + "\n") ||
                          progress_then(r.err, clean_.err, failed + std::strerror(EIO) + "\n");
    EXPECT_TRUE(reported) << r.err;
    return "status 255";
  }

  long sweep_converter(const Faults& faults, bool io) {
    return sweep(
        "ri2vod_faults", faults, [this](long k) { prepare(k); },
        [this, io](long k, const RunResult& r, const FaultReport& report) {
          return io ? judge_io(k, r, report) : judge_allocation(k, r, report);
        });
  }

  RunResult clean_;
  FaultReport clean_report_;
  std::string banner_;
};

TEST_F(ConverterSweep, EveryAllocationThatFailsOnceEndsInAKnownWay) {
  EXPECT_EQ(sweep_converter(kAllocOnce, false), clean_report_.allocations);
}

TEST_F(ConverterSweep, AllocationsFailingFromEachPointOnEndInAKnownWay) {
  EXPECT_EQ(sweep_converter(kAllocFrom, false), clean_report_.allocations);
}

TEST_F(ConverterSweep, EveryFileOperationThatFailsIsReportedWithStatus255) {
  EXPECT_EQ(sweep_converter(kIoOnce, true), clean_report_.io);
  EXPECT_EQ(sweep_converter(kIoFrom, true), clean_report_.io);
}

// A previous file is exchanged with the new one and then removed. When only
// the removal fails, the conversion stands and the stray file is named.
TEST_F(ConverterSweep, APreviousFileThatCannotBeRemovedIsNamedAndTheRunSucceeds) {
  fresh_home();
  write_file(home_.file("MYLOG.zrb"), kPreviousBinary);
  FaultReport with_previous;
  ASSERT_EQ(run("ri2vod_faults", {}, &with_previous).status, 0);
  fresh_home();
  write_file(home_.file("MYLOG.zrb"), kPreviousBinary);
  // The removal is the last file operation of the run.
  FaultReport report;
  const RunResult r =
      run("ri2vod_faults", {{"RI2VOD_FAIL_IO", std::to_string(with_previous.io)}}, &report);
  EXPECT_EQ(report.hit, 1);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(home_.file("MYLOG.zrb")), reference_binary_);
  Names names = home_names();
  ASSERT_EQ(names.size(), 4u);
  names.erase("kv.err");
  names.erase("MYLOG.zr1");
  names.erase("MYLOG.zrb");
  const std::string stray = *names.begin();
  EXPECT_EQ(stray, ".MYLOG.zrb.0");
  EXPECT_EQ(read_file(home_.file(stray)), kPreviousBinary);
  EXPECT_TRUE(progress_then(r.err, clean_.err,
                            "ri2vod: could not remove the previous MYLOG.zrb, left as " + stray +
                                ": " + std::strerror(EIO) + "\n"))
      << r.err;
}

// --- The saver: zr1save loads MYLOG.zr1 and saves it back with a backup
// (the sample has option bit 0x04).

class SaverSweep : public Sweep {
 protected:
  void SetUp() override {
    Sweep::SetUp();
    fresh_home();
    prepare(0);
    clean_ = run("zr1save_faults", {}, &clean_report_);
    ASSERT_EQ(clean_.status, 0) << clean_.err;
    ASSERT_EQ(clean_report_.hit, 0);
    // Its allocations and the writes, closes and syncs of the log and of the
    // backup's copy, and the two renames of the save are all counted.
    ASSERT_GT(clean_report_.allocations, 0);
    ASSERT_GE(clean_report_.io, 8);
    // The sample is revision 23.
    ASSERT_EQ(clean_.err, "Saved " + home_.file("MYLOG.zr1") +
                              " (revision 24)\nPrevious version kept as " +
                              home_.file("MYLOG.bak") + "\n");
    ASSERT_EQ(convert_with_built_converter(read_file(home_.file("MYLOG.zr1"))), reference_binary_);
  }

  void prepare(long) { write_file(home_.file("MYLOG.bak"), kOlderBackup); }

  void expect_files_untouched() {
    EXPECT_EQ(read_file(home_.file("MYLOG.zr1")), log_);
    EXPECT_EQ(read_file(home_.file("MYLOG.bak")), kOlderBackup);
    EXPECT_EQ(home_names(), (Names{"kv.err", "MYLOG.zr1", "MYLOG.bak"}));
  }

  // A save that completed: a new log that loads to the same database, and
  // the backup is the previous log, or (when the backup could not be put in
  // place) the older backup untouched.
  std::string completed(const RunResult& r, const FaultReport& report) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string saved = read_file(home_.file("MYLOG.zr1"));
    EXPECT_NE(saved, log_);
    EXPECT_EQ(convert_with_built_converter(saved), reference_binary_);
    const std::string backup = read_file(home_.file("MYLOG.bak"));
    EXPECT_TRUE(backup == log_ || (report.hit == 1 && backup == kOlderBackup));
    EXPECT_EQ(home_names(), (Names{"kv.err", "MYLOG.zr1", "MYLOG.bak"}));
    if (report.hit == 0) return "completed";
    return backup == log_ ? "saved despite the fault" : "saved without its backup";
  }

  std::string judge_allocation(const RunResult& r, const FaultReport& report) {
    if (r.status == 0) return completed(r, report);
    expect_files_untouched();
    if (r.status == 1 && is_exit_lines(r.out) && r.err == message_300_) return "message 300";
    if (r.status == 1 && r.out.empty() && r.err.empty()) return "silent 1 (setup record)";
    if (r.status == 2 && r.out.empty() && r.err.empty()) return "silent 2 (catalogue index)";
    ADD_FAILURE() << "status " << r.status << "\nstdout:\n" << r.out << "\nstderr:\n" << r.err;
    return "unexpected";
  }

  // A save that failed. The new backup goes in place before the log, the
  // older one kept aside; when the log then cannot go in place and every
  // operation from there on fails as well, the older backup cannot be put
  // back, and NAME.bak stays a copy of the log as it was.
  std::string judge_io(const RunResult& r, const FaultReport& report, bool from) {
    if (r.status == 0) return completed(r, report);
    std::string ending = "message 140";
    if (from && read_file(home_.file("MYLOG.bak")) == log_) {
      EXPECT_EQ(read_file(home_.file("MYLOG.zr1")), log_);
      EXPECT_EQ(home_names(), (Names{"kv.err", "MYLOG.zr1", "MYLOG.bak"}));
      ending = "message 140, the previous log also as the backup";
    } else {
      expect_files_untouched();
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string log = home_.file("MYLOG.zr1");
    const std::string message = catalogue_text(140);
    EXPECT_TRUE(r.err == filled(message, {log, std::strerror(ENOSPC)}) ||
                r.err == filled(message, {log, std::strerror(EIO)}))
        << r.err;
    return ending;
  }

  long sweep_saver(const Faults& faults, bool io) {
    return sweep(
        "zr1save_faults", faults, [this](long k) { prepare(k); },
        [this, io, &faults](long, const RunResult& r, const FaultReport& report) {
          return io ? judge_io(r, report, std::string(faults.mode) == "from")
                    : judge_allocation(r, report);
        });
  }

  RunResult clean_;
  FaultReport clean_report_;
};

TEST_F(SaverSweep, EveryAllocationThatFailsOnceEndsInAKnownWay) {
  EXPECT_EQ(sweep_saver(kAllocOnce, false), clean_report_.allocations);
}

TEST_F(SaverSweep, AllocationsFailingFromEachPointOnEndInAKnownWay) {
  EXPECT_EQ(sweep_saver(kAllocFrom, false), clean_report_.allocations);
}

TEST_F(SaverSweep, EveryFileOperationThatFailsLeavesLogAndBackupOrCompletes) {
  EXPECT_EQ(sweep_saver(kIoOnce, true), clean_report_.io);
  EXPECT_EQ(sweep_saver(kIoFrom, true), clean_report_.io);
}

// --- The editor: zr1edit adds one entry to MYLOG.zr1, whose option bit 0x04
// asks for the previous log as MYLOG.bak.

class EditorSweep : public Sweep {
 protected:
  void SetUp() override {
    Sweep::SetUp();
    args_ = {"MYLOG", "add", "entry", "date=1994-05-14", "km=45.5", "note=Tailwind"};
    fresh_home();
    prepare();
    clean_ = run("zr1edit_faults", {}, &clean_report_);
    ASSERT_EQ(clean_.status, 0) << clean_.err;
    ASSERT_EQ(clean_report_.hit, 0);
    // Its allocations and the writes, closes and syncs of the new log and of
    // the backup's copy, and the two renames that put them in place.
    ASSERT_GT(clean_report_.allocations, 0);
    ASSERT_GE(clean_report_.io, 8);
    ASSERT_EQ(clean_.err, "zr1edit: " + home_.file("MYLOG.zr1") + ": training entry 8 added\n");
    edited_ = read_file(home_.file("MYLOG.zr1"));
    ASSERT_NE(edited_, log_);
    ASSERT_EQ(read_file(home_.file("MYLOG.bak")), log_);
    ASSERT_FALSE(convert_with_built_converter(edited_).empty());
  }

  void prepare() { write_file(home_.file("MYLOG.bak"), kOlderBackup); }

  std::string judge(const RunResult& r, const FaultReport& report, bool io, bool from) {
    EXPECT_EQ(home_names(), (Names{"kv.err", "MYLOG.zr1", "MYLOG.bak"})) << "a file left over";
    const std::string log = read_file(home_.file("MYLOG.zr1"));
    const std::string backup = read_file(home_.file("MYLOG.bak"));
    const std::string prefix = "zr1edit: " + home_.file("MYLOG.zr1") + ": ";
    if (r.status == 0) {
      EXPECT_EQ(r.err, clean_.err);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(log, edited_);
      EXPECT_EQ(backup, log_);
      return report.hit == 0 ? "done" : "done despite the fault";
    }
    // The new backup goes in place before the log, the older one kept
    // aside; when the log then cannot go in place and every operation from
    // there on fails as well, the older backup cannot be put back, and
    // NAME.bak stays a copy of the log as it was.
    EXPECT_EQ(log, log_);
    const bool previous_as_backup = io && from && backup == log_;
    if (!previous_as_backup) {
      EXPECT_EQ(backup, kOlderBackup);
    }
    if (r.status == 6 && r.out.empty() && starts_with(r.err, prefix)) {
      const std::string tail = "; the log is as it was\n";
      bool reported = false;
      for (int error : {ENOSPC, EIO, ENOMEM}) {
        const std::string reason = std::string(": ") + std::strerror(error) + tail;
        reported = reported || (r.err.size() > reason.size() &&
                                r.err.compare(r.err.size() - reason.size(), reason.size(), reason) == 0);
      }
      EXPECT_TRUE(reported) << r.err;
      EXPECT_TRUE(io || r.err.find(std::strerror(ENOMEM)) != std::string::npos) << r.err;
      return previous_as_backup ? "status 6, the previous log also as the backup" : "status 6";
    }
    if (!io && r.status == 1 && is_exit_lines(r.out) && r.err == message_300_) return "message 300";
    // The library's stops before anything is said: no memory for a setup
    // record (of the log's database or of a proof's), or for the catalogue's
    // index on the way to message 300.
    if (!io && r.status == 1 && r.out.empty() && r.err.empty()) return "silent 1 (setup record)";
    if (!io && r.status == 2 && r.out.empty() && r.err.empty()) return "silent 2 (catalogue index)";
    ADD_FAILURE() << "status " << r.status << "\nstdout:\n" << r.out << "\nstderr:\n" << r.err;
    return "unexpected";
  }

  long sweep_editor(const Faults& faults, bool io) {
    const bool from = std::string(faults.mode) == "from";
    return sweep(
        "zr1edit_faults", faults, [this](long) { prepare(); },
        [this, io, from](long, const RunResult& r, const FaultReport& report) {
          return judge(r, report, io, from);
        });
  }

  RunResult clean_;
  FaultReport clean_report_;
  std::string edited_;
};

TEST_F(EditorSweep, EveryAllocationThatFailsOnceEndsInAKnownWay) {
  EXPECT_EQ(sweep_editor(kAllocOnce, false), clean_report_.allocations);
}

TEST_F(EditorSweep, AllocationsFailingFromEachPointOnEndInAKnownWay) {
  EXPECT_EQ(sweep_editor(kAllocFrom, false), clean_report_.allocations);
}

TEST_F(EditorSweep, EveryFileOperationThatFailsLeavesLogAndBackupOrCompletes) {
  EXPECT_EQ(sweep_editor(kIoOnce, true), clean_report_.io);
  EXPECT_EQ(sweep_editor(kIoFrom, true), clean_report_.io);
}

// --- Real faults, without the fault layer.

class RealFault : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = read_file(src_path("sample/MYLOG.zr1"));
    write_file(dir_.file("kv.err"), read_file(catalogue_path()));
  }
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::string& home) {
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", home});
    return run_program(bin_path(program), args, o);
  }
  Names names() const { return names_in(dir_.path()); }
  TempDir dir_;
  std::string log_;
};

// A text file that cannot be read: a directory in its place (which refuses
// even root), or a file without read permission (which binds only others).
TEST_F(RealFault, UnreadableTextFileIsAReadError) {
  struct Case {
    const char* program;
    int status;
    std::string err_tail;
  };
  const std::string header = filled(catalogue_text(103), {"1", "0"});
  const std::string cannot_open = filled(catalogue_text(303), {dir_.file("MYLOG.zr1")});
  std::vector<std::pair<std::string, Case>> cases = {
      {"directory", {"ri2vod", 3, header + " Error during read.\n"}},
      {"directory", {"zr1save", 1, header}},
  };
  if (geteuid() != 0) {
    cases.push_back({"mode 000", {"ri2vod", 3, cannot_open + " Error during read.\n"}});
    cases.push_back({"mode 000", {"zr1save", 1, cannot_open}});
  }
  for (const auto& [kind, c] : cases) {
    SCOPED_TRACE(std::string(c.program) + ", text file is a " + kind);
    std::filesystem::remove_all(dir_.file("MYLOG.zr1"));
    if (kind == "directory") {
      mkdir(dir_.file("MYLOG.zr1").c_str(), 0755);
    } else {
      write_file(dir_.file("MYLOG.zr1"), log_);
      chmod(dir_.file("MYLOG.zr1").c_str(), 0);
    }
    RunResult r = run(c.program, {"MYLOG"}, dir_.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.size() >= c.err_tail.size() &&
                r.err.compare(r.err.size() - c.err_tail.size(), c.err_tail.size(), c.err_tail) == 0)
        << r.err;
    EXPECT_EQ(names(), (Names{"kv.err", "MYLOG.zr1"}));
  }
}

// The binary file's directory takes no new file: the current directory was
// removed (which stops root too), or has no write permission (others only).
TEST_F(RealFault, BinaryFileThatCannotBeCreatedStopsWithStatus1) {
  write_file(dir_.file("MYLOG.zr1"), log_);
  std::vector<std::pair<std::string, std::string>> cases = {
      {"removed", "mkdir out && cd out && rmdir \"$PWD\" && exec \"$0\" MYLOG"}};
  if (geteuid() != 0) {
    cases.push_back({"read-only", "mkdir out && chmod 555 out && cd out && exec \"$0\" MYLOG"});
  }
  for (const auto& [kind, script] : cases) {
    SCOPED_TRACE("current directory " + kind);
    std::filesystem::remove_all(dir_.file("out"));
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    RunResult r = run_program("/bin/sh", {"-c", script, bin_path("ri2vod")}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string reason = kind == "removed" ? std::strerror(ENOENT) : std::strerror(EACCES);
    const std::string tail =
        " Done.\nri2vod: error opening MYLOG.zrb for writing\nri2vod: .: " + reason + "\n";
    EXPECT_TRUE(r.err.size() > tail.size() &&
                r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0)
        << r.err;
    if (file_exists(dir_.file("out"))) {
      EXPECT_TRUE(names_in(dir_.file("out")).empty());
    }
  }
  // A name under a regular file: the text file cannot be there either.
  write_file(dir_.file("file.txt"), "text");
  RunResult r = run("ri2vod", {"file.txt/MYLOG"}, dir_.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find(" Error during read.\n"), std::string::npos) << r.err;
}

// Saves that cannot replace the log change nothing: the backup's place is
// taken by a directory (which refuses even root), or the log's directory
// takes no new file (others than root only). The message names what refused.
TEST_F(RealFault, SaveThatCannotReplaceTheLogChangesNothing) {
  mkdir(dir_.file("bakdir").c_str(), 0755);
  write_file(dir_.file("bakdir/MYLOG.zr1"), log_);
  mkdir(dir_.file("bakdir/MYLOG.bak").c_str(), 0755);
  mkdir(dir_.file("locked").c_str(), 0755);
  write_file(dir_.file("locked/MYLOG.zr1"), log_);
  chmod(dir_.file("locked").c_str(), 0555);
  struct Case {
    const char* what;
    std::string dir;
    std::string err;
  };
  const std::string message = catalogue_text(140);
  std::vector<Case> cases = {
      {"backup is a directory", "bakdir",
       filled(message, {dir_.file("bakdir/MYLOG.zr1"),
                        dir_.file("bakdir/MYLOG.bak") + ": " + std::strerror(EISDIR)})},
  };
  if (geteuid() != 0) {
    cases.push_back({"directory is read-only", "locked",
                     filled(message, {dir_.file("locked/MYLOG.zr1"),
                                      "no new file can be made in " + dir_.file("locked") + " (" +
                                          std::strerror(EACCES) + ")"})});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Names before = names_in(dir_.file(c.dir));
    RunResult r = run("zr1save", {"MYLOG"}, dir_.file(c.dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir_.file(c.dir + "/MYLOG.zr1")), log_);
    EXPECT_EQ(names_in(dir_.file(c.dir)), before);
  }
  chmod(dir_.file("locked").c_str(), 0755);
}

// A log large enough that its save takes a while: entries with rising dates.
std::string large_log(int entries) {
  std::string text = "rev=1\r\n0 - 0 : 0 0 0 0 0 a1f\r\n0 0 0 " + std::to_string(entries) +
                     " 0\r\n0 0 0 0 0 0 0\r\n0 0 0 0 0 0\r\n";
  char record[160];
  for (int i = 1; i <= entries; ++i) {
    const int k = i - 1;
    std::snprintf(record, sizeof record,
                  "{I=%d, D=(%d,%d,%d), R=(0,0,0,0), t=60, o=(0,0), l=1, T=(0,0), A=0}\r\n", i,
                  1990 + k / 372, k / 31 % 12 + 1, k % 31 + 1);
    text += record;
  }
  return text;
}

// SIGTERM while a temporary file of the run exists: the run dies of the
// signal and takes its temporary files with it; log, backup and binary file
// are as they were. A run that the signal meets done is run again.
TEST_F(RealFault, SignalMidWriteLeavesNoTemporaryFile) {
  const std::string big = large_log(65535);
  const std::string script =
      "\"$0\" BIG & pid=$!\n"
      "shopt -s nullglob\n"
      "while kill -0 $pid 2>/dev/null; do\n"
      "  t=(.BIG.*.*)\n"
      "  if [ ${#t[@]} -gt 0 ]; then kill -TERM $pid; break; fi\n"
      "done\n"
      "wait $pid\n"
      "echo $?\n";
  for (const char* program : {"zr1save", "ri2vod"}) {
    SCOPED_TRACE(program);
    int killed = 0;
    for (int attempt = 0; attempt < 10 && killed == 0; ++attempt) {
      TempDir dir;
      write_file(dir.file("kv.err"), read_file(catalogue_path()));
      write_file(dir.file("BIG.zr1"), big);
      write_file(dir.file("BIG.bak"), kOlderBackup);
      RunOptions o;
      o.cwd = dir.path();
      o.env.push_back({"KVDIR", dir.path()});
      RunResult r = run_program("/bin/bash", {"-c", script, bin_path(program)}, o);
      ASSERT_EQ(r.status, 0) << r.err;
      if (r.out != "143\n") continue;  // done before the signal came
      Names names = names_in(dir.path());
      // The signal may also land after the last rename: the run is then
      // complete, with nothing left over either.
      const bool completed = names.erase("BIG.zrb") == 1 || read_file(dir.file("BIG.zr1")) != big;
      EXPECT_EQ(names, (Names{"kv.err", "BIG.zr1", "BIG.bak"}));
      if (completed) continue;
      ++killed;
      EXPECT_EQ(read_file(dir.file("BIG.zr1")), big);
      EXPECT_EQ(read_file(dir.file("BIG.bak")), kOlderBackup);
    }
    EXPECT_EQ(killed, 1) << "the signal never came while the file was written";
  }
}

}  // namespace
