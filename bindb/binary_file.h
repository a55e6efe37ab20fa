// Writing the whole binary database NAME.zrb: header and nine sections.
#pragma once

#include <cstdio>

// Writes name + ".zrb" (through a symbolic link to the file it names) under
// a temporary name beside it and puts it into place once every byte is
// written, synced and the file closed (a previous file is exchanged with
// it, then removed), through port/replace.h.
// Returns 0 on success and -1 when a write, the sync, the close or the
// exchange failed (reported on stderr with the system's reason; the
// previous file is kept). Ends with status 1 after "ri2vod: error opening
// %s for writing" and a line with the file or directory that refused and
// the reason, when the file cannot be created there or an existing one is
// not a regular file that may be written.
int write_binary_database(const char* name);

// The header and the nine sections, in file order, onto an open stream.
void write_binary_sections(FILE* f);
