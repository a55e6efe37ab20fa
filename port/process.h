// The process exit, as a link-time seam: the program ends the process here;
// the fuzz targets and some tests link a version that throws ProcessExit so
// that a stop ends one input instead of the whole process.
#pragma once

struct ProcessExit {
  int status;
};

// Ends the process with status through the normal exit path (or throws).
[[noreturn]] void process_exit(int status);
