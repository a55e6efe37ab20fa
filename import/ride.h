// A ride read from a file another program wrote (a bike computer's or a
// phone's track: GPX, TCX, FIT), reduced to what a training entry holds.
// The readers take only what they need and refuse, with the file's name and
// the reason, what they cannot read; they never touch a log.
#pragma once

#include <string>
#include <vector>

struct ImportedRide {
  int year = 0;
  int month = 0;
  int day = 0;              // the local date the ride began, as the file gives it
  double distanceKm = 0;    // along the track, or the file's own total
  long seconds = 0;         // moving or elapsed time, as TrackOptions chose
  int heartAverage = 0;     // beats a minute; 0 when the file has none
  int heartMax = 0;
  std::string where;        // which ride of the file, for messages ("FILE: track 2")
};

enum class TrackTime { MOVING, ELAPSED };

struct TrackOptions {
  TrackTime time = TrackTime::MOVING;
};

struct TrackRead {
  std::vector<ImportedRide> rides;
  std::string error;  // empty, or "FILE: what is wrong" when the file is refused
};
