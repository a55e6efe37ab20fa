// The home directory, where the text database lives: KVDIR as it stands, or
// the directory part of the program's own path.
#pragma once

extern char* home_dir;  // heap string, or null before home_init

// Sets home_dir from KVDIR or from program_path (up to its last '/'). With
// neither, prints messages 390 and 391 on stderr and ends with status 1.
void home_init(const char* program_path);

// The full path of the running executable (/proc/self/exe), or argv0 when
// that cannot be read.
const char* program_path(const char* argv0);
