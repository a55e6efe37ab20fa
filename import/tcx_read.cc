/*
 * Turns each activity or course of a parsed TCX document into one ride by adding up its laps.
 * tcx_read walks the two lists and hands each entry to read_ride, which carries one Totals through
 * read_lap and track_times and converts it into a ride at the end. The first moment passed to
 * begin stays the start, so the order of the calls decides which time wins. One entry that cannot
 * be read refuses the whole document.
 */
#include "import/tcx_read.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "import/track_common.h"
#include "import/xml_names.h"

namespace {

// What the laps of one activity add up to.
struct Totals {
  bool started = false;
  TrackMoment start;
  double end = 0;  // UTC seconds; 0 until a lap or point gives one
  double metres = 0;
  double seconds = 0;
  double heartWeighted = 0;  // average heart rate times lap seconds
  double heartSeconds = 0;
  int heartMax = 0;
};

bool is(const pugi::xml_node& node, const char* name) {
  return std::string(xml_local_name(node)) == name;
}

// Later calls change nothing, so callers must offer the Id first, then a lap's StartTime, then
// track points.
void begin(Totals& t, const TrackMoment& m) {
  if (t.started) return;
  t.started = true;
  t.start = m;
}

// The heart rate of a lap's AverageHeartRateBpm or MaximumHeartRateBpm, or 0.
double heart(const pugi::xml_node& lap, const char* name) {
  // A missing Value, text that is no number and a rate outside 0 to 255 come out as 0, which
  // read_lap takes as no rate.
  double v = 0;
  const pugi::xml_node n = xml_child(xml_child(lap, name), "Value");
  return n && xml_decimal(n.child_value(), v) && v > 0 && v <= 255 ? v : 0;
}

// The times of the track points of a lap (or of a course): the first may
// start the ride, the last may end it.
void track_times(const pugi::xml_node& parent, Totals& t) {
  for (pugi::xml_node track = parent.first_child(); track; track = track.next_sibling()) {
    if (!is(track, "Track")) continue;
    for (pugi::xml_node pt = track.first_child(); pt; pt = pt.next_sibling()) {
      TrackMoment m;
      if (!is(pt, "Trackpoint") || !import_parse_time(xml_child(pt, "Time").child_value(), m))
        continue;
      begin(t, m);
      // The maximum keeps points or laps that are out of order from moving the end back.
      t.end = std::max(t.end, m.utc);
    }
  }
}

bool read_lap(const pugi::xml_node& lap, const std::string& what, Totals& t, std::string& error) {
  double seconds = 0;
  double metres = 0;
  // A missing element reads as empty text, which xml_decimal rejects, so absent, malformed and
  // negative totals get the same refusal. Both totals are checked before t is touched.
  if (!xml_decimal(xml_child(lap, "TotalTimeSeconds").child_value(), seconds) || seconds < 0) {
    return (error = what + " has no TotalTimeSeconds", false);
  }
  if (!xml_decimal(xml_child(lap, "DistanceMeters").child_value(), metres) || metres < 0) {
    return (error = what + " has no DistanceMeters", false);
  }
  TrackMoment m;
  // A lap without a readable StartTime still counts; its track may give the times.
  if (import_parse_time(lap.attribute("StartTime").value(), m)) {
    begin(t, m);
    t.end = std::max(t.end, m.utc + seconds);
  }
  track_times(lap, t);
  t.metres += metres;
  t.seconds += seconds;
  const double average = heart(lap, "AverageHeartRateBpm");
  // Laps without a rate stay out of both sums, or they would pull the average down: 140 over 1800
  // s and 150 over 1200.4 s give 432060 / 3000.4, about 144.
  if (average > 0) {
    t.heartWeighted += average * seconds;
    t.heartSeconds += seconds;
  }
  t.heartMax =
      std::max(t.heartMax, static_cast<int>(std::lround(heart(lap, "MaximumHeartRateBpm"))));
  return true;
}

bool read_ride(const pugi::xml_node& node, const std::string& what, const TrackOptions& options,
               ImportedRide& ride, std::string& error) {
  Totals t;
  TrackMoment id;
  if (is(node, "Activity") && import_parse_time(xml_child(node, "Id").child_value(), id))
    begin(t, id);
  int laps = 0;
  for (pugi::xml_node lap = node.first_child(); lap; lap = lap.next_sibling()) {
    if (!is(lap, "Lap")) continue;
    if (!read_lap(lap, what + ", lap " + std::to_string(++laps), t, error)) return false;
  }
  if (laps == 0) return (error = what + " has no lap", false);
  track_times(node, t);  // a course keeps its track beside its laps
  if (!t.started) return (error = what + " has no start time", false);
  if (!import_set_date(ride, t.start, error)) return (error = what + ": " + error, false);
  // An end still at 0 makes the difference negative for a start after 1970, and the lap sum is
  // taken instead.
  const double elapsed = std::max(t.seconds, t.end - t.start.utc);
  ride.distanceKm = t.metres / 1000;
  ride.seconds = std::lround(options.time == TrackTime::MOVING ? t.seconds : elapsed);
  // The sum is 0 when no lap had a rate or those that had one lasted 0 s; the average then stays 0
  // and nothing is divided by zero.
  if (t.heartSeconds > 0)
    ride.heartAverage = static_cast<int>(std::lround(t.heartWeighted / t.heartSeconds));
  ride.heartMax = t.heartMax;
  return true;
}

}  // namespace

TrackRead tcx_read(const char* path, const pugi::xml_node& root, const TrackOptions& options) {
  TrackRead out;
  int activities = 0;
  int courses = 0;
  for (const char* list : {"Activities", "Courses"}) {
    const bool course = std::string(list) == "Courses";
    for (pugi::xml_node n = xml_child(root, list).first_child(); n; n = n.next_sibling()) {
      if (!is(n, course ? "Course" : "Activity")) continue;
      const std::string what = course ? "course " + std::to_string(++courses)
                                      : "activity " + std::to_string(++activities);
      ImportedRide ride;
      ride.where = std::string(path) + ": " + what;
      std::string error;
      // A fresh result drops the rides gathered so far, so an error never comes with rides.
      if (!read_ride(n, what, options, ride, error))
        return TrackRead{{}, import_refusal(path, error)};
      out.rides.push_back(ride);
    }
  }
  if (out.rides.empty()) out.error = import_refusal(path, "a TCX file without activities");
  return out;
}
