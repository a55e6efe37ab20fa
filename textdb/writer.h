// Saving current_database as a text database in canonical form, with lines
// ending in CR LF. The new file is written under a temporary name in the home
// directory and renamed into place only when complete, so a failed save
// never damages NAME.zr1 or NAME.bak.
//
// Quoted texts have no escapes, and the reader ends a quoted value at a '"'
// that a ',', a '}' or a line end follows. So that reading back never loses
// the rest of a text, the written copy (never the record) has every such '"'
// (one that a ',' or '}' follows) replaced by an apostrophe '\'', and every
// byte below 0x20 by a blank. A '"' at the end of a text needs nothing: the
// closing quote follows it, and the pair reads back as the one '"'.
#pragma once

#include <cstdio>
#include <ctime>

// 1 when NAME.zr1 (NAME: the root's name, trimmed) was written in the home
// directory, with `revision` one higher and `modified` 0. 0 after reporting
// why, with the root, NAME.zr1 and NAME.bak unchanged: message 303 with the
// path when the file cannot be created there (or an existing NAME.zr1 is not
// writable), message 140 with the path and the system's reason when a write,
// the flush, the sync, the close, keeping the backup or a rename fails. With
// option bit 0x04 the previous NAME.zr1 becomes NAME.bak in the same save:
// both files are replaced or neither (only when not even the previous log
// can be put back does the save stand without its backup, NAME.bak as it
// was). A signal or an exit during the save removes its temporary files;
// exhausted memory ends the program through out_of_memory.
int txt_save();

// Makes a copy of the present NAME.zr1 (a hard link where the file system
// allows) the backup NAME.bak, replacing an older one; nothing happens when
// there is no NAME.zr1. Failures are not reported. txt_save keeps the
// backup itself when option bit 0x04 is set.
void txt_backup();

// Writes a description block (mode BLOCK_JOINED: text is a char*; mode
// BLOCK_LINES: text is a char** of n lines, each written trimmed) with its
// escapes; nothing for n <= 0 or a null text. Write errors show in ferror(f).
void txt_write_block(FILE* f, const void* text, int n, int mode);

// The clock of header line 1 (local date and time with the database's
// formats); std::time by default, tests set a fixed time here.
extern std::time_t (*txt_clock)();
