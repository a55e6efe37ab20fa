// The section readers of the text database, called by txt_load in the fixed
// section order. Each returns 1, or 0 after reporting why; list readers set
// the root's count to the number of records inserted.
#pragma once

#include <cstdint>
#include <cstdio>

#include "db/records.h"

// Rules of the readers that the check states in its findings.
// A computer is kept only when its first z value lies strictly between these,
// compared in double precision: 99.9 as a float lies just above the double
// 99.9 and is kept, 999.9 as a float just above 999.9 and is not.
inline constexpr double MIN_COMPUTER_Z = 99.9;
inline constexpr double MAX_COMPUTER_Z = 999.9;
// A goal is kept only with a type from 1 to this; it counts up to
// GOAL_REF_COUNT reference identifiers.
inline constexpr int16_t MAX_GOAL_TYPE = 4;
inline constexpr int GOAL_REF_COUNT = 4;

int txt_read_personal(FILE* f);
int txt_read_hrm(FILE* f);
int txt_read_rating(FILE* f);
int txt_read_calendar(FILE* f, int count);
int txt_read_bikes(FILE* f, int count);
int txt_read_trails(FILE* f, int count);
int txt_read_types(FILE* f, int count);
int txt_read_entries(FILE* f, int count);
int txt_read_goals(FILE* f, int count);

// A bike's computer sub-record (buf: the bike reader's 80-byte buffer), or
// null when it is rejected or the file ended before its '{'.
BikeComputer* txt_read_computer(FILE* f, char* buf, int size);

// The gear table of a G tuple's text, or null when it does not parse or holds
// more than 4 front or 9 rear values.
GearTable* txt_read_gears(const char* text);
