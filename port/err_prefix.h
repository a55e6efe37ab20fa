// Lines on the standard error stream that each begin with a prefix, so that
// the reports of parallel runs can be told apart. Each line goes out in one
// write, so lines of runs that share a pipe or terminal do not mix.
#pragma once

#include <string>

// From now on every line written to stderr begins with prefix. False, with
// stderr unchanged, when the stream cannot be made. Called again, it only
// changes the prefix of the lines that follow.
bool err_prefix_lines(const std::string& prefix);
