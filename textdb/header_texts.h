// The date and time texts that the text writer puts in its first header
// line, in the shapes the database's setup chooses.
#pragma once

#include "util/date.h"

struct SetupData;

// Writes d in the shape of the setup's dateFormat (a dateFormat outside 0-9
// as 0) with its dateSeparator, whatever byte that is, into buf (size bytes,
// cut to fit): two-digit days and months, the month name, the year with four
// digits or its last two. Returns buf.
char* date_to_text(const SetupData& setup, const Date& d, char* buf, int size);

// Hours, minutes and seconds in the shape of the setup's timeFormat (outside
// 0-3 as 0) with its timeSeparator into one static buffer. The 12-hour
// formats 0 and 2 show 12 for the hours 0 and 12 and add " am" (hours 0-11)
// or " pm" (12-23). Returns it.
const char* time_to_text(const SetupData& setup, int hours, int minutes, int seconds);
