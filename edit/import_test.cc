// Tests of zr1edit import and merge: the entries CSV of generated logs comes
// back row for row through an import into an empty log, in both dialects;
// rides the log holds already are left out and named; refused imports and
// merges leave the log and its backup as they were; merges take every entry
// of both logs once, with references to the same names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

#include "db/database.h"
#include "edit/edit_log.h"
#include "edit/exit_status.h"
#include "edit/record_fields.h"
#include "textdb/loader.h"
#include "tests/support/files.h"
#include "tests/support/edit_outcome.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"

namespace {

using Outcome = EditOutcome;

Outcome edit(const EditRequest& req) { return edit_outcome(req); }

EditRequest import_of(const std::string& log, const std::vector<std::string>& files) {
  EditRequest req;
  req.name = log;
  req.action = EditAction::IMPORT;
  req.files = files;
  return req;
}

EditRequest merge_of(const std::string& log, const std::string& other) {
  EditRequest req = import_of(log, {other});
  req.action = EditAction::MERGE;
  return req;
}

// The entries table the built zrbdump writes of a text log.
std::string entries_csv(const TempDir& dir, const std::string& log) {
  if (!file_exists(dir.file("kv.err"))) write_file(dir.file("kv.err"), read_file(catalogue_path()));
  RunOptions o;
  o.env.push_back({"KVDIR", dir.path()});
  const RunResult r = run_program(bin_path("zrbdump"), {"--csv", "entries", log}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

GenOptions generated(uint32_t seed, int entries, bool odd) {
  GenOptions o;
  o.seed = seed;
  o.entries = entries;
  o.odd = odd;
  o.order = seed % 2 == 0 ? GenOrder::SHUFFLED : GenOrder::SORTED;
  return o;
}

// The same setup and rating scale as the log of those options, no records.
std::string empty_like(GenOptions o) {
  o.entries = o.bikes = o.trails = o.types = o.goals = o.calendar = 0;
  return gen_zr1(o);
}

// A CSV of the decimal-comma dialect with the same cells: ';' between
// fields, ',' in numbers, quotes where a cell holds ';' or '"'.
std::string semicolon_dialect(const std::string& csv) {
  std::string out;
  std::string cell;
  bool quoted = false;
  bool was_quoted = false;
  const auto flush = [&](char end) {
    const bool number = !was_quoted && !cell.empty() &&
                        cell.find_first_not_of("0123456789.-+e") == std::string::npos &&
                        cell.find_first_of("0123456789") != std::string::npos;
    if (number) std::replace(cell.begin(), cell.end(), '.', ',');
    if (cell.find_first_of(";\"") != std::string::npos) {
      std::string q = "\"";
      for (char c : cell) q += c == '"' ? std::string("\"\"") : std::string(1, c);
      cell = q + "\"";
    }
    out += cell;
    out += end;
    cell.clear();
    was_quoted = false;
  };
  for (size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = was_quoted = true;
    } else if (c == ',') {
      flush(';');
    } else if (c == '\n') {
      if (!cell.empty() && cell.back() == '\r') cell.pop_back();
      flush('\n');
    } else {
      cell += c;
    }
  }
  return out;
}

// --- The spreadsheet round trip.

TEST(Import, TheEntriesCsvOfALogComesBackRowForRowInAnEmptyLog) {
  for (bool odd : {false, true}) {
    for (uint32_t seed : {1u, 2u, 7u}) {
      SCOPED_TRACE(std::string(odd ? "odd" : "canonical") + " log, seed " + std::to_string(seed));
      const GenOptions o = generated(seed, 30, odd);
      TempDir dir;
      write_file(dir.file("full.zr1"), gen_zr1(o));
      const std::string csv = entries_csv(dir, dir.file("full.zr1"));
      write_file(dir.file("rows.csv"), csv);
      write_file(dir.file("rows;.csv"), semicolon_dialect(csv));
      for (const char* table : {"rows.csv", "rows;.csv"}) {
        SCOPED_TRACE(table);
        write_file(dir.file("new.zr1"), empty_like(o));
        EditRequest req = import_of(dir.file("new"), {dir.file(table)});
        req.create = true;
        const Outcome done = edit(req);
        ASSERT_EQ(done.status, EXIT_OK) << done.err;
        EXPECT_EQ(entries_csv(dir, dir.file("new.zr1")), csv);

        // The same file again adds nothing and writes nothing.
        const std::string imported = read_file(dir.file("new.zr1"));
        const Outcome again = edit(req);
        ASSERT_EQ(again.status, EXIT_OK) << again.err;
        EXPECT_NE(again.err.find("nothing added; 30 skipped as duplicates"), std::string::npos)
            << again.err;
        EXPECT_EQ(read_file(dir.file("new.zr1")), imported);
      }
    }
  }
}

TEST(Import, ADryRunShowsTheDiffAndTheSummaryAndWritesNothing) {
  TempDir dir;
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  write_file(dir.file("mylog.zr1"), log);
  write_file(dir.file("rides.csv"),
             "date,bike,distance_km,time_hms\n"
             "1994-06-01,Landevei,61.25,2:05:00\n"
             "1994-05-07,Landevei,50.5,1:45:00\n");
  EditRequest req = import_of(dir.file("mylog"), {dir.file("rides.csv")});
  req.dryRun = true;
  const Outcome done = edit(req);
  ASSERT_EQ(done.status, EXIT_OK) << done.err;
  EXPECT_EQ(read_file(dir.file("mylog.zr1")), log);
  EXPECT_EQ(done.out.rfind("--- " + dir.file("mylog.zr1") + "\n+++ ", 0), 0u) << done.out;
  EXPECT_NE(done.out.find("\n+{I=008, D=(1994,6,1), R=(2,0,0,0), t=  7500"), std::string::npos)
      << done.out;
  EXPECT_NE(done.err.find("rides.csv: line 3: skipped, the same ride as training entry 7 of "
                          "the log (1994-05-07, 50.50 km, 1:45:00)"),
            std::string::npos)
      << done.err;
  EXPECT_NE(done.err.find("1 training entry would be added; 1 skipped as a duplicate"),
            std::string::npos)
      << done.err;
}

// --- Duplicates. The sample's entry 7: 1994-05-07, 50.50 km, 1:45:00.

TEST(Import, RidesTheLogHoldsAlreadyAreSkippedAndNamed) {
  const struct {
    const char* name;
    std::vector<const char*> rows;  // date,distance_km,time_s
    bool allowDuplicates;
    int added;
    std::vector<const char*> skipped;  // what the report says of each
  } cases[] = {
      {"the same ride twice in one file", {"1994-06-01,40,3600", "1994-06-01,40,3600"}, false, 1,
       {"line 3: skipped, the same ride as "}},
      {"a ride in the log already", {"1994-05-07,50.5,6300"}, false, 0,
       {"line 2: skipped, the same ride as training entry 7 of the log"}},
      {"within the tolerances: 0.25 km (0.5%) and 5 s", {"1994-05-07,50.75,6305"}, false, 0,
       {"line 2: skipped, the same ride as training entry 7"}},
      {"near but not equal: 0.3 km longer", {"1994-05-07,50.8,6300"}, false, 1, {}},
      {"near but not equal: 6 s longer", {"1994-05-07,50.5,6306"}, false, 1, {}},
      {"the next day", {"1994-05-08,50.5,6300"}, false, 1, {}},
      {"a second real ride the same day", {"1994-05-07,12.3,1500"}, false, 1, {}},
      {"--allow-duplicates takes them all", {"1994-05-07,50.5,6300", "1994-05-07,50.5,6300"}, true, 2, {}},
  };
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("mylog.zr1"), log);
    std::string csv = "date,distance_km,time_s\n";
    for (const char* row : c.rows) csv += std::string(row) + "\n";
    write_file(dir.file("rides.csv"), csv);
    EditRequest req = import_of(dir.file("mylog"), {dir.file("rides.csv")});
    req.allowDuplicates = c.allowDuplicates;
    const Outcome done = edit(req);
    ASSERT_EQ(done.status, EXIT_OK) << done.err;
    Database db;
    ASSERT_EQ(load_database(db, dir.file("mylog").c_str(), ".zr1"), 1);
    EXPECT_EQ(db.entryCount, 7 + c.added);
    current_database = nullptr;
    for (const char* s : c.skipped) {
      EXPECT_NE(done.err.find(dir.file("rides.csv") + ": " + s), std::string::npos) << done.err;
    }
    EXPECT_EQ(done.err.find("skipped, the same ride") == std::string::npos, c.skipped.empty())
        << done.err;
  }
}

