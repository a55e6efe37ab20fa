// Whether a written text database reads back as the database it was written
// from: the save loads its new file with the real reader before the file is
// put in place, and refuses it when the two differ.
//
// The comparison takes every list and single record and every field that
// the text holds, as far as the writer promises to keep it. List records
// are paired by their identifier (goals by name as written, notes by date),
// in list order among equals: the reader orders some lists by texts that
// the written form trims. What the writer keeps:
// - quoted texts trimmed at both ends (calendar notes at their end only),
//   with bytes below 0x20 as blanks and every '"' that a ',' or '}' follows
//   as '\'' (the written copy of txt_quoted_copy);
// - numbers with a fraction to the digits their written form has;
// - rating texts trimmed at both ends; a trail's M as zero or not;
// - the h, r and z values of a training entry only when its second h value
//   is above 0 (otherwise none of them is written; a value below 0.5 is
//   written, and reads back, as 0);
// - a goal's identifiers up to the first 0 after the first, its period in the
//   form its type gives (none for a type above 4), c only for type 2;
// - a gear table up to its counts (at most 4 and 9), no table as an empty
//   one; no bike computer as one with empty texts and zero values.
// The root's name (taken from the file name) and the marks a user sets
// (selected entries) are not in the text and not compared.
#pragma once

#include <string>

#include "db/database.h"

// Empty when `back` holds what the writer keeps of `kept`; otherwise the
// first difference: where (section, then the record's position from 1 and
// its id, or the header line) and the field (its key in the text).
std::string txt_first_difference(const Database& kept, const Database& back);

// Loads the text database at path into back (initialised here) with the
// real reader, with its reports kept rather than printed, and compares it
// with kept. Empty when they agree; otherwise why not: the first report of
// the reader, or the first difference. current_database, the formats and
// the units are as before when it returns. Exhausted memory ends the
// program through out_of_memory, as in any load.
std::string txt_read_back(const std::string& path, const Database& kept, Database& back);
