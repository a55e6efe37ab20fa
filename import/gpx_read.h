// Reads the rides of a GPX file: one per track whose points all have
// times. The date is the first point's day on the clock its time is written
// in (UTC for "Z"); the distance runs along every point of the track,
// across its segment breaks; the elapsed time runs from the first point to
// the last; the moving time counts only the steps inside a segment that
// last at most GPX_MOVING_GAP_MAX seconds at GPX_MOVING_SPEED_MIN or faster.
// Heart rates come from the points' TrackPointExtension "hr".
#pragma once

#include <pugixml.hpp>

#include "import/ride.h"

constexpr double GPX_MOVING_SPEED_MIN = 1.0;  // metres a second
constexpr double GPX_MOVING_GAP_MAX = 300;    // seconds; a longer step is a pause

// The rides of the document whose root element is gpx, or "PATH: reason".
TrackRead gpx_read(const char* path, const pugi::xml_node& root, const TrackOptions& options);
