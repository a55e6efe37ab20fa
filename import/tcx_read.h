// Reads the rides of a TCX file: one per activity (and per course, which
// converters write a recorded track as), from the totals of its laps. The
// distance is the sum of the laps' DistanceMeters, the moving time the sum
// of their TotalTimeSeconds; the elapsed time runs from the start to the
// end of the last lap or the last track point, whichever is later, and is
// never less than the moving time. The start, whose day is the date, is the
// activity's Id, else its first lap's StartTime, else its first track point's
// time. The average heart rate is the laps' averages weighted by their time.
#pragma once

#include <pugixml.hpp>

#include "import/ride.h"

// The rides of the document whose root element is TrainingCenterDatabase,
// or "PATH: reason".
TrackRead tcx_read(const char* path, const pugi::xml_node& root, const TrackOptions& options);