// --- References of imported rides.

TEST(Import, BikesTrailsAndTypesComeFromOptionsOrColumnsAndAreMadeOnlyWithCreate) {
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  const struct {
    const char* name;
    const char* csv;
    std::vector<const char*> options;  // --bike=, --trail=, --type=, --create
    int status;
    const char* bike;  // the new entry's, by name
    const char* trail;
    const char* type;
  } cases[] = {
      {"by the name columns", "date,bike,trail,type,distance_km,time_s\n1994-06-01,Terreng,Nordmarka,Langtur,20,3000\n",
       {}, EXIT_OK, "Terreng", "Nordmarka", "Langtur"},
      {"an option before the column", "date,bike,distance_km,time_s\n1994-06-01,Terreng,20,3000\n",
       {"--bike=Landevei", "--type=2"}, EXIT_OK, "Landevei", "", "Intervaller"},
      {"by identifier alone", "date,bike_id,trail_id,distance_km,time_s\n1994-06-01,3,1,20,3000\n",
       {}, EXIT_OK, "Byssykkel", "Nordmarka", ""},
      {"a new name with --create", "date,bike,distance_km,time_s\n1994-06-01,Tandem,20,3000\n",
       {"--create"}, EXIT_OK, "Tandem", "", ""},
      {"a new option name with --create", "date,distance_km,time_s\n1994-06-01,20,3000\n",
       {"--create", "--trail=Holmenkollen"}, EXIT_OK, "", "Holmenkollen", ""},
      {"a new name without --create", "date,bike,distance_km,time_s\n1994-06-01,Tandem,20,3000\n",
       {}, EXIT_REFUSED, "", "", ""},
      {"an identifier that names nothing", "date,type_id,distance_km,time_s\n1994-06-01,9,20,3000\n",
       {"--create"}, EXIT_REFUSED, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("mylog.zr1"), log);
    write_file(dir.file("rides.csv"), c.csv);
    EditRequest req = import_of(dir.file("mylog"), {dir.file("rides.csv")});
    for (std::string o : c.options) {
      if (o == "--create") req.create = true;
      if (o.rfind("--bike=", 0) == 0) req.bike = o.substr(7);
      if (o.rfind("--trail=", 0) == 0) req.trail = o.substr(8);
      if (o.rfind("--type=", 0) == 0) req.type = o.substr(7);
    }
    const Outcome done = edit(req);
    ASSERT_EQ(done.status, c.status) << done.err;
    if (c.status != EXIT_OK) {
      EXPECT_EQ(read_file(dir.file("mylog.zr1")), log);
      continue;
    }
    Database db;
    ASSERT_EQ(load_database(db, dir.file("mylog").c_str(), ".zr1"), 1);
    const TrainingEntry* e = db.entryHead;
    while (e != nullptr && e->id != 8) e = e->next;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(edit_field_text(Section::ENTRY, e, db, "bike"), c.bike);
    EXPECT_EQ(edit_field_text(Section::ENTRY, e, db, "trail"), c.trail);
    EXPECT_EQ(edit_field_text(Section::ENTRY, e, db, "type"), c.type);
    current_database = nullptr;
  }
}

