// Where a save and a conversion write, as a user meets it: back to the file
// that was loaded (any name, any directory), through symbolic links, with
// any name the file system takes, never into something that is not a
// regular file; and what a signal or a kill does to a run midway.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

using Names = std::set<std::string>;

Names names_in(const std::string& dir) {
  Names names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// The temporary files of a run on name: ".NAME.0" to ".NAME.7" (cut names
// included).
Names temp_files(const std::string& dir) {
  Names temps;
  for (const std::string& n : names_in(dir)) {
    if (n.size() > 3 && n[0] == '.' && n[n.size() - 2] == '.' && n.back() >= '0' &&
        n.back() <= '7') {
      temps.insert(n);
    }
  }
  return temps;
}

bool is_symlink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = read_file(src_path("sample/MYLOG.zr1"));
    binary_ = convert(log_);
    write_file(dir_.file("kv.err"), read_file(catalogue_path()));
  }

  RunResult run(const std::string& program, const std::string& name, const std::string& cwd = "") {
    RunOptions o;
    o.cwd = cwd.empty() ? dir_.path() : cwd;
    o.env.push_back({"KVDIR", dir_.path()});
    return run_program(bin_path(program), {name}, o);
  }

  std::string convert(const std::string& text) { return convert_with_built_converter(text); }

  // A saved log: the sample one revision on (the sample is revision 23).
  void expect_saved(const std::string& path) {
    const std::string saved = read_file(path);
    EXPECT_NE(saved.find(" rev=24\r\n"), std::string::npos) << path;
    EXPECT_EQ(convert(saved), binary_);
  }

  TempDir dir_;
  std::string log_;
  std::string binary_;
};

// The save goes to the file that was loaded, under the full name given, with
// its backup beside it, and the messages name that path. Other logs whose
// names share the first eight letters are not touched.
TEST_F(Placement, SaveGoesBackToTheFileItWasLoadedFrom) {
  std::filesystem::create_directories(dir_.file("logs"));
  std::filesystem::create_directories(dir_.file("elsewhere"));
  const std::string other = "a log that shares the first eight letters\r\n";
  struct Case {
    std::string name, cwd, log, backup, shown;
  };
  const Case cases[] = {
      {"training2024", "", "training2024.zr1", "training2024.bak", dir_.file("training2024")},
      {"my.log", "", "my.log.zr1", "my.log.bak", dir_.file("my.log")},
      {dir_.file("logs/trip"), dir_.file("elsewhere"), "logs/trip.zr1", "logs/trip.bak",
       dir_.file("logs/trip")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir_.file("training.zr1"), other);
    write_file(dir_.file(c.log), log_);
    const RunResult r = run("zr1save", c.name, c.cwd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Saved " + c.shown + ".zr1 (revision 24)\nPrevious version kept as " +
                         c.shown + ".bak\n");
    expect_saved(dir_.file(c.log));
    EXPECT_EQ(read_file(dir_.file(c.backup)), log_);
    EXPECT_EQ(read_file(dir_.file("training.zr1")), other);
    EXPECT_EQ(names_in(dir_.file("elsewhere")), Names{});
  }
}

// A linked NAME.zr1 or NAME.zrb: the file it names is replaced and the link
// stays; NAME.bak is a regular file with the previous log, beside the link.
TEST_F(Placement, SymbolicLinksAreWrittenThrough) {
  std::filesystem::create_directories(dir_.file("real"));
  write_file(dir_.file("real/log.zr1"), log_);
  write_file(dir_.file("real/log.zrb"), "old binary");
  symlink("real/log.zr1", dir_.file("LINK.zr1").c_str());
  symlink("real/log.zrb", dir_.file("LINK.zrb").c_str());
  // A linked backup is replaced by a regular file; what it pointed to stays.
  write_file(dir_.file("real/other"), "not a backup");
  symlink("real/other", dir_.file("LINK.bak").c_str());

  const RunResult saved = run("zr1save", "LINK");
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_TRUE(is_symlink(dir_.file("LINK.zr1")));
  expect_saved(dir_.file("real/log.zr1"));
  EXPECT_FALSE(is_symlink(dir_.file("LINK.bak")));
  EXPECT_EQ(read_file(dir_.file("LINK.bak")), log_);
  EXPECT_EQ(read_file(dir_.file("real/other")), "not a backup");
  EXPECT_EQ(names_in(dir_.file("real")), (Names{"log.zr1", "log.zrb", "other"}));

  const RunResult converted = run("ri2vod", "LINK");
  EXPECT_EQ(converted.status, 0) << converted.err;
  EXPECT_TRUE(is_symlink(dir_.file("LINK.zrb")));
  EXPECT_EQ(read_file(dir_.file("real/log.zrb")), binary_);
  EXPECT_EQ(names_in(dir_.file("real")), (Names{"log.zr1", "log.zrb", "other"}));
  EXPECT_EQ(temp_files(dir_.path()), Names{});
}

