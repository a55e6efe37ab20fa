/*
 * Checks import_read_track from end to end by writing small documents to a temporary directory and
 * comparing the rides or the exact refusal. The helpers nest as the formats do: trkpt inside seg,
 * trk and gpx, and lap inside activity and tcx. Two tables drive the main tests, one of documents
 * with the rides they must give and one of documents with the reason they must be refused. A last
 * test covers paths that cannot be opened or read at all.
 */
#include "import/track_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

// A step of 0.001 degrees along a meridian is 111.19508 m on the sphere of
// the Earth's mean radius (6371008.8 m × 0.001 × π / 180).
constexpr double STEP_M = 111.19508;

// A null time or hr leaves its element out, which is how the cases without times or heart rates
// are made. The longitude is fixed, so points differ only along a meridian and distances are
// multiples of STEP_M. std::to_string writes six decimals, enough for steps of 0.001 degrees.
std::string trkpt(double lat, const char* time, const char* hr = nullptr) {
  std::string s = "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"10.5\"><ele>12</ele>";
  if (time) s += std::string("<time>") + time + "</time>";
  if (hr) {
    s += std::string("<extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>") + hr +
         "</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions>";
  }
  return s + "</trkpt>\n";
}

// Declares the gpxtpx prefix that trkpt uses for heart rates; the extension elements would
// otherwise have an undeclared prefix.
std::string gpx(const std::string& tracks) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"by hand\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
         " xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n" +
         tracks + "</gpx>\n";
}

std::string trk(const std::string& segments) {
  return "<trk><name>Ride</name>" + segments + "</trk>\n";
}
// One call makes one segment; passing several to trk puts a segment break between them.
std::string seg(const std::string& points) { return "<trkseg>\n" + points + "</trkseg>\n"; }

// Null arguments leave their elements out, but StartTime is written even when empty, so a lap
// without a start is made with "". Numbers are passed as text so that a case can also give a value
// to be refused, such as "-1".
std::string lap(const char* start, const char* seconds, const char* metres, const char* avg,
                const char* max) {
  std::string s = "<Lap StartTime=\"" + std::string(start) + "\">";
  if (seconds) s += std::string("<TotalTimeSeconds>") + seconds + "</TotalTimeSeconds>";
  if (metres) s += std::string("<DistanceMeters>") + metres + "</DistanceMeters>";
  if (avg)
    s += std::string("<AverageHeartRateBpm><Value>") + avg + "</Value></AverageHeartRateBpm>";
  if (max)
    s += std::string("<MaximumHeartRateBpm><Value>") + max + "</Value></MaximumHeartRateBpm>";
  return s + "<Intensity>Active</Intensity><TriggerMethod>Manual</TriggerMethod></Lap>\n";
}

std::string tcx(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<TrainingCenterDatabase "
         "xmlns=\"http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2\">\n" +
         body + "</TrainingCenterDatabase>\n";
}

// A null id leaves the Id out, so the start has to come from the first lap.
std::string activity(const char* id, const std::string& laps) {
  return std::string("<Activity Sport=\"Biking\">") +
         (id ? std::string("<Id>") + id + "</Id>" : "") + laps + "</Activity>\n";
}

// What one ride must hold. The distance is in metres here but in kilometres in ImportedRide, and
// both times are listed because each document is read once for either.
struct Expected {
  int year, month, day;
  double metres;
  long moving, elapsed;
  int heartAverage, heartMax;
  const char* where;  // after "FILE: "
};

// One document and the rides it must give, in the order they stand in it.
struct ReadCase {
  const char* name;
  std::string text;
  std::vector<Expected> rides;
};

