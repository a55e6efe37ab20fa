// A text log rebuilt from a decoded binary database: every record the
// binary file holds becomes a record of an in-memory database, which the
// text writer then writes in canonical form. Converting that log again
// gives the same binary file. What the binary file does not keep is filled
// with sound choices: no calendar notes, the default date and time formats
// and separators, each description on one line, revision 0, every next free
// identifier one above the highest in use, and the defaults of the record
// builders for the values the binary file drops (a person's height, a
// bike's S and y values, an entry's flags).
#pragma once

#include <cstdio>
#include <string>

#include "bindb/decoder.h"
#include "db/database.h"

// What a rebuilt log cannot restore, as one line of text without its end.
extern const char* const ZRB_TO_ZR1_LOST;

// Fills db (emptied first, with a default setup) from decoded and makes it
// current_database. Sections the decoder did not reach stay empty.
void zrb_to_database(const DecodedDatabase& decoded, Database& db);

// Writes db to f as the text writer writes a log, leaving out the keys of
// empty texts (which only a log without them gives) and the block lines of
// trailing empty rating steps. 0, or the errno of the first failed write.
int zrb_write_zr1(FILE* f, const Database& db);

// The goal week of `year` that starts on month and day as the binary file
// writes a week period; a week no year has (54) for 1 December when no
// week starts there, which the converter also writes as 1 December.
int16_t zrb_goal_week(int16_t year, int month, int day);
