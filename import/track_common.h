// What the readers of track files share: times as the files write them
// (ISO 8601 in GPX and TCX), the day a ride began, the distance between two
// positions, and the messages of a refused file.
#pragma once

#include <cstdint>
#include <string>

#include "import/ride.h"

// A moment as a file gives it: seconds since 1970-01-01 00:00 UTC, and the
// offset of the clock the file wrote it in (0 for UTC or for no zone).
struct TrackMoment {
  double utc = 0;
  int offsetSeconds = 0;
};

// Reads "YYYY-MM-DDThh:mm:ss", with optional fractions of a second and a
// zone ("Z", "+hh:mm", "-hhmm"); blanks around it are allowed. A time
// without a zone is taken as written. False when the text is not one.
bool import_parse_time(const char* text, TrackMoment& out);

// Sets the ride's date to the day of the moment on its own clock. False,
// with the reason in error, when the log cannot hold that date (years
// 1900-2099, as the log's checker allows).
bool import_set_date(ImportedRide& ride, const TrackMoment& start, std::string& error);

// Metres between two positions in degrees along a great circle of the
// Earth's mean radius.
double import_great_circle_m(double lat1, double lon1, double lat2, double lon2);

// "FILE: reason" as every refusal reads.
std::string import_refusal(const char* path, const std::string& reason);
