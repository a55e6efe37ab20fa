// Loading a text database (NAME.zr1) into current_database.
#pragma once

#include <cstdio>

// Loads the named file: a name holding '/' as a path, a bare name from the
// home directory or, when that has no such file, from the current directory.
// The path it opened is recorded in the root's `path` (empty when it opened
// none), so a save goes back to that file.
// 1 when the whole database was read; 0 after the reason has been reported.
// Fatal format errors end the program (messages 311, 314, 300).
int txt_load(const char* file_name);

// The load after the file is open: header, sections, then the root's name
// from file_name (the part after its last '/'). The stream stays open; the
// caller owns it. txt_load calls it; the fuzz target feeds it from memory.
int txt_load_stream(FILE* f, const char* file_name);
