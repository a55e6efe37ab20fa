// Progress lines of a run (banner, stages, sections written) on stderr. A
// quiet run leaves them out, so that it prints only its problems.
#pragma once

// From now on progress lines are left out (true) or written (false).
void progress_set_quiet(bool quiet);

// Writes text to stderr unless the run is quiet.
void progress_puts(const char* text);
