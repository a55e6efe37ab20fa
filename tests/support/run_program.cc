/*
 * Runs built programs as child processes for end-to-end tests and returns their exit status and
 * what they wrote to stdout and stderr. run_program forks; the child goes into exec_child, which
 * sets up its surroundings and never returns, while the parent reads both pipes until they close
 * or the time is up. Program and source paths come from environment variables, with built-in
 * defaults. Copies of programs for other users share one temporary directory, kept in a global and
 * removed at exit.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>

#include "tests/support/files.h"

namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

[[noreturn]] void exec_child(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& o, int out_fd, int err_fd) {
  setsid();  // no controlling terminal, as in a batch job
  int null_fd = open("/dev/null", O_RDONLY);
  dup2(null_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  // _exit and not exit: the child is a copy of the test process, and its exit handlers would
  // delete the parent's directory of program copies.
  if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
  // Unsetting comes first, so a name in both lists ends up set.
  for (const auto& name : o.unset_env) unsetenv(name.c_str());
  for (const auto& [name, value] : o.env) setenv(name.c_str(), value.c_str(), 1);
  // An ignored signal stays ignored across execv. A write beyond the limit then fails with an
  // error instead of killing the program.
  if (o.ignore_sigxfsz) signal(SIGXFSZ, SIG_IGN);
  if (o.file_size_limit >= 0) {
    rlimit lim{static_cast<rlim_t>(o.file_size_limit), static_cast<rlim_t>(o.file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

std::string bin_path(const std::string& program) {
  return env_or("RI2VOD_BIN", RI2VOD_DEFAULT_BIN) + "/" + program;
}

namespace {

std::string open_bin_dir;

void remove_open_bin_dir() {
  if (!open_bin_dir.empty()) std::filesystem::remove_all(open_bin_dir);
}

}  // namespace

std::string bin_path_for_any_user(const std::string& program) {
  if (open_bin_dir.empty()) {
    char dir[] = "/tmp/ri2vod-bin-XXXXXX";
    // mkdtemp makes a directory for its owner only, so it must be opened to others. If either step
    // fails, the normal path is returned.
    if (mkdtemp(dir) == nullptr || chmod(dir, 0755) != 0) return bin_path(program);
    open_bin_dir = dir;
    std::atexit(remove_open_bin_dir);
  }
  const std::string copy = open_bin_dir + "/" + program;
  if (access(copy.c_str(), F_OK) != 0) {
    std::filesystem::copy_file(bin_path(program), copy);
    chmod(copy.c_str(), 0755);
  }
  return copy;
}

std::string src_path(const std::string& relative) {
  return env_or("RI2VOD_SRC", RI2VOD_DEFAULT_SRC) + "/" + relative;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    exec_child(program, args, options, out_pipe[1], err_pipe[1]);
  }
  // The parent must drop its write ends, or its reads would never see the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Both pipes are watched together: a child that fills one while the parent waits on the other
  // would hang.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_fds = 2;
  time_t deadline = time(nullptr) + options.timeout_seconds;
  while (open_fds > 0) {
    int wait_ms = static_cast<int>((deadline - time(nullptr)) * 1000);
    if (wait_ms <= 0 || poll(fds, 2, wait_ms) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe stays in the array.
        fds[i].fd = -1;
        --open_fds;
      } else {
        sinks[i]->append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A signal is reported as a shell does it: a child killed at the deadline by SIGKILL, signal 9,
  // gives 137.
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  return result;
}

std::string convert_with_built_converter(const std::string& text) {
  TempDir dir;
  write_file(dir.file("kv.err"), read_file(catalogue_path()));
  write_file(dir.file("MYLOG.zr1"), text);
  RunOptions o;
  o.cwd = dir.path();
  o.env.push_back({"KVDIR", dir.path()});
  const RunResult r = run_program(bin_path("ri2vod"), {"MYLOG"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(dir.file("MYLOG.zrb"));
}