// How some GPX figures come about. In the case with a stop, the steps last 20, 20, 120 and 20 s
// and the 120 s step covers no ground, so 60 s are moving and 180 s elapsed. The step of 400 s
// covers 1112 m, fast enough at 2.8 m/s but longer than 300 s, so only the last 20 s move. Across
// the segment break three steps of distance count, but only 20 + 20 s of moving time. The three
// heart rates 120, 130 and 141 average 130.3, expected as 130.
std::vector<ReadCase> read_cases() {
  // Two points one step and 20 s apart, shared by the cases where the track itself does not
  // matter.
  const std::string ride =
      trkpt(60.000, "2024-05-04T06:00:00Z") + trkpt(60.001, "2024-05-04T06:00:20Z");
  // The zone cases lie on different days in UTC: 23:59:50-02:00 is already 5 May there, and
  // 01:00:00+0200 is still 4 May, yet the written day is expected. From .250 to 20.750 is 20.5 s,
  // which rounds up to 21. For TCX, laps of 1800 and 1200.4 s give 3000 s moving, while the second
  // one's end at 11:00:00.4 gives 3600 s elapsed. The course has 40 s in its lap, but its track
  // points lie 60 s apart.
  return {
      // --- GPX
      {"a stop is elapsed time but not moving time",
       gpx(trk(seg(trkpt(60.000, "2024-05-04T06:00:00Z") + trkpt(60.001, "2024-05-04T06:00:20Z") +
                   trkpt(60.002, "2024-05-04T06:00:40Z") + trkpt(60.002, "2024-05-04T06:02:40Z") +
                   trkpt(60.003, "2024-05-04T06:03:00Z")))),
       {{2024, 5, 4, 3 * STEP_M, 60, 180, 0, 0, "track 1"}}},
      {"a step longer than five minutes is a pause however far it goes",
       gpx(trk(seg(trkpt(60.000, "2024-05-04T06:00:00Z") + trkpt(60.010, "2024-05-04T06:06:40Z") +
                   trkpt(60.011, "2024-05-04T06:07:00Z")))),
       {{2024, 5, 4, 11 * STEP_M, 20, 420, 0, 0, "track 1"}}},
      {"the distance crosses a segment break, the moving time does not",
       gpx(trk(seg(ride) +
               seg(trkpt(60.002, "2024-05-04T06:00:40Z") + trkpt(60.003, "2024-05-04T06:01:00Z")))),
       {{2024, 5, 4, 3 * STEP_M, 40, 60, 0, 0, "track 1"}}},
      {"heart rates of the points that have one",
       gpx(trk(seg(trkpt(60.000, "2024-05-04T06:00:00Z", "120") +
                   trkpt(60.001, "2024-05-04T06:00:20Z") +
                   trkpt(60.002, "2024-05-04T06:00:40Z", "130") +
                   trkpt(60.003, "2024-05-04T06:01:00Z", "141")))),
       {{2024, 5, 4, 3 * STEP_M, 60, 60, 130, 141, "track 1"}}},
      {"the date on the clock the time is written in, west of UTC",
       gpx(trk(seg(trkpt(60.000, "2024-05-04T23:59:50-02:00") +
                   trkpt(60.001, "2024-05-05T00:00:10-02:00")))),
       {{2024, 5, 4, STEP_M, 20, 20, 0, 0, "track 1"}}},
      {"the date on the clock the time is written in, east of UTC",
       gpx(trk(seg(trkpt(60.000, "2024-05-05T01:00:00+0200") +
                   trkpt(60.001, "2024-05-05T01:00:20+0200")))),
       {{2024, 5, 5, STEP_M, 20, 20, 0, 0, "track 1"}}},
      {"a time without a zone is taken as written",
       gpx(trk(seg(trkpt(60.000, "2024-05-04T23:59:50") + trkpt(60.001, "2024-05-05T00:00:10")))),
       {{2024, 5, 4, STEP_M, 20, 20, 0, 0, "track 1"}}},
      {"fractions of a second",
       gpx(trk(seg(trkpt(60.000, "2024-05-04T06:00:00.250Z") +
                   trkpt(60.001, "2024-05-04T06:00:20.750Z")))),
       {{2024, 5, 4, STEP_M, 21, 21, 0, 0, "track 1"}}},
      {"two tracks give two rides",
       gpx(trk(seg(ride)) +
           trk(seg(trkpt(60.000, "2024-05-06T18:00:00Z") + trkpt(60.002, "2024-05-06T18:00:40Z")))),
       {{2024, 5, 4, STEP_M, 20, 20, 0, 0, "track 1"},
        {2024, 5, 6, 2 * STEP_M, 40, 40, 0, 0, "track 2"}}},
      {"namespaces bound to any prefix, after a byte-order mark",
       "\xEF\xBB\xBF<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\" "
       "xmlns:ns3=\"x\"><g:trk><g:trkseg>"
       "<g:trkpt lat=\"60.000\" lon=\"10.5\"><g:time>2024-05-04T06:00:00Z</g:time><g:extensions>"
       "<ns3:TrackPointExtension><ns3:hr>99</ns3:hr></ns3:TrackPointExtension></g:extensions></"
       "g:trkpt>"
       "<g:trkpt lat=\"60.001\" lon=\"10.5\"><g:time>2024-05-04T06:00:20Z</g:time></g:trkpt>"
       "</g:trkseg></g:trk></g:gpx>",
       {{2024, 5, 4, STEP_M, 20, 20, 99, 99, "track 1"}}},
      // --- TCX
      {"an activity's laps: their sums, a pause between them, heart rates weighted by time",
       tcx("<Activities>" +
           activity("2024-05-04T10:00:00Z",
                    lap("2024-05-04T10:00:00Z", "1800", "15000", "140", "160") +
                        lap("2024-05-04T10:40:00Z", "1200.4", "9000.5", "150", "175")) +
           "</Activities>"),
       {{2024, 5, 4, 24000.5, 3000, 3600, 144, 175, "activity 1"}}},
      {"two activities give two rides; without an Id the first lap starts; the Id's clock dates",
       tcx("<Activities>" +
           activity(nullptr, lap("2024-05-04T10:00:00Z", "600", "5000", nullptr, nullptr)) +
           activity("2024-05-05T01:00:00+02:00",
                    lap("2024-05-04T23:00:00Z", "60", "100", nullptr, nullptr)) +
           "</Activities>"),
       {{2024, 5, 4, 5000, 600, 600, 0, 0, "activity 1"},
        {2024, 5, 5, 100, 60, 60, 0, 0, "activity 2"}}},
      {"a course: the start and end from its track",
       tcx("<Courses><Course><Name>Ride</Name><Lap><TotalTimeSeconds>40</TotalTimeSeconds>"
           "<DistanceMeters>222.6</DistanceMeters></Lap><Track>"
           "<Trackpoint><Time>2024-05-04T06:00:00Z</Time></Trackpoint>"
           "<Trackpoint><Time>2024-05-04T06:01:00Z</Time></Trackpoint></Track></Course></Courses>"),
       {{2024, 5, 4, 222.6, 40, 60, 0, 0, "course 1"}}},
  };
}

