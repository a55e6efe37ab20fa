// Progress lines, written or left out for the whole run.
#include "msg/progress.h"

#include <cstdio>

namespace {

bool quiet_run = false;

}  // namespace

void progress_set_quiet(bool quiet) { quiet_run = quiet; }

void progress_puts(const char* text) {
  if (!quiet_run) std::fputs(text, stderr);
}