// --- Refusals: nothing written, the backup as it was.

TEST(Import, ARefusedImportOrMergeLeavesTheLogAndItsBackupAsTheyWere) {
  const std::string header = "date,distance_km,time_s\n";
  const struct {
    const char* name;
    std::string file;  // the file imported, or with merge what the log merged has too many of
    bool merge;
    const char* cause;  // what the message says after the file's name
    const char* fileName = "rides.file";
  } cases[] = {
      {"a missing column", "date,time_s\n1994-06-01,3000\n", false,
       "line 1: the column 'distance_km' is missing"},
      {"a column of another table", "date,distance_km,time_s,speed\n1994-06-01,20,3000,30\n", false,
       "line 1: 'speed' is no column of the entries table"},
      {"a bad number", header + "1994-06-01,20,3000\n1994-06-02,twenty,3000\n", false,
       "line 3: distance_km=twenty: 'twenty' is not a number"},
      {"a bad date", header + "1994-02-30,20,3000\n", false,
       "line 2: date=1994-02-30: there is no day 30 in month 2 of 1994"},
      {"a row cut short", header + "1994-06-01,20\n", false, "line 2: 2 fields where the header has 3"},
      {"a rating beyond the scale", "date,distance_km,time_s,rating\n1994-06-01,20,3000,9\n", false,
       "line 2: rating=9: '9' is no step of the rating scale"},
      {"a GPX track without times",
       "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><trkseg><trkpt lat=\"59.9\" "
       "lon=\"10.7\"/></trkseg></trk></gpx>\n",
       false, ""},
      // Named as a track file, it is refused as one, not read as a table.
      {"a FIT file cut short in its header", std::string("\x0e\x10", 2), false,
       "neither a GPX, a TCX nor a FIT file", "ride.FIT"},
      {"a FIT file cut short after its header", std::string("\x0e\x10\x6c\x08\x20\x00\x00\x00.FIT\x00\x00", 14),
       false, "", "ride.bin"},
      {"a merge that would pass 255 bikes", "bikes", true,
       "the merge would pass a limit: a log holds at most 255 bike records"},
      {"a merge of entries rated beyond the log's scale", "rating", true,
       "has rating step 10, beyond the log's scale of 5"},
  };
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("mylog.zr1"), log);
    write_file(dir.file("mylog.bak"), "the previous log\r\n");
    std::string named;
    if (c.merge) {
      GenOptions o = generated(3, 2, false);
      if (c.file == "bikes") o.bikes = 253;  // and the sample's 3
      if (c.file == "rating") o.entries = 40;  // some rated beyond the sample's 5 steps
      write_file(dir.file("other.zr1"), gen_zr1(o));
      named = dir.file("other");
    } else {
      named = dir.file(c.fileName);
      write_file(named, c.file);
    }
    const Outcome done = edit(c.merge ? merge_of(dir.file("mylog"), named) : import_of(dir.file("mylog"), {named}));
    EXPECT_EQ(done.status, EXIT_REFUSED);
    // The message names the file imported, or the limit a merge would pass.
    EXPECT_NE(done.err.find(c.merge ? std::string(c.cause) : named + ": " + c.cause), std::string::npos)
        << done.err;
    EXPECT_NE(done.err.find("nothing was changed"), std::string::npos) << done.err;
    EXPECT_EQ(read_file(dir.file("mylog.zr1")), log);
    EXPECT_EQ(read_file(dir.file("mylog.bak")), "the previous log\r\n");
  }
}