// Each call writes to the same name, which has no extension, so the kind can be told only from the
// content.
TrackRead read_text(const TempDir& dir, const std::string& text, TrackTime time) {
  write_file(dir.file("ride"), text);
  TrackOptions options;
  options.time = time;
  return import_read_track(dir.file("ride").c_str(), options);
}

TEST(ImportReadTrack, ReadsTheRidesOfGpxAndTcx) {
  TempDir dir;
  for (const ReadCase& c : read_cases()) {
    // Adds the case's name to a failure message, since the assertions below are shared by the
    // whole table.
    SCOPED_TRACE(c.name);
    // Reading the same document under both options shows that only the seconds depend on the
    // choice.
    for (TrackTime time : {TrackTime::MOVING, TrackTime::ELAPSED}) {
      const TrackRead r = read_text(dir, c.text, time);
      EXPECT_EQ(r.error, "");
      // This must stop the test on a mismatch: the loop below indexes r.rides by the expected
      // count and would run past its end.
      ASSERT_EQ(r.rides.size(), c.rides.size());
      for (size_t i = 0; i < c.rides.size(); ++i) {
        const ImportedRide& got = r.rides[i];
        const Expected& want = c.rides[i];
        // The date is compared as one number, such as 20240504, so a failure shows the whole day
        // at once.
        EXPECT_EQ(got.year * 10000 + got.month * 100 + got.day,
                  want.year * 10000 + want.month * 100 + want.day);
        // One centimetre leaves room for STEP_M being rounded to five decimals, even over eleven
        // steps.
        EXPECT_NEAR(got.distanceKm * 1000, want.metres, 0.01);
        EXPECT_EQ(got.seconds, time == TrackTime::MOVING ? want.moving : want.elapsed);
        EXPECT_EQ(got.heartAverage, want.heartAverage);
        EXPECT_EQ(got.heartMax, want.heartMax);
        EXPECT_EQ(got.where, dir.file("ride") + ": " + want.where);
      }
    }
  }
}

// One document and the reason it must be refused for; the path in front is added by the test.
struct RefusalCase {
  const char* name;
  std::string text;
  const char* reason;  // after "FILE: "
};

