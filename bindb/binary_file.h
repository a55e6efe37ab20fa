// Writing the whole binary database NAME.zrb: header and nine sections.
#pragma once

#include <cstdio>

// Writes name + ".zrb" under a temporary name in the same directory and
// puts it into place once every byte is written and the file closed (a
// previous file is exchanged with it, then removed).
// Returns 0 on success and -1 when a write or the close failed (reported on
// stderr with the system's reason; the previous file is kept). Ends with
// status 1 after "ri2vod: error opening %s for writing" when the file cannot
// be created or an existing one is not writable.
int write_binary_database(const char* name);

// The header and the nine sections, in file order, onto an open stream.
void write_binary_sections(FILE* f);
