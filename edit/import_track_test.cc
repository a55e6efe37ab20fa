// Rides from track files into entries, with the track readers replaced at
// link time by rides this test makes: each ride's day, distance, time and
// heart rates reach the entry; the time the option asks for is read; the
// same ride from two files is taken once; a file the reader refuses
// changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "edit/edit_log.h"
#include "edit/exit_status.h"
#include "edit/record_fields.h"
#include "import/track_file.h"
#include "textdb/loader.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

// The rides of the files this test names by their last letters, as a
// reader would give them.
TrackRead import_read_track(const char* path, const TrackOptions& options) {
  const std::string p = path;
  const bool elapsed = options.time == TrackTime::ELAPSED;
  TrackRead read;
  if (p.ends_with("ride.gpx")) {
    read.rides.push_back({1994, 6, 1, 42.1234, elapsed ? 6000 : 5400, 141, 172, p + ": track 1"});
    read.rides.push_back({1994, 6, 2, 8.5, elapsed ? 2000 : 1800, 0, 0, p + ": track 2"});
  } else if (p.ends_with("ride.fit")) {
    // The first ride again, as another device measured it.
    read.rides.push_back({1994, 6, 1, 42.31, elapsed ? 6003 : 5403, 140, 172, p + ": session 1"});
  } else if (p.ends_with("day.tcx")) {
    read.rides.push_back({1994, 2, 30, 10, 600, 0, 0, p + ": activity 1"});
  } else {
    read.error = p + ": not a track this test knows";
  }
  return read;
}

namespace {

// Files that look like tracks: XML, or a FIT file's header.
std::vector<std::string> track_files(const TempDir& dir, const std::vector<const char*>& names) {
  std::vector<std::string> paths;
  for (const std::string name : names) {
    paths.push_back(dir.file(name));
    write_file(paths.back(), name.ends_with(".fit") ? std::string("\x0e\x10\x6c\x00\x00\x00\x00\x00.FIT\x00\x00", 14)
                                                    : std::string("<?xml version=\"1.0\"?>\n"));
  }
  return paths;
}

struct Outcome {
  int status;
  std::string err;
};

Outcome import(const std::string& log, const std::vector<std::string>& files, bool elapsed) {
  EditRequest req;
  req.name = log;
  req.action = EditAction::IMPORT;
  req.files = files;
  req.elapsed = elapsed;
  req.bike = "Landevei";
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::tmpfile(), &std::fclose);
  std::unique_ptr<FILE, int (*)(FILE*)> err(std::tmpfile(), &std::fclose);
  const int status = edit_run(req, out.get(), err.get());
  current_database = nullptr;
  std::rewind(err.get());
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, err.get())) > 0) text.append(buf, n);
  return {status, text};
}

// The new entries (those after the sample's seven), one line each.
std::vector<std::string> new_rides(const std::string& log) {
  Database db;
  EXPECT_EQ(load_database(db, log.c_str(), ".zr1"), 1);
  std::vector<std::string> rides;
  for (const TrainingEntry* e = db.entryHead; e != nullptr; e = e->next) {
    if (e->id <= 7) continue;
    std::string ride;
    for (const char* f : {"date", "distance_km", "time_hms", "h1", "h2", "h3", "bike"}) {
      ride += (ride.empty() ? "" : " ") + edit_field_text(Section::ENTRY, e, db, f);
    }
    rides.push_back(ride);
  }
  current_database = nullptr;
  return rides;
}

TEST(ImportTrack, EachRideOfTheFilesIsAnEntryOnce) {
  const struct {
    const char* name;
    std::vector<const char*> files;
    bool elapsed;
    std::vector<std::string> rides;
    const char* skipped;
  } cases[] = {
      {"moving time", {"ride.gpx"}, false,
       {"1994-06-01 42.12 1:30:00 0 141 172 Landevei", "1994-06-02 8.50 0:30:00 0 0 0 Landevei"},
       nullptr},
      {"elapsed time", {"ride.gpx"}, true,
       {"1994-06-01 42.12 1:40:00 0 141 172 Landevei", "1994-06-02 8.50 0:33:20 0 0 0 Landevei"},
       nullptr},
      {"the same ride from two devices", {"ride.gpx", "ride.fit"}, false,
       {"1994-06-01 42.12 1:30:00 0 141 172 Landevei", "1994-06-02 8.50 0:30:00 0 0 0 Landevei"},
       "ride.fit: session 1: skipped, the same ride as "},
  };
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("mylog.zr1"), log);
    const Outcome done = import(dir.file("mylog"), track_files(dir, c.files), c.elapsed);
    ASSERT_EQ(done.status, EXIT_OK) << done.err;
    EXPECT_EQ(new_rides(dir.file("mylog")), c.rides);
    if (c.skipped != nullptr) {
      EXPECT_NE(done.err.find(dir.file(c.skipped)), std::string::npos) << done.err;
    }
  }
}

TEST(ImportTrack, ARideOrFileThatCannotBeTakenChangesNothing) {
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  const struct {
    const char* file;
    const char* cause;
  } cases[] = {
      {"other.gpx", "other.gpx: not a track this test knows"},
      {"day.tcx", "day.tcx: activity 1: date=1994-02-30: there is no day 30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    write_file(dir.file("mylog.zr1"), log);
    const Outcome done = import(dir.file("mylog"), track_files(dir, {"ride.gpx", c.file}), false);
    EXPECT_EQ(done.status, EXIT_REFUSED);
    EXPECT_NE(done.err.find(dir.file(c.cause)), std::string::npos) << done.err;
    EXPECT_EQ(read_file(dir.file("mylog.zr1")), log);
  }
}

}  // namespace
