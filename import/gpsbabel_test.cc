// The readers meet files they did not write: the GPX fixtures converted by
// gpsbabel into TCX (as activities and as courses) and FIT, in a fresh
// folder at test time. Every form of a track gives the same rides: the same
// dates, distances within DISTANCE_TOLERANCE (gpsbabel measures on another
// sphere, and TCX and FIT keep centimetres) and times within
// SECONDS_TOLERANCE (the files keep milliseconds or fractions).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/track_file.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

namespace {

constexpr double DISTANCE_TOLERANCE = 0.005;  // of the GPX track's distance
constexpr long SECONDS_TOLERANCE = 1;

// gpsbabel on the PATH, or empty.
std::string find_gpsbabel() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/gpsbabel";
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111))
      return candidate;
    start = end + 1;
  }
  return "";
}

struct Form {
  const char* name;
  const char* format;  // gpsbabel's output format and its options
  const char* file;
};

const Form FORMS[] = {
    {"TCX activities", "gtrnctr,course=0", "out.tcx"},
    {"TCX courses", "gtrnctr", "course.tcx"},
    {"FIT", "garmin_fit", "out.fit"},
};

class GpsbabelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    gpsbabel_ = find_gpsbabel();
    if (gpsbabel_.empty())
      GTEST_SKIP() << "gpsbabel is not installed: the converted track files are not tested";
  }

  // The fixture converted to the form, in the test's folder.
  std::string convert(const std::string& gpx, const Form& form) {
    const std::string out = dir_.file(form.file);
    const RunResult r =
        run_program(gpsbabel_, {"-t", "-i", "gpx", "-f", gpx, "-o", form.format, "-F", out});
    EXPECT_EQ(r.status, 0) << r.err;
    return out;
  }

  std::string gpsbabel_;
  TempDir dir_;
};

TrackRead read(const std::string& path, TrackTime time) {
  TrackOptions options;
  options.time = time;
  return import_read_track(path.c_str(), options);
}

void expect_same_rides(const TrackRead& gpx, const TrackRead& other, bool heartRates) {
  ASSERT_EQ(other.error, "");
  ASSERT_EQ(other.rides.size(), gpx.rides.size());
  for (size_t i = 0; i < gpx.rides.size(); ++i) {
    SCOPED_TRACE(other.rides[i].where);
    const ImportedRide& a = gpx.rides[i];
    const ImportedRide& b = other.rides[i];
    EXPECT_EQ(b.year * 10000 + b.month * 100 + b.day, a.year * 10000 + a.month * 100 + a.day);
    EXPECT_NEAR(b.distanceKm, a.distanceKm, a.distanceKm * DISTANCE_TOLERANCE);
    EXPECT_LE(std::labs(b.seconds - a.seconds), SECONDS_TOLERANCE);
    if (heartRates) {
      EXPECT_NEAR(b.heartAverage, a.heartAverage, 1);
      EXPECT_EQ(b.heartMax, a.heartMax);
    }
  }
}

TEST_F(GpsbabelFiles, EveryFormOfATrackGivesTheSameRides) {
  for (const char* fixture : {"commute.gpx", "two_rides.gpx"}) {
    const std::string gpx = src_path(std::string("tests/fixtures/import/") + fixture);
    const TrackRead elapsed = read(gpx, TrackTime::ELAPSED);
    ASSERT_EQ(elapsed.error, "");
    for (const Form& form : FORMS) {
      SCOPED_TRACE(std::string(fixture) + " as " + form.name);
      // gpsbabel writes no heart rates into FIT files.
      expect_same_rides(elapsed, read(convert(gpx, form), TrackTime::ELAPSED),
                        std::string(form.format) != "garmin_fit");
    }
  }
}

TEST_F(GpsbabelFiles, TheMovingTimeLeavesOutStopsThatConvertedTotalsKeep) {
  // The commute never stops: its moving time is what every form gives. The
  // ride out stops for 240 s and breaks its recording for 120 s (560 s in
  // all, 200 s moving); the ride back never stops. The converter's totals
  // keep the stop.
  const std::string commute = src_path("tests/fixtures/import/commute.gpx");
  const std::string two = src_path("tests/fixtures/import/two_rides.gpx");
  for (const Form& form : FORMS) {
    SCOPED_TRACE(form.name);
    expect_same_rides(read(commute, TrackTime::MOVING),
                      read(convert(commute, form), TrackTime::MOVING), false);
    const TrackRead gpx = read(two, TrackTime::MOVING);
    const TrackRead other = read(convert(two, form), TrackTime::MOVING);
    ASSERT_EQ(gpx.rides.size(), 2u);
    ASSERT_EQ(other.rides.size(), 2u);
    EXPECT_EQ(gpx.rides[0].seconds, 200);
    EXPECT_EQ(other.rides[0].seconds, 560);
    EXPECT_EQ(gpx.rides[1].seconds, other.rides[1].seconds);
  }
}

TEST_F(GpsbabelFiles, ADamagedFitFileIsRefused) {
  const std::string fit = convert(src_path("tests/fixtures/import/commute.gpx"), FORMS[2]);
  const std::string bytes = read_file(fit);
  ASSERT_GT(bytes.size(), 40u);
  struct Damage {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  std::string flipped = bytes;
  flipped[30] = static_cast<char>(flipped[30] ^ 0x01);
  const std::vector<Damage> cases = {
      {"cut in half", bytes.substr(0, bytes.size() / 2), ": truncated: "},
      {"without its CRC", bytes.substr(0, bytes.size() - 2), ": truncated: "},
      {"a bit flipped in a record", flipped, ": bad CRC: the records do not match their checksum"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    const std::string path = dir_.file("damaged.fit");
    write_file(path, d.bytes);
    const TrackRead r = read(path, TrackTime::MOVING);
    EXPECT_EQ(r.error.rfind(path + d.reason, 0), 0u) << r.error;
    EXPECT_TRUE(r.rides.empty());
  }
}

}  // namespace
