// The hooks through which the text reader tells a check of the log
// (ri2vod --check) what it meets: where it converts a value, drops a byte,
// begins, keeps or drops a record. The reader calls them only while
// txt_check is set, so a conversion never reaches them and reads exactly as
// without them. The hooks note findings (textdb/check_run.h prints them).
// Where a record proves to be of another section than the one being read
// (a header count is wrong), a hook ends the pass by throwing, and the check
// reads the log again with the count corrected; the hooks that may do so
// say it. Two let the reader go on where a conversion stops (an unknown key,
// a rating beyond the scale).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "msg/format.h"
#include "util/date.h"

struct CheckState;

// The check in progress, or null (always null during a conversion).
extern CheckState* txt_check;

// The line being read (txt_line_of_piece).
int check_line();

// The reader's own report (txt_report): true when the check took it as a
// finding, so nothing is printed. Message 315 at a record start may end the
// pass (the header count is corrected and the log read again).
bool check_report(int number, MsgArgs args);

// Header line `step` (1-5) has just been read.
void check_header_line(int step);

// The section counts (bikes, trails, training types, entries, goals) and
// presence values (rating, personal, monitor, calendar count) to read with,
// in place: the header's, or those a previous pass found.
void check_section_counts(int (&counts)[5], int (&present)[4]);

// A record of the section (its code, as message 311 has it) was begun at
// the line being read; it ends with check_record_end.
void check_record_begin(int section);

// The record begun last is kept (id 0 where it has none) or dropped. May
// end the pass when its keys belong to another section.
void check_record_end(bool kept, uint16_t id = 0);

// A training entry was kept, with its identifier and references.
void check_entry_refs(uint16_t id, const uint16_t (&refIds)[3]);

// txt_read_key gave key (result: its return value).
void check_key(char key, int result);

// txt_read_key passed over a '{' while it looked for a key.
void check_brace();

// An unknown key: noted, and told at the record's end unless the record
// proves to be of another section; its value is read past so that reading
// goes on.
void check_unknown_key(FILE* f, int section, char key);

// How a value ended, for check_value.
enum class ValueEnd { ENDED, CUT, END_OF_FILE };

// txt_read_value read `stored` characters of a value of the form into text
// (not terminated), after passing over `skipped` before its opening quote or
// parenthesis (at most a piece of it). May end the pass when the value ran
// into the next record.
void check_value(int form, const char* text, int stored, ValueEnd how,
                 const std::string& skipped);

// A conversion of the value text with format gave `converted` values.
void check_numbers(const char* text, const char* format, int converted);

// Year, month and day (the first n of values) were stored as a date.
void check_date(const int* values, int n);

// While one of these lives, conversions are not checked one by one (the
// caller checks the whole value itself).
struct CheckQuiet {
  CheckQuiet();
  ~CheckQuiet();
  CheckQuiet(const CheckQuiet&) = delete;
  CheckQuiet& operator=(const CheckQuiet&) = delete;
};

// A goal's r value text (up to four identifiers).
void check_goal_refs(const char* text);

// A bike's G value text, and whether it gave a gear table.
void check_gears(const char* text, bool parsed);

// A bike's computer sub-record begins (its '{' read); it ends kept or not,
// with its first z value.
void check_computer_begin();
void check_computer_end(bool kept, float z);

// A rating index beyond the scale (0 to span) in the entry with id.
void check_rating_index(int index, int id, int span);

// A byte that a description block cannot hold, dropped at line.
void check_block_byte(int byte, int line);

// Characters of a block dropped at line: beyond the width of its line
// (lines false) or beyond the number of lines it may hold (lines true).
void check_block_cut(int line, bool lines, int limit);