// --- Merges.

// Each entry of the log at path as its fields, sorted.
std::vector<std::string> entries_of(const std::string& path, std::initializer_list<const char*> fields) {
  Database db;
  EXPECT_EQ(load_database(db, path.c_str()), 1);
  std::vector<std::string> rides;
  for (const TrainingEntry* e = db.entryHead; e != nullptr; e = e->next) {
    std::string ride;
    for (const char* f : fields) ride += edit_field_text(Section::ENTRY, e, db, f) + "|";
    rides.push_back(ride);
  }
  current_database = nullptr;
  std::sort(rides.begin(), rides.end());
  return rides;
}

// Each entry as "date km time bike trail type", by the names its references give.
std::vector<std::string> rides_of(const std::string& path) {
  return entries_of(path, {"date", "distance_km", "time_s", "bike", "trail", "type", "h2", "description"});
}

TEST(Merge, ALogMergedWithItselfIsUnchanged) {
  for (bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "odd" : "canonical");
    TempDir dir;
    const std::string log = gen_zr1(generated(4, 25, odd));
    write_file(dir.file("log.zr1"), log);
    const Outcome done = edit(merge_of(dir.file("log"), dir.file("log")));
    ASSERT_EQ(done.status, EXIT_OK) << done.err;
    EXPECT_NE(done.err.find("nothing added; 25 skipped as duplicates"), std::string::npos) << done.err;
    EXPECT_EQ(read_file(dir.file("log.zr1")), log);
  }
}

