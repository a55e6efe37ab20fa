// Checking a text database without converting it (ri2vod --check): the real
// reader runs with the check's hooks on, then the checks that need the whole
// log (identifiers, references) follow. Each finding is one line,
// "NAME.zr1:LINE: what is wrong; what was expected", in the order of lines.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Receives each finding's line, without its line end.
using CheckLineSink = std::function<void(std::string_view line)>;

// Checks the log in f (a seekable stream), named file_name in its findings,
// and gives sink each finding's line in their order once the last pass has
// ended; at most FINDINGS_PER_LINE (check/check_findings.h) of one line,
// then one that counts the rest. Returns the number of lines given. Loads
// into current_database as txt_check_stream does.
int txt_check_lines(FILE* f, const char* file_name, const CheckLineSink& sink);

// The findings of the log in f (a seekable stream), named file_name in them.
// Loads into current_database, which must be initialised; it is loaded anew
// for every pass and holds the last one's records afterwards.
std::vector<std::string> txt_check_stream(FILE* f, const char* file_name);

// Checks the log file_name, found as txt_load finds it, and prints the
// findings on the standard error stream. Returns their number, or -1 when
// the file cannot be opened (reported as a load reports it). The lines go
// out through one buffer, one write for each 64 KiB of them.
int txt_check_file(const char* file_name);
