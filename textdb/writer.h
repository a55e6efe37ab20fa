// Saving current_database as a text database in canonical form, with lines
// ending in CR LF, back to the file it was loaded from (a symbolic link
// written through), with its backup NAME.bak beside the name the log was
// loaded under. The new file is written under a temporary name beside the
// log, synced, read back, and renamed into place only when complete and
// equal (port/replace.h), so a failed save never damages NAME.zr1 or NAME.bak.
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
// reason: the file or directory that refused it, the system's reason of a
// failed write, flush, sync, close, backup or rename, or the first
// difference of the read-back), with the root, the log and NAME.bak
// unchanged.
//
// Before anything is put in place, the written temporary file is loaded
// with the reader and compared with the root (textdb/save_check.h, which
// lists what the comparison leaves to the writer's normal form); a file
// that reads back otherwise is refused.
//
// With option bit 0x04 a copy of the previous log becomes NAME.bak in the
// same save, in this order: the copy is staged and synced, then put in
// place of NAME.bak by exchange, the older backup kept under the temporary
// name; then the new log is put in place; then the older backup is
// removed. Should the new log not go in place, the older backup is
// exchanged back and the save fails. So at every moment, whatever signal
// comes, the previous log is NAME.zr1 or NAME.bak. Only when not even the
// older backup can be put back does NAME.bak stay the copy of the previous
// log after a failed save. A signal or an exit during the save removes its
// temporary files (the older backup too, once the copy is in its place);
// exhausted memory ends the program through out_of_memory. The caller that
// loads and saves holds the log's lock (port/log_lock.h) around both.
int txt_save();

// The pieces of a save for a writer of a log elsewhere: the five header
// lines of db (which has its setup record), and the comment lines that open
// a section ("#", "# LABEL data", "#"). Write errors show in out.error.
struct Database;
struct TextOut;
void txt_write_header(TextOut& out, const Database& db);
void txt_write_comment(TextOut& out, const char* label);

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
// The same for the log at path.
std::string txt_backup_path_of(const std::string& log);

// Writes a description block (mode BLOCK_JOINED: text is a char*; mode
// BLOCK_LINES: text is a char** of n lines, each written trimmed) with its
// escapes; nothing for n <= 0 or a null text. Write errors show in ferror(f).
void txt_write_block(FILE* f, const void* text, int n, int mode);

// The clock of header line 1 (local date and time with the database's
// formats); std::time by default, tests set a fixed time here.
extern std::time_t (*txt_clock)();