TEST(Merge, EveryEntryOfBothLogsIsThereOnceWithTheSameNames) {
  for (uint32_t seed : {5u, 8u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempDir dir;
    // Without rating scales: entries of logs with different scales are refused.
    GenOptions a = generated(seed, 20, false);
    GenOptions b = generated(seed + 100, 15, seed % 2 == 0);
    a.rating = b.rating = false;
    b.bikes = 4;
    write_file(dir.file("a.zr1"), gen_zr1(a));
    write_file(dir.file("b.zr1"), gen_zr1(b));
    std::vector<std::string> both = rides_of(dir.file("a.zr1"));
    const std::vector<std::string> other = rides_of(dir.file("b.zr1"));
    both.insert(both.end(), other.begin(), other.end());
    std::sort(both.begin(), both.end());
    Database before;
    ASSERT_EQ(load_database(before, dir.file("a.zr1").c_str()), 1);
    const int goals = before.goalCount;
    current_database = nullptr;

    const Outcome done = edit(merge_of(dir.file("a"), dir.file("b")));
    ASSERT_EQ(done.status, EXIT_OK) << done.err;
    EXPECT_EQ(rides_of(dir.file("a.zr1")), both);
    Database merged;
    ASSERT_EQ(load_database(merged, dir.file("a.zr1").c_str()), 1);
    EXPECT_EQ(merged.calendarCount, a.calendar + b.calendar);
    EXPECT_EQ(merged.goalCount, goals);  // the other log's goals are not merged
    current_database = nullptr;
    EXPECT_NE(done.err.find("goals are not merged"), std::string::npos) << done.err;

    // A second time nothing is left to add.
    const std::string once = read_file(dir.file("a.zr1"));
    ASSERT_EQ(edit(merge_of(dir.file("a"), dir.file("b"))).status, EXIT_OK);
    EXPECT_EQ(read_file(dir.file("a.zr1")), once);
  }
}


// Each entry as "date km rating text".
std::vector<std::string> ratings_of(const std::string& path) {
  return entries_of(path, {"date", "distance_km", "rating_text"});
}

// A rating step keeps what it says: into a log whose scale orders the same
// texts otherwise, it comes as the step of its text; a text the log's scale
// lacks refuses the merge.
TEST(Merge, ARatingComesAsTheStepOfItsText) {
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  const std::string scale = "d={Meget lett\xad\r\nLett\xad\r\nMiddels\xad\r\nHard\xad\r\nMeget hard}}";
  const size_t at = log.find(scale);
  ASSERT_NE(at, std::string::npos);
  const std::string reversed = "d={Meget hard\xad\r\nHard\xad\r\nMiddels\xad\r\nLett\xad\r\nMeget lett}}";
  const std::string unknown = "d={Meget lett\xad\r\nLett\xad\r\nMiddels\xad\r\nHard\xad\r\nAltfor hard}}";
  {
    TempDir dir;
    write_file(dir.file("mylog.zr1"), log);
    write_file(dir.file("other.zr1"), std::string(log).replace(at, scale.size(), reversed));
    std::vector<std::string> both = ratings_of(dir.file("mylog.zr1"));
    const std::vector<std::string> other = ratings_of(dir.file("other.zr1"));
    both.insert(both.end(), other.begin(), other.end());
    std::sort(both.begin(), both.end());
    EditRequest req = merge_of(dir.file("mylog"), dir.file("other"));
    req.allowDuplicates = true;
    const Outcome done = edit(req);
    ASSERT_EQ(done.status, EXIT_OK) << done.err;
    EXPECT_EQ(ratings_of(dir.file("mylog.zr1")), both);
  }
  {
    TempDir dir;
    write_file(dir.file("mylog.zr1"), log);
    write_file(dir.file("other.zr1"), std::string(log).replace(at, scale.size(), unknown));
    EditRequest req = merge_of(dir.file("mylog"), dir.file("other"));
    req.allowDuplicates = true;
    const Outcome done = edit(req);
    EXPECT_EQ(done.status, EXIT_REFUSED);
    EXPECT_NE(done.err.find("is rated 'Altfor hard', a step the log's rating scale has not"),
              std::string::npos) << done.err;
    EXPECT_EQ(read_file(dir.file("mylog.zr1")), log);
  }
}

// --- A bike computer's file, read by the real track readers.

// A ride recorded as GPX comes in once: again as the FIT file gpsbabel
// makes of it (another program's writing, the same ride measured again) it
// is a duplicate.
TEST(Import, ARideFromATrackFileIsAddedOnceWhateverFormItComesIn) {
  const char* gpsbabel = "/usr/bin/gpsbabel";
  if (!file_exists(gpsbabel)) GTEST_SKIP() << "gpsbabel is not installed: the FIT form is not tested";
  TempDir dir;
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  write_file(dir.file("mylog.zr1"), log);
  const std::string gpx = src_path("tests/fixtures/import/commute.gpx");
  const RunResult made =
      run_program(gpsbabel, {"-t", "-i", "gpx", "-f", gpx, "-o", "garmin_fit", "-F", dir.file("commute.fit")});
  ASSERT_EQ(made.status, 0) << made.err;

  EditRequest req = import_of(dir.file("mylog"), {gpx});
  req.bike = "Landevei";
  Outcome done = edit(req);
  ASSERT_EQ(done.status, EXIT_OK) << done.err;
  const std::string once = read_file(dir.file("mylog.zr1"));
  EXPECT_NE(once.find("{I=008, D=(2024,5,6), R=(2,0,0,0), t=   330"), std::string::npos) << once;

  req.files = {dir.file("commute.fit")};
  done = edit(req);
  ASSERT_EQ(done.status, EXIT_OK) << done.err;
  EXPECT_EQ(read_file(dir.file("mylog.zr1")), once);
  EXPECT_NE(done.err.find("commute.fit: lap 1: skipped, the same ride as training entry 8"), std::string::npos)
      << done.err;
}

}  // namespace
