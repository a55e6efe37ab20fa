// The pieces of the text writer: an output that ends every line with CR LF
// and keeps the reason of its first failed write, and the canonical text of
// each record kind. Used by txt_save only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "db/records.h"

// A file being written. After the first failure nothing more is written and
// `error` holds its errno (never 0 once set).
struct TextOut {
  FILE* f;
  int error = 0;
};

// Formats like printf and writes the result; each '\n' becomes CR LF.
void txt_out(TextOut& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes text; each '\n' becomes CR LF.
void txt_out_text(TextOut& out, const std::string& text);

// The written copy of a quoted text field of `size` bytes: trimmed at both
// ends when trim is set, bytes below 0x20 as blanks, and every '"' that a
// ',' or '}' follows as '\''.
std::string txt_quoted_copy(const char* field, size_t size, bool trim);

// The description block of txt_write_block, written through out.
void txt_write_block_to(TextOut& out, const void* text, int n, int mode);

void txt_write_personal(TextOut& out, const PersonalInfo& p);
void txt_write_hrm(TextOut& out, const HeartRateMonitor& h);
void txt_write_rating(TextOut& out, const RatingData& r);
void txt_write_calendar(TextOut& out, const CalendarEntry& c);
void txt_write_bike(TextOut& out, const Bike& b);
void txt_write_trail(TextOut& out, const Trail& t);
void txt_write_type(TextOut& out, const TrainingType& t);
void txt_write_entry(TextOut& out, const TrainingEntry& e);
void txt_write_goal(TextOut& out, const Goal& g);
