/*
 * Turns each trk element under the GPX root into one ride. read_points gathers the track's points
 * over its segments and refuses a bad one, the first point then gives the date, and measure sums
 * distance, time and heart rates. Each point carries its segment's number, by which measure tells
 * a break in the recording from riding. One bad track refuses the whole file, and the rides read
 * before it are dropped.
 */
#include "import/gpx_read.h"

#include <cmath>
#include <string>
#include <vector>

#include "import/track_common.h"
#include "import/xml_names.h"

namespace {

constexpr int HEART_MAX = 255;  // above it a value is no heart rate

struct Point {
  double lat = 0;
  double lon = 0;
  TrackMoment time;
  int heart = 0;  // 0: none
  int segment = 0;
};

// The heart rate of a point's extensions: the TrackPointExtension's hr,
// whatever its prefix.
int point_heart(const pugi::xml_node& trkpt) {
  const pugi::xml_node ext = xml_child(trkpt, "extensions");
  if (!ext) return 0;
  double v = 0;
  const pugi::xml_node hr = xml_descendant(ext, "hr");
  // A missing or unusable heart rate gives 0 and does not refuse the point. The range is tested
  // before rounding, so 255.4 is turned away, not rounded down to 255.
  if (!hr || !xml_decimal(hr.child_value(), v) || v < 1 || v > HEART_MAX) return 0;
  return static_cast<int>(std::lround(v));
}

bool read_point(const pugi::xml_node& trkpt, int segment, const std::string& what, Point& p,
                std::string& error) {
  p.segment = segment;
  if (!xml_decimal(trkpt.attribute("lat").value(), p.lat) ||
      !xml_decimal(trkpt.attribute("lon").value(), p.lon) || std::fabs(p.lat) > 90 ||
      std::fabs(p.lon) > 180) {
    return (error = what + " has no position", false);
  }
  const pugi::xml_node time = xml_child(trkpt, "time");
  if (!time) return (error = what + " has no time", false);
  if (!import_parse_time(time.child_value(), p.time)) {
    return (error = what + ": \"" + time.child_value() + "\" is not a date and time", false);
  }
  p.heart = point_heart(trkpt);
  return true;
}

bool read_points(const pugi::xml_node& trk, const std::string& what, std::vector<Point>& points,
                 std::string& error) {
  int segment = 0;
  for (pugi::xml_node seg = trk.first_child(); seg; seg = seg.next_sibling()) {
    if (std::string(xml_local_name(seg)) != "trkseg") continue;
    ++segment;
    for (pugi::xml_node pt = seg.first_child(); pt; pt = pt.next_sibling()) {
      if (std::string(xml_local_name(pt)) != "trkpt") continue;
      Point p;
      const std::string name = what + ", point " + std::to_string(points.size() + 1);
      if (!read_point(pt, segment, name, p, error)) return false;
      // Equal times pass. The check reaches across segments too, so measure gets no negative step
      // in time.
      if (!points.empty() && p.time.utc < points.back().time.utc) {
        return (error = name + ": its time is earlier than the point before it", false);
      }
      points.push_back(p);
    }
  }
  if (points.size() < 2) return (error = what + " has fewer than two points", false);
  return true;
}

void measure(const std::vector<Point>& points, const TrackOptions& options, ImportedRide& ride) {
  double metres = 0;
  double moving = 0;
  long heartSum = 0;
  int heartCount = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    if (p.heart > 0) {
      heartSum += p.heart;
      ++heartCount;
      if (p.heart > ride.heartMax) ride.heartMax = p.heart;
    }
    // The first point has no step behind it, but its heart rate above still counts.
    if (i == 0) continue;
    const Point& q = points[i - 1];
    const double step = import_great_circle_m(q.lat, q.lon, p.lat, p.lon);
    const double seconds = p.time.utc - q.time.utc;
    metres += step;
    // Distance counts every step, but moving time leaves out a change of segment, a long gap and a
    // step that is too slow: a stop adds its metres and not its seconds.
    if (p.segment == q.segment && seconds > 0 && seconds <= GPX_MOVING_GAP_MAX &&
        step >= GPX_MOVING_SPEED_MIN * seconds) {
      moving += seconds;
    }
  }
  const double elapsed = points.back().time.utc - points.front().time.utc;
  ride.distanceKm = metres / 1000;
  ride.seconds = std::lround(options.time == TrackTime::MOVING ? moving : elapsed);
  // Points without a heart rate stay out of the average: 120, 0 and 125 give 245 / 2 = 122.5,
  // rounded to 123. With none at all the division is skipped.
  if (heartCount > 0) {
    ride.heartAverage = static_cast<int>(std::lround(static_cast<double>(heartSum) / heartCount));
  }
}

}  // namespace

TrackRead gpx_read(const char* path, const pugi::xml_node& root, const TrackOptions& options) {
  TrackRead out;
  int index = 0;
  for (pugi::xml_node trk = root.first_child(); trk; trk = trk.next_sibling()) {
    if (std::string(xml_local_name(trk)) != "trk") continue;
    const std::string what = "track " + std::to_string(++index);
    std::vector<Point> points;
    std::string error;
    ImportedRide ride;
    ride.where = std::string(path) + ": " + what;
    // The order matters: front() needs the points that read_points has just found.
    if (!read_points(trk, what, points, error) ||
        !import_set_date(ride, points.front().time, error)) {
      // Errors from read_points already begin with the track's name; the prefix goes on those that
      // lack it.
      if (error.rfind(what, 0) != 0) error = what + ": " + error;
      return TrackRead{{}, import_refusal(path, error)};
    }
    measure(points, options, ride);
    out.rides.push_back(ride);
  }
  if (index == 0) out.error = import_refusal(path, "a GPX file without tracks");
  return out;
}
