// Runs a built program of the project as a user would, for end-to-end tests:
// in a given directory, with stdin from /dev/null and no controlling terminal,
// capturing its standard output, standard error and exit status.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;                                         // empty: the current one
  std::vector<std::pair<std::string, std::string>> env;    // set (value) for the child
  std::vector<std::string> unset_env;                      // removed for the child
  long file_size_limit = -1;                               // RLIMIT_FSIZE in bytes, -1 none
  bool ignore_sigxfsz = false;
  int timeout_seconds = 60;
};

// Full path of a program in the build's bin directory (RI2VOD_BIN).
std::string bin_path(const std::string& program);

// A copy of a built program that any user may run, for tests that run it as
// another user: the build's folder may be closed to others (a clone in a
// private temporary folder is). Made once per program, in a folder of mode
// 0755 that goes at exit.
std::string bin_path_for_any_user(const std::string& program);

// Path of a file in the source tree (RI2VOD_SRC).
std::string src_path(const std::string& relative);

// Runs program (a path) with args; argv[0] is the program path.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The binary file that the built converter makes of a text database, run on
// it in a fresh directory with the build's catalogue (empty after a test
// failure when the conversion fails).
std::string convert_with_built_converter(const std::string& text);
