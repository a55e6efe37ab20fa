// Checking a text database without converting it (ri2vod --check): the real
// reader runs with the check's hooks on, then the checks that need the whole
// log (identifiers, references) follow. Each finding is one line,
// "NAME.zr1:LINE: what is wrong; what was expected", in the order of lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The findings of the log in f (a seekable stream), named file_name in them.
// Loads into current_database, which must be initialised; it is loaded anew
// for every pass and holds the last one's records afterwards.
std::vector<std::string> txt_check_stream(FILE* f, const char* file_name);

// Checks the log file_name, found as txt_load finds it, and prints the
// findings on the standard error stream. Returns their number, or -1 when
// the file cannot be opened (reported as a load reports it).
int txt_check_file(const char* file_name);
