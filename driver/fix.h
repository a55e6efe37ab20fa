// ri2vod --fix NAME: the mechanical faults that the check finds in NAME.zr1
// (header counts, next free identifiers, a decimal comma, a date written
// with dashes, a file saved as UTF-8) mended by the edits the findings
// carry, and nothing else of the file changed: comments, spacing and line
// ends stay. The mended log replaces NAME.zr1 durably (port/replace.h),
// the previous one kept as NAME.bak; with dry_run a unified diff of the
// edits goes to the standard output and nothing is written.
#pragma once

#include <string>

// Mends the log NAME.zr1 (found as a load finds it) and prints what it
// changed on the standard output. Returns EXIT_OK when nothing is left to
// find, EXIT_FINDINGS when findings remain that have no fix,
// EXIT_READ_ERROR when the log cannot be read, EXIT_WRITE_FAILED when it
// or its backup cannot be written (the log is then as it was).
int fix_log(const std::string& name, bool dry_run);
