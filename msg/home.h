// The home directory, where the text database lives: KVDIR as it stands, or
// the directory part of the program's own path.
#pragma once

#include <string>

extern char* home_dir;  // heap string, or null before home_init

// Sets home_dir from KVDIR or from program_path (up to its last '/'). With
// neither, prints messages 390 and 391 on stderr and ends with status 1.
void home_init(const char* program_path);

// The full path of the running executable (/proc/self/exe), or argv0 when
// that cannot be read.
const char* program_path(const char* argv0);

// The installed data folder of the programs: share/ri2vod beside the folder
// that holds program_path (/usr/bin/ri2vod gives /usr/share/ri2vod); empty
// when program_path names no folder.
std::string home_data_dir(const char* program_path);

// Names the catalogue kv.err and the places it is looked for: the current
// directory, then home_dir, then home_data_dir. Sets home_dir first (as
// home_init does, which may end the program).
void home_init_with_catalogue(const char* program_path);
