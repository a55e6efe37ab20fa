// Saving current_database as a text database in canonical form, with lines
// ending in CR LF. The new file is written under a temporary name in the home
// directory and renamed into place only when complete, so a failed save
// never damages NAME.zr1 or NAME.bak.
#pragma once

#include <cstdio>
#include <ctime>

// 1 when NAME.zr1 was written; 0 after reporting why (nothing changed).
int txt_save();

// With option bit 0x04: the previous NAME.zr1 becomes NAME.bak.
void txt_backup();

// Writes a description block (mode BLOCK_JOINED: text is a char*; mode
// BLOCK_LINES: text is a char** of n lines) with its escapes.
void txt_write_block(FILE* f, const void* text, int n, int mode);

// The clock of header line 1; tests set a fixed time here.
extern std::time_t (*txt_clock)();
