// The fields of each kind of list record by their readable names (the
// column names of zrbdump's CSV tables, and a few more for what only the
// text log holds): reading "name=value" into a record, and showing a record
// as "name=value" lines. Values are rounded to what the log's text keeps
// (km to 0.01, seconds to 1), so a record set here reads back unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "db/section_table.h"

// The sections zr1edit edits, by the words a command line uses for them
// ("entry", "entries", "bike", ...); false for any other word.
bool edit_kind_of(std::string_view word, Section& kind);

// "name=value" given on the command line.
struct FieldValue {
  std::string name;
  std::string value;
};

// Splits "name=value"; false when there is no '=' or no name.
bool edit_field_split(std::string_view arg, FieldValue& out);

// Sets the named fields of a record of the kind (a TrainingEntry, Bike,
// Trail, TrainingType, Goal or CalendarEntry, as kind says) from their
// values, against db (for references by name, the rating scale, the date
// format and units). False at the first value that does not fit, with why
// in error (the field, the value and what was expected); the record may
// then hold some of the values.
bool edit_fields_set(Section kind, void* record, const Database& db,
                     const std::vector<FieldValue>& values, std::string& error);

// The record's fields as "name=value" lines, in the table's order.
std::string edit_fields_show(Section kind, const void* record, const Database& db);

// The names of the fields of the kind, in the table's order.
std::vector<std::string> edit_field_names(Section kind);

// One field's value as show gives it ("" for an unknown name).
std::string edit_field_text(Section kind, const void* record, const Database& db,
                            std::string_view name);

// A date given as YYYY-MM-DD, or in the log's own date format; false when
// it is neither or names a day that does not exist (why in error).
bool edit_parse_date(std::string_view text, const SetupData& setup, Date& out,
                     std::string& error);

// The trimmed name of a record, for messages and references.
std::string edit_trimmed(const char* text);