// The messages are compared in full, so rewording a refusal in a reader means changing its case
// here too. That includes the parser's own description and byte offset for broken XML.
TEST(ImportReadTrack, RefusesADamagedOrForeignFileWithItsNameAndTheReason) {
  // One good point, put before a bad one so that the message must name point 2, or used alone for
  // a track that is too short.
  const std::string ok = trkpt(60.000, "2024-05-04T06:00:00Z");
  // Some cases pin which check answers. A distance of "-1" is reported like a missing one, and
  // "morning" as Id with an empty StartTime leaves no start at all. In the case with a bad second
  // track the first is complete, so the refusal must also discard a ride that could be read.
  const std::vector<RefusalCase> cases = {
      // --- any file
      {"an empty file", "", "an empty file"},
      {"a text file", "date;km\n2024-05-04;23\n", "neither a GPX, a TCX nor a FIT file"},
      {"an XML file of another kind", "<?xml version=\"1.0\"?><kml><Document/></kml>",
       "an XML file that is neither GPX nor TCX (its root is <kml>)"},
      {"broken XML", "<gpx><trk><trkseg>", "damaged XML: Start-end tags mismatch at byte 17"},
      // --- GPX
      {"a GPX without times", gpx(trk(seg(trkpt(60.0, nullptr) + trkpt(60.001, nullptr)))),
       "track 1, point 1 has no time"},
      {"a time that is none", gpx(trk(seg(ok + trkpt(60.001, "yesterday")))),
       "track 1, point 2: \"yesterday\" is not a date and time"},
      {"a time that goes back", gpx(trk(seg(ok + trkpt(60.001, "2024-05-04T05:59:59Z")))),
       "track 1, point 2: its time is earlier than the point before it"},
      {"a point without a position",
       gpx(trk(seg(ok + "<trkpt lat=\"60\"><time>2024-05-04T06:01:00Z</time></trkpt>"))),
       "track 1, point 2 has no position"},
      {"a track of one point", gpx(trk(seg(ok))), "track 1 has fewer than two points"},
      {"a GPX without tracks",
       gpx("<wpt lat=\"60\" lon=\"10\"><time>2024-05-04T06:00:00Z</time></wpt>"),
       "a GPX file without tracks"},
      {"a date the log cannot hold",
       gpx(trk(seg(trkpt(60, "1899-12-31T12:00:00Z") + trkpt(60.001, "1899-12-31T12:01:00Z")))),
       "track 1: the ride's date 1899-12-31 is outside the years 1900-2099 that a log holds"},
      {"a bad second track refuses the file",
       gpx(trk(seg(ok + trkpt(60.001, "2024-05-04T06:00:20Z"))) + trk(seg(ok))),
       "track 2 has fewer than two points"},
      // --- TCX
      {"a TCX without activities", tcx("<Activities/>"), "a TCX file without activities"},
      {"an activity without laps",
       tcx("<Activities>" + activity("2024-05-04T10:00:00Z", "") + "</Activities>"),
       "activity 1 has no lap"},
      {"a lap without its time",
       tcx("<Activities>" +
           activity("2024-05-04T10:00:00Z",
                    lap("2024-05-04T10:00:00Z", nullptr, "10", nullptr, nullptr)) +
           "</Activities>"),
       "activity 1, lap 1 has no TotalTimeSeconds"},
      {"a lap without its distance",
       tcx("<Activities>" +
           activity("2024-05-04T10:00:00Z",
                    lap("2024-05-04T10:00:00Z", "10", "-1", nullptr, nullptr)) +
           "</Activities>"),
       "activity 1, lap 1 has no DistanceMeters"},
      {"an activity without a start",
       tcx("<Activities>" + activity("morning", lap("", "10", "10", nullptr, nullptr)) +
           "</Activities>"),
       "activity 1 has no start time"},
  };
  TempDir dir;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One time option is enough, as the expected reasons do not depend on it.
    const TrackRead r = read_text(dir, c.text, TrackTime::MOVING);
    EXPECT_EQ(r.error, dir.file("ride") + ": " + c.reason);
    // An error must come without rides, or a caller could take in part of a refused file.
    EXPECT_TRUE(r.rides.empty());
  }
}

// Failures of the file system, before any content is seen. The expected texts are those strerror
// gives on Linux.
TEST(ImportReadTrack, RefusesAFileItCannotOpen) {
  TempDir dir;
  const TrackRead r = import_read_track(dir.file("missing.gpx").c_str(), TrackOptions{});
  EXPECT_EQ(r.error, dir.file("missing.gpx") + ": cannot be opened: No such file or directory");
  // A directory can be opened for reading there, so it passes the first check in read_whole and
  // fails only at fread, with the other message.
  const TrackRead d = import_read_track(dir.path().c_str(), TrackOptions{});
  EXPECT_EQ(d.error, dir.path() + ": cannot be read: Is a directory");
}

}  // namespace
