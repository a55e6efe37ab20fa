// Saving current_database as a text database in canonical form, with lines
// ending in CR LF, back to the file it was loaded from (a symbolic link
// written through), with its backup NAME.bak beside the name the log was
// loaded under. The new file is written under a temporary name beside the
// log, synced, and renamed into place only when complete (port/replace.h),
// so a failed save never damages NAME.zr1 or NAME.bak.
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
#include <string>

// 1 when the log (txt_log_path) was written, with `revision` one higher and
// `modified` 0. 0 after reporting why with message 140 (the path and the
// reason: the file or directory that refused it, or the system's reason of
// a failed write, flush, sync, close, backup or rename), with the root, the
// log and NAME.bak unchanged. With option bit 0x04 a copy of the previous
// log becomes NAME.bak in the same save: both files are replaced or neither
// (only when not even the previous log can be put back does the save stand
// without its backup, NAME.bak as it was). A signal or an exit during the
// save removes its temporary files; exhausted memory ends the program
// through out_of_memory.
int txt_save();

// Makes a copy of the present log the backup NAME.bak, replacing an older
// one; nothing happens when there is no log. Failures are not reported.
// txt_save keeps the backup itself when option bit 0x04 is set.
void txt_backup();

// The file a save writes: the path the root was loaded from (its `path`),
// or, for a database that was not loaded from a file, NAME.zr1 in the home
// directory (NAME: the root's name, trimmed).
std::string txt_log_path();

// The backup beside it: the log's path with ".zr1" replaced by ".bak"
// (appended to a name without ".zr1").
std::string txt_backup_path();

// Writes a description block (mode BLOCK_JOINED: text is a char*; mode
// BLOCK_LINES: text is a char** of n lines, each written trimmed) with its
// escapes; nothing for n <= 0 or a null text. Write errors show in ferror(f).
void txt_write_block(FILE* f, const void* text, int n, int mode);

// The clock of header line 1 (local date and time with the database's
// formats); std::time by default, tests set a fixed time here.
extern std::time_t (*txt_clock)();