// A name that fits the file system works, also where ".NAME.zrb.0" would
// not: the temporary name is then cut short.
TEST_F(Placement, NamesUpToTheFileSystemLimitWork) {
  for (size_t length : {244u, 248u, 249u, 251u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    write_file(dir_.file(name + ".zr1"), log_);
    const RunResult converted = run("ri2vod", name);
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(read_file(dir_.file(name + ".zrb")), binary_);
    const RunResult saved = run("zr1save", name);
    EXPECT_EQ(saved.status, 0) << saved.err;
    expect_saved(dir_.file(name + ".zr1"));
    EXPECT_EQ(temp_files(dir_.path()), Names{});
    std::filesystem::remove(dir_.file(name + ".zr1"));
    std::filesystem::remove(dir_.file(name + ".zrb"));
    std::filesystem::remove(dir_.file(name + ".bak"));
  }
}

// NAME.zrb that is not a regular file is refused at once, with the
// usual line and then the reason; a FIFO never blocks the run.
TEST_F(Placement, TargetThatIsNotARegularFileIsRefusedAtOnce) {
  write_file(dir_.file("MYLOG.zr1"), log_);
  ASSERT_EQ(mkfifo(dir_.file("MYLOG.zrb").c_str(), 0644), 0);
  RunOptions o;
  o.cwd = dir_.path();
  o.env.push_back({"KVDIR", dir_.path()});
  o.timeout_seconds = 20;
  RunResult r = run_program(bin_path("ri2vod"), {"MYLOG"}, o);
  EXPECT_EQ(r.status, 1);
  const std::string fifo =
      " Done.\nri2vod: error opening MYLOG.zrb for writing\nri2vod: MYLOG.zrb: not a regular "
      "file\n";
  EXPECT_TRUE(r.err.size() > fifo.size() && r.err.substr(r.err.size() - fifo.size()) == fifo)
      << r.err;
  std::filesystem::remove(dir_.file("MYLOG.zrb"));
  std::filesystem::create_directory(dir_.file("MYLOG.zrb"));
  r = run_program(bin_path("ri2vod"), {"MYLOG"}, o);
  EXPECT_EQ(r.status, 1);
  const std::string directory = "ri2vod: MYLOG.zrb: " + std::string(std::strerror(EISDIR)) + "\n";
  EXPECT_TRUE(r.err.size() > directory.size() &&
              r.err.substr(r.err.size() - directory.size()) == directory)
      << r.err;
  EXPECT_EQ(names_in(dir_.path()), (Names{"kv.err", "MYLOG.zr1", "MYLOG.zrb"}));
}

// A separator that is a printf character ('%') in header line 2, with every
// time format: the save writes line 1 in the log's own shape.
TEST_F(Placement, PercentSeparatorsGiveTheirLineOne) {
  const std::string line2 = "0 - 0 : 0 0 0 0 0 a1f\r\n";
  ASSERT_NE(log_.find(line2), std::string::npos);
  const std::pair<int, const char*> shapes[] = {{0, R"(\d\d%[a-z]{3}%\d{4} \d\d%\d\d%\d\d [ap]m)"},
                                                {1, R"(\d\d%[a-z]{3}%\d{4} \d\d%\d\d%\d\d)"},
                                                {2, R"(\d\d%[a-z]{3}%\d{4} \d\d%\d\d [ap]m)"},
                                                {3, R"(\d\d%[a-z]{3}%\d{4} \d\d%\d\d)"}};
  for (const auto& [format, shape] : shapes) {
    SCOPED_TRACE(format);
    std::string log = log_;
    log.replace(log.find(line2), line2.size(),
                "0 % " + std::to_string(format) + " % 0 0 0 0 0 a1b\r\n");
    write_file(dir_.file("PCT.zr1"), log);
    const RunResult r = run("zr1save", "PCT");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string saved = read_file(dir_.file("PCT.zr1"));
    const std::string line1 = saved.substr(0, saved.find("\r\n"));
    EXPECT_TRUE(std::regex_match(line1, std::regex(std::string(shape) + " rev=24"))) << line1;
    EXPECT_EQ(temp_files(dir_.path()), Names{});
  }
}

// --- Links in shared folders. A link is followed as the kernel's
// protected-symlinks rule allows: in a sticky, world-writable folder only one
// of the user's own or of the folder's owner. The runs are made as an
// ordinary user; the folders and the other users' links are made by root.

constexpr uid_t kUser = 65534;   // the user who runs the programs
constexpr uid_t kOther = 65533;  // another user, who plants links
constexpr uid_t kRoot = 0;       // owner of the shared folders

class SharedFolder : public Placement {
 protected:
  void SetUp() override {
    Placement::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make the links of another user";
    chmod(dir_.path().c_str(), 0755);
    chmod(dir_.file("kv.err").c_str(), 0644);
    // The victim's folder and file may be written by the user: only the rule
    // keeps a run from them.
    std::filesystem::create_directory(dir_.file("victim"));
    chmod(dir_.file("victim").c_str(), 0777);
  }

  // A folder with mode, owned by root; a link in it, named name, pointing to
  // to and owned by owner.
  void make_folder(const std::string& folder, mode_t mode) {
    std::filesystem::create_directory(dir_.file(folder));
    ASSERT_EQ(chmod(dir_.file(folder).c_str(), mode), 0);
  }
  void plant(const std::string& name, const std::string& to, uid_t owner) {
    ASSERT_EQ(symlink(to.c_str(), dir_.file(name).c_str()), 0) << name;
    ASSERT_EQ(lchown(dir_.file(name).c_str(), owner, owner), 0) << name;
  }
  void put_file(const std::string& name, const std::string& bytes) {
    write_file(dir_.file(name), bytes);
    ASSERT_EQ(chown(dir_.file(name).c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod(dir_.file(name).c_str(), 0666), 0);
  }

  // Runs program with args in the test folder as the user; the exit status
  // and the standard error.
  RunResult run_as_user(const std::string& program, const std::vector<std::string>& args) {
    RunResult result;
    // Made here: the run as the user could not copy the program.
    const std::string path = bin_path_for_any_user(program);
    int err[2];
    if (pipe(err) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
      close(err[0]);
      if (setgid(kUser) != 0 || setuid(kUser) != 0) _exit(126);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      setenv("KVDIR", dir_.path().c_str(), 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err[1], 2);
      std::vector<char*> argv{const_cast<char*>(path.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(err[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
      result.err.append(buffer, static_cast<size_t>(n));
    }
    close(err[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }
};

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const std::string kSharedLink = "a link in a shared folder that belongs to another user";

// The converter on shared/trip, whose trip.zrb is a link to the victim's
// file (or, dangling, to a name there): followed or refused by the folder's
// mode and the link's owner, at every link on the way.
TEST_F(SharedFolder, LinksAreFollowedAsTheProtectedSymlinksRuleAllows) {
  struct Case {
    const char* what;
    mode_t mode;      // of the folder holding the link
    uid_t owner;      // of the link
    bool dangling;    // the link names a file that does not exist
    bool via_hop;     // reached through a link of the user's own in another shared folder
    bool followed;
  };
  const Case cases[] = {
      {"another user's link in a sticky, world-writable folder", 01777, kOther, false, false,
       false},
      {"another user's dangling link there", 01777, kOther, true, false, false},
      {"another user's link there, second on the way", 01777, kOther, false, true, false},
      {"the user's own link there", 01777, kUser, false, false, true},
      {"the user's own dangling link there", 01777, kUser, true, false, true},
      {"the folder owner's link there", 01777, kRoot, false, false, true},
      {"another user's link in an ordinary shared folder", 00777, kOther, false, false, true},
      {"another user's link in a sticky folder only root writes", 01755, kOther, false, false,
       true},
  };
  const std::string previous = "the victim's own file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"shared", "hop"}) std::filesystem::remove_all(dir_.file(folder));
    std::filesystem::remove(dir_.file("victim/precious.zrb"));
    make_folder("shared", 01777);
    put_file("shared/trip.zr1", log_);
    if (!c.dangling) put_file("victim/precious.zrb", previous);
    if (c.via_hop) {
      make_folder("hop", c.mode);
      plant("shared/trip.zrb", "../hop/next", kUser);
      plant("hop/next", "../victim/precious.zrb", c.owner);
    } else {
      ASSERT_EQ(chmod(dir_.file("shared").c_str(), c.mode), 0);
      plant("shared/trip.zrb", "../victim/precious.zrb", c.owner);
    }

    const RunResult r = run_as_user("ri2vod", {"shared/trip"});
    EXPECT_TRUE(is_symlink(dir_.file("shared/trip.zrb")));
    EXPECT_EQ(temp_files(dir_.file("victim")), Names{});
    if (c.followed) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(dir_.file("victim/precious.zrb")), binary_);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(ends_with(r.err, "ri2vod: error opening shared/trip.zrb for writing\nri2vod: "
                                   "shared/trip.zrb: " + kSharedLink + "\n"))
          << r.err;
      if (c.dangling) {
        EXPECT_FALSE(file_exists(dir_.file("victim/precious.zrb")));
      } else {
        EXPECT_EQ(read_file(dir_.file("victim/precious.zrb")), previous);
      }
    }
  }
}

// Each program that replaces a file refuses such a link with its own
// message, and leaves the victim's file as it was.
TEST_F(SharedFolder, EveryProgramRefusesAnotherUsersLinkWithItsMessage) {
  make_folder("shared", 01777);
  write_file(dir_.file("MYLOG.zr1"), log_);
  chmod(dir_.file("MYLOG.zr1").c_str(), 0644);
  put_file("shared/trip.zr1", log_);
  put_file("victim/precious.zr1", log_);
  put_file("victim/precious.zrb", "the victim's binary");
  put_file("victim/precious.svg", "the victim's chart");
  plant("shared/log.zr1", "../victim/precious.zr1", kOther);
  plant("shared/trip.zrb", "../victim/precious.zrb", kOther);
  plant("shared/chart.svg", "../victim/precious.svg", kOther);
  // With the kernel's own rule on, the log behind the link does not even load.
  const bool kernel_rule = read_file("/proc/sys/fs/protected_symlinks").rfind("1", 0) == 0;
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string message;  // how the standard error ends
  };
  const Case cases[] = {
      {"ri2vod", {"shared/trip"},
       "ri2vod: error opening shared/trip.zrb for writing\nri2vod: shared/trip.zrb: " +
           kSharedLink + "\n"},
      {"zr1save", {"shared/log"},
       kernel_rule ? ""
                   : "Could not save shared/log.zr1: " + kSharedLink +
                         ". The previous file is unchanged.\n"},
      {"zrbdump", {"--summary", "week", "--svg", "shared/chart.svg", "MYLOG.zr1"},
       "zrbdump: cannot write shared/chart.svg: shared/chart.svg: " + kSharedLink + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const RunResult r = run_as_user(c.program, c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(ends_with(r.err, c.message)) << r.err;
  }
  EXPECT_EQ(read_file(dir_.file("victim/precious.zr1")), log_);
  EXPECT_EQ(read_file(dir_.file("victim/precious.zrb")), "the victim's binary");
  EXPECT_EQ(read_file(dir_.file("victim/precious.svg")), "the victim's chart");
  EXPECT_EQ(names_in(dir_.file("victim")),
            (Names{"precious.zr1", "precious.zrb", "precious.svg"}));
  EXPECT_EQ(temp_files(dir_.file("shared")), Names{});
}

// A link to a folder on the way is followed by the same rule: the chart
// goes through it only where the rule allows.
TEST_F(SharedFolder, LinkedFoldersOnTheWayFollowTheSameRule) {
  write_file(dir_.file("MYLOG.zr1"), log_);
  chmod(dir_.file("MYLOG.zr1").c_str(), 0644);
  const std::pair<uid_t, bool> owners[] = {{kOther, false}, {kUser, true}, {kRoot, true}};
  for (const auto& [owner, followed] : owners) {
    SCOPED_TRACE(owner);
    std::filesystem::remove_all(dir_.file("shared"));
    std::filesystem::remove(dir_.file("victim/chart.svg"));
    make_folder("shared", 01777);
    plant("shared/folder", "../victim", owner);
    const RunResult r = run_as_user(
        "zrbdump", {"--summary", "week", "--svg", "shared/folder/chart.svg", "MYLOG.zr1"});
    if (followed) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(read_file(dir_.file("victim/chart.svg")).find("<svg "), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "zrbdump: cannot write shared/folder/chart.svg: shared/folder/chart.svg: " +
                           kSharedLink + "\n");
      EXPECT_FALSE(file_exists(dir_.file("victim/chart.svg")));
    }
    EXPECT_EQ(temp_files(dir_.file("victim")), Names{});
  }
}

// --- Signals and kills midway. The fault-injection builds stop themselves
// before a chosen file operation (RI2VOD_STOP_IO=k), so a signal meets the
// run at a known point: the temporary file exists, nothing is in place yet.

class Midway : public Placement {
 protected:
  // Starts program on MYLOG in the directory; it stops before its k-th file
  // operation. The pid, once it has stopped there.
  pid_t start_stopped(const std::string& program, long k, bool ignore_hup = false,
                      const std::string& name = "MYLOG") {
    int status = 0;
    const pid_t pid = launch(program, k, ignore_hup, status, name);
    EXPECT_TRUE(WIFSTOPPED(status)) << status;
    return pid;
  }

  // Starts program as start_stopped does; status is its wait status once it
  // stopped before its k-th file operation, or ended without reaching it.
  pid_t launch(const std::string& program, long k, bool ignore_hup, int& status,
               const std::string& name = "MYLOG") {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      setenv("KVDIR", dir_.path().c_str(), 1);
      setenv("RI2VOD_STOP_IO", std::to_string(k).c_str(), 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      setsid();
      const struct rlimit no_core { 0, 0 };
      setrlimit(RLIMIT_CORE, &no_core);  // the crash signals leave no core file here
      const std::string path = bin_path(program);
      if (ignore_hup) {
        // As nohup starts a program: SIGHUP ignored from the start.
        execl("/usr/bin/nohup", "nohup", path.c_str(), name.c_str(), static_cast<char*>(nullptr));
      }
      execl(path.c_str(), path.c_str(), name.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    status = 0;
    EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    return pid;
  }

  // Sends sig to the stopped run, lets it go on, and gives its wait status.
  int signal_and_wait(pid_t pid, int sig) {
    kill(pid, sig);
    kill(pid, SIGCONT);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
  }

  void fresh(const std::string& program) {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    write_file(dir_.file("kv.err"), read_file(catalogue_path()));
    write_file(dir_.file("MYLOG.zr1"), log_);
    previous_ = program == "ri2vod_faults" ? "MYLOG.zrb" : "MYLOG.bak";
    write_file(dir_.file(previous_), "previous");
  }

  // Puts count other files into the folder (and a temporary name of the
  // random form of older versions, which is no longer looked for); their names.
  Names add_crowd(int count) {
    Names crowd{".MYLOG.zrb.a1B2c3", ".MYLOG.zr1.a1B2c3"};
    char name[32];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof name, "other%05d.zr1", i);
      crowd.insert(name);
    }
    for (const std::string& n : crowd) {
      const int fd = open(dir_.file(n).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      EXPECT_GE(fd, 0) << n;
      if (fd >= 0) close(fd);
    }
    return crowd;
  }

  // Runs program on MYLOG in the folder while the folder is writable and
  // searchable but cannot be listed (mode 0300). Root lists any folder, so
  // the run is then made as an ordinary user that owns the folder. The wait
  // status; 125 when the run could still list the folder.
  int run_in_unlistable_folder(const std::string& program) {
    const bool root = geteuid() == 0;
    const uid_t user = 65534;
    if (root) {
      (void)!chown(dir_.path().c_str(), user, user);
      for (const char* n : {"kv.err", "MYLOG.zr1", "MYLOG.zrb", "MYLOG.bak"}) {
        (void)!chown(dir_.file(n).c_str(), user, user);
      }
    }
    chmod(dir_.path().c_str(), 0300);
    const std::string path = root ? bin_path_for_any_user(program) : bin_path(program);
    const pid_t pid = fork();
    if (pid == 0) {
      if (root && (setgid(user) != 0 || setuid(user) != 0)) _exit(126);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      if (opendir(".") != nullptr) _exit(125);
      setenv("KVDIR", dir_.path().c_str(), 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execl(path.c_str(), path.c_str(), "MYLOG", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    chmod(dir_.path().c_str(), 0700);
    if (root) (void)!chown(dir_.path().c_str(), 0, 0);
    return status;
  }

  // The file operations of a whole run of program on name in the folder as
  // it is (which the run then changes), from the fault build's report.
  long operations_of(const std::string& program, const std::string& name) {
    TempDir reports;
    RunOptions o;
    o.cwd = dir_.path();
    o.env.push_back({"KVDIR", dir_.path()});
    o.env.push_back({"RI2VOD_FAULT_REPORT", reports.file("report")});
    const RunResult r = run_program(bin_path(program), {name}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string report = read_file(reports.file("report"));
    const size_t io = report.find("io ");
    return io == std::string::npos ? 0 : std::atol(report.c_str() + io + 3);
  }

  std::string previous_;
};

const char* const kPrograms[] = {"ri2vod_faults", "zr1save_faults"};

// Every signal that ends the process takes the temporary file with it, and
// the run still ends by that signal; the files are as they were.
TEST_F(Midway, EveryEndingSignalRemovesTheTemporaryFile) {
  const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE, SIGQUIT, SIGALRM,
                         SIGXCPU, SIGUSR1, SIGABRT, SIGSEGV, SIGBUS};
  for (const char* program : kPrograms) {
    for (int sig : signals) {
      SCOPED_TRACE(std::string(program) + " " + strsignal(sig));
      fresh(program);
      const pid_t pid = start_stopped(program, 1);
      ASSERT_EQ(temp_files(dir_.path()).size(), 1u);
      const int status = signal_and_wait(pid, sig);
#if defined(__SANITIZE_ADDRESS__)
      // The sanitizer's own handler reports a crash signal and exits.
      if (sig == SIGSEGV || sig == SIGBUS) {
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) != 0);
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      }
#else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
#endif
      EXPECT_EQ(names_in(dir_.path()), (Names{"kv.err", "MYLOG.zr1", previous_}));
      EXPECT_EQ(read_file(dir_.file("MYLOG.zr1")), log_);
      EXPECT_EQ(read_file(dir_.file(previous_)), "previous");
    }
  }
}

// A save with its backup stopped before each of its file operations in turn,
// and ended there by TERM, HUP or KILL: whenever it ends, the log as it was
// before the save is NAME.zr1 or NAME.bak, or the save completed. Ending
// signals leave no temporary file; what a kill leaves the next save removes.
TEST_F(Midway, PreviousLogSurvivesASignalAtEveryStepOfASave) {
  long steps = 0;
  for (long k = 1; k < 100; ++k) {
    for (int sig : {SIGTERM, SIGHUP, SIGKILL}) {
      SCOPED_TRACE("stopped before file operation " + std::to_string(k) + ", " + strsignal(sig));
      fresh("zr1save_faults");
      int status = 0;
      const pid_t pid = launch("zr1save_faults", k, false, status);
      if (!WIFSTOPPED(status)) {
        // Past its last file operation: a complete save.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        expect_saved(dir_.file("MYLOG.zr1"));
        EXPECT_EQ(read_file(dir_.file("MYLOG.bak")), log_);
        steps = k - 1;
        break;
      }
      const int ended = signal_and_wait(pid, sig);
      EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == sig) << ended;
      const std::string log = read_file(dir_.file("MYLOG.zr1"));
      const std::string backup = read_file(dir_.file("MYLOG.bak"));
      EXPECT_TRUE(log == log_ || backup == log_) << "neither file holds the previous log";
      if (log != log_) expect_saved(dir_.file("MYLOG.zr1"));
      if (sig != SIGKILL) {
        EXPECT_EQ(temp_files(dir_.path()), Names{});
      }
      // The next save goes through from there and clears what a kill left.
      const RunResult next = run("zr1save", "MYLOG");
      EXPECT_EQ(next.status, 0) << next.err;
      EXPECT_EQ(temp_files(dir_.path()), Names{});
      EXPECT_EQ(convert(read_file(dir_.file("MYLOG.zr1"))), binary_);
    }
    if (steps > 0 || HasFailure()) break;
  }
  // The writes, closes and syncs of the log and the backup's copy, the two
  // placements and the removal of the older backup.
  EXPECT_GE(steps, 9);
}

// Started under nohup, a run keeps SIGHUP ignored: it survives one midway
// and completes.
TEST_F(Midway, IgnoredSignalStaysIgnored) {
  if (access("/usr/bin/nohup", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/nohup";
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    fresh(program);
    const pid_t pid = start_stopped(program, 1, true);
    const int status = signal_and_wait(pid, SIGHUP);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(temp_files(dir_.path()), Names{});
    if (std::string(program) == "ri2vod_faults") {
      EXPECT_EQ(read_file(dir_.file("MYLOG.zrb")), binary_);
    } else {
      expect_saved(dir_.file("MYLOG.zr1"));
    }
  }
}

// A killed run leaves its temporary file; the next run on the same name
// removes it, but never the file of a run that is still alive. It finds the
// file without listing the folder, among ten thousand other files, which it
// leaves alone. A save waits for a live save of the same log to end, so
// there the live one is this process, holding a temporary name as a run does.
TEST_F(Midway, NextRunRemovesAKilledRunsFileButNotALiveOnes) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    fresh(program);
    const bool save = std::string(program) == "zr1save_faults";
    const pid_t alive = save ? -1 : start_stopped(program, 1);
    int held = -1;
    if (save) {
      held = open(dir_.file(".MYLOG.zr1.0").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ASSERT_GE(held, 0);
      ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    }
    const Names live = temp_files(dir_.path());
    ASSERT_EQ(live.size(), 1u);
    const pid_t killed = start_stopped(program, 1);
    const int status = signal_and_wait(killed, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(temp_files(dir_.path()).size(), 2u);
    const Names crowd = add_crowd(10000);

    const std::string plain = std::string(program).substr(0, std::string(program).find('_'));
    const int next = run_in_unlistable_folder(plain);
    EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
    Names left = names_in(dir_.path());
    EXPECT_EQ(temp_files(dir_.path()), live);
    for (const std::string& n : crowd) EXPECT_EQ(left.erase(n), 1u) << n;
    for (const std::string& n : live) left.erase(n);
    EXPECT_EQ(left, (Names{"kv.err", "MYLOG.zr1", previous_}));

    if (save) {
      unlink(dir_.file(".MYLOG.zr1.0").c_str());
      close(held);
    } else {
      signal_and_wait(alive, SIGTERM);
    }
    EXPECT_EQ(temp_files(dir_.path()), Names{});
  }
}

// A converter's run stopped just before it puts NAME.zrb in place (the
// sync and then the exchange and the removal of the previous file are its
// last file operations). Whatever is swapped in meanwhile, the final rename
// follows no link: a link put in place of NAME.zrb is refused and its
// target untouched; a folder on the way swapped for a link leaves the new
// file in the folder that was resolved.
TEST_F(Midway, LinkSwappedInBeforePlacingIsNotFollowed) {
  fresh("ri2vod_faults");
  const long operations = operations_of("ri2vod_faults", "MYLOG");
  ASSERT_GT(operations, 3);

  fresh("ri2vod_faults");
  std::filesystem::create_directory(dir_.file("elsewhere"));
  write_file(dir_.file("elsewhere/MYLOG.zrb"), "victim");
  pid_t pid = start_stopped("ri2vod_faults", operations - 2);  // at the sync
  std::filesystem::remove(dir_.file("MYLOG.zrb"));
  ASSERT_EQ(symlink("elsewhere/MYLOG.zrb", dir_.file("MYLOG.zrb").c_str()), 0);
  int status = signal_and_wait(pid, SIGCONT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
  EXPECT_TRUE(is_symlink(dir_.file("MYLOG.zrb")));
  EXPECT_EQ(read_file(dir_.file("elsewhere/MYLOG.zrb")), "victim");
  EXPECT_EQ(names_in(dir_.file("elsewhere")), Names{"MYLOG.zrb"});
  EXPECT_EQ(temp_files(dir_.path()), Names{});

  fresh("ri2vod_faults");
  std::filesystem::create_directory(dir_.file("d"));
  std::filesystem::rename(dir_.file("MYLOG.zr1"), dir_.file("d/MYLOG.zr1"));
  std::filesystem::rename(dir_.file(previous_), dir_.file("d/MYLOG.zrb"));
  std::filesystem::create_directory(dir_.file("elsewhere"));
  write_file(dir_.file("elsewhere/MYLOG.zrb"), "victim");
  pid = start_stopped("ri2vod_faults", operations - 1, false, "d/MYLOG");  // at the exchange
  std::filesystem::rename(dir_.file("d"), dir_.file("held"));
  ASSERT_EQ(symlink("elsewhere", dir_.file("d").c_str()), 0);
  status = signal_and_wait(pid, SIGCONT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(dir_.file("held/MYLOG.zrb")), binary_);
  EXPECT_EQ(names_in(dir_.file("held")), (Names{"MYLOG.zr1", "MYLOG.zrb"}));
  EXPECT_EQ(read_file(dir_.file("elsewhere/MYLOG.zrb")), "victim");
  EXPECT_EQ(names_in(dir_.file("elsewhere")), Names{"MYLOG.zrb"});
}

// When live runs hold all eight temporary names of the target, a run fails
// at once with the usual lines and "File exists"; once they are gone, their
// files are removed and the run succeeds.
TEST_F(Placement, EveryTemporaryNameHeldByALiveRunFails) {
  struct Case {
    const char* program;
    const char* target;
    std::string refused;  // how the standard error ends
  };
  const Case cases[] = {
      {"ri2vod", "MYLOG.zrb",
       "ri2vod: error opening MYLOG.zrb for writing\nri2vod: .: " +
           std::string(std::strerror(EEXIST)) + "\n"},
      {"zr1save", "MYLOG.zr1",
       "Could not save " + dir_.file("MYLOG.zr1") + ": no new file can be made in " + dir_.path() +
           " (" + std::strerror(EEXIST) + "). The previous file is unchanged.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    write_file(dir_.file("MYLOG.zr1"), log_);
    std::vector<int> held;  // this process stands for the live runs
    for (int k = 0; k < 8; ++k) {
      const std::string name = dir_.file("." + std::string(c.target) + "." + std::to_string(k));
      const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0) << name;
      ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
      held.push_back(fd);
    }
    RunResult r = run(c.program, "MYLOG");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.size() >= c.refused.size() &&
                r.err.substr(r.err.size() - c.refused.size()) == c.refused)
        << r.err;
    EXPECT_EQ(temp_files(dir_.path()).size(), 8u);
    EXPECT_EQ(read_file(dir_.file("MYLOG.zr1")), log_);

    for (int fd : held) close(fd);
    r = run(c.program, "MYLOG");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(temp_files(dir_.path()), Names{});
    std::filesystem::remove(dir_.file("MYLOG.zrb"));
    std::filesystem::remove(dir_.file("MYLOG.bak"));
  }
}

// Many saves of one log at once take turns: each loads what the one before
// saved, so every run saves its own revision, the log ends that many
// revisions on, and its backup is the log the last run read. No lock file
// or temporary file is left.
TEST_F(Placement, ConcurrentSavesOfOneLogTakeTurns) {
  constexpr int kRuns = 200;
  write_file(dir_.file("MYLOG.zr1"), log_);
  TempDir errs;
  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      setenv("KVDIR", dir_.path().c_str(), 1);
      const int null = open("/dev/null", O_RDWR);
      const int err = open(errs.file(std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0600);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err, 2);
      const std::string path = bin_path("zr1save");
      execl(path.c_str(), path.c_str(), "MYLOG", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    pids.push_back(pid);
  }
  std::set<int> revisions;
  for (int i = 0; i < kRuns; ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(pids[static_cast<size_t>(i)], &status, 0), pids[static_cast<size_t>(i)]);
    const std::string err = read_file(errs.file(std::to_string(i)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    const std::regex saved("Saved .*MYLOG\\.zr1 \\(revision (\\d+)\\)\nPrevious version kept as .*\n");
    std::smatch m;
    if (std::regex_match(err, m, saved)) revisions.insert(std::stoi(m[1]));
  }
  // The sample is revision 23: the runs saved 24 to 23 + kRuns, one each.
  ASSERT_EQ(revisions.size(), static_cast<size_t>(kRuns));
  EXPECT_EQ(*revisions.begin(), 24);
  EXPECT_EQ(*revisions.rbegin(), 23 + kRuns);
  const std::string log = read_file(dir_.file("MYLOG.zr1"));
  const std::string backup = read_file(dir_.file("MYLOG.bak"));
  EXPECT_NE(log.find(" rev=" + std::to_string(23 + kRuns) + "\r\n"), std::string::npos);
  EXPECT_NE(backup.find(" rev=" + std::to_string(22 + kRuns) + "\r\n"), std::string::npos);
  // Both saved by this program from the same records: only line 1 differs.
  EXPECT_EQ(backup.substr(backup.find("\r\n")), log.substr(log.find("\r\n")));
  EXPECT_EQ(convert(log), binary_);
  EXPECT_EQ(names_in(dir_.path()), (Names{"kv.err", "MYLOG.zr1", "MYLOG.bak"}));
}

}  // namespace
