// Loading a text database (NAME.zr1) into current_database, and the whole
// sequence every program runs to get a database it can use.
#pragma once

#include <cstdio>
#include <string>

#include "db/database.h"

// Loads the named file: a name holding '/' as a path, a bare name from the
// home directory or, when that has no such file, from the current directory.
// The path it opened is recorded in the root's `path` (empty when it opened
// none), so a save goes back to that file.
// 1 when the whole database was read; 0 after the reason has been reported.
// Fatal format errors end the program (messages 311, 314, 300).
int txt_load(const char* file_name);

// The database name a program was given, as it names NAME.zr1: a name
// ending in ".zr1" (what a shell's completion gives) whose NAME.zr1 is at
// none of the places txt_load looks is taken without that ending; any other
// name as it stands.
std::string txt_database_name(const char* name);

// Opens the named file as txt_load finds it, with path the file opened; the
// caller closes it. Null after message 303 has named the places tried.
FILE* txt_open(const char* file_name, std::string& path);

// The load after the file is open: header, sections, then the root's name
// from file_name (the part after its last '/'). The stream stays open; the
// caller owns it. txt_load calls it; the fuzz target feeds it from memory.
int txt_load_stream(FILE* f, const char* file_name);

// Makes db the current database, initialises it and loads the file
// name + suffix into it (as txt_load); after a load that succeeded, the
// formats, the separators and the units follow the loaded setup. Returns
// txt_load's result. The driver, the tools and the tests all load through
// here. The file's name is made, and `announce` (when given) written as a
// progress line, only once the setup record exists: a run whose very
// first allocation fails stops silently.
int load_database(Database& db, const char* name, const char* suffix = "",
                  const char* announce = nullptr);

// The same from an open stream (as txt_load_stream; the caller owns it).
int load_database_stream(Database& db, FILE* f, const char* file_name);
