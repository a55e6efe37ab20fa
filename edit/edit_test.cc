// Tests of zr1edit: on generated logs (canonical and odd) every kind of
// record is added, changed and removed; the file must differ from the
// original only in that record and the header numbers, convert to what the
// same change made in memory converts to, and give the checker nothing.
// Refused edits leave the log and its backup as they were; a dry run prints
// the diff; parallel runs lose no edit.
#include "edit/edit_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bindb/binary_file.h"
#include "check/check_run.h"
#include "db/database.h"
#include "db/lists.h"
#include "edit/exit_status.h"
#include "edit/log_write.h"
#include "textdb/loader.h"
#include "textdb/write_records.h"
#include "tests/support/files.h"
#include "tests/support/edit_outcome.h"
#include "tests/support/gen_zr1.h"
#include "tests/support/run_program.h"

namespace {

// The deleter that lets a unique_ptr own a stdio stream. unique_ptr does not call it for a null
// pointer, so a failed fmemopen is not passed to fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

using Outcome = EditOutcome;

Outcome edit(const EditRequest& req) { return edit_outcome(req); }

// Builds the request the command line would give, with the options at their defaults: no dry run,
// and references refused. Tests that need another setting change the returned request. A value
// that does not split is reported through EXPECT, since ASSERT cannot be used in a function that
// returns a value.
EditRequest request(const std::string& log, EditAction action, Section kind,
                    const std::string& record, const std::vector<std::string>& values) {
  EditRequest req;
  req.name = log;
  req.action = action;
  req.kind = kind;
  req.record = record;
  for (const std::string& v : values) {
    FieldValue fv;
    EXPECT_TRUE(edit_field_split(v, fv)) << v;
    req.values.push_back(fv);
  }
  return req;
}

bool load(const std::string& bytes, Database& db) {
  // fmemopen wants a writable buffer, hence the copy. It is declared before the stream so that it
  // is destroyed after it: the stream reads from this memory until it is closed.
  std::string copy = bytes;
  std::unique_ptr<FILE, FileCloser> f(fmemopen(copy.data(), copy.size(), "r"));
  return load_database_stream(db, f.get(), "MYLOG.zr1") == 1;
}

// The binary file that the database in memory gives.
std::string binary_of(Database& db) {
  // The writer takes a name without an extension and works on current_database, so the global
  // points at db just for the call. The result is read back from OUT.zrb before the temporary
  // directory goes.
  TempDir dir;
  current_database = &db;
  const std::string base = dir.file("OUT");
  testing::internal::CaptureStderr();  // the progress lines
  const int written = write_binary_database(base.c_str());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, 0);
  // Cleared before returning, because the callers' databases are local variables and the global
  // must not point at one that has ended.
  current_database = nullptr;
  return read_file(base + ".zrb");
}

// Runs the checker over the bytes with a database of its own and returns what it reports. An empty
// list means no findings, which is what the tests compare with. The global is cleared again
// because db ends with this function.
std::vector<std::string> findings(const std::string& bytes) {
  std::string copy = bytes;
  std::unique_ptr<FILE, FileCloser> f(fmemopen(copy.data(), copy.size(), "r"));
  Database db;
  init_database(&db);
  current_database = &db;
  std::vector<std::string> found = txt_check_stream(f.get(), "LOG.zr1");
  current_database = nullptr;
  return found;
}

// --- Changing the database in memory as an edit means to.

template <typename R>
R* nth(R* head, int n) {
  // Counts from 1, as the command line numbers goals and notes: n = 1 takes no step and gives the
  // head. A number past the end gives null.
  for (int i = 1; head != nullptr && i < n; ++i) head = head->next;
  return head;
}

// Gives null when no record has the identifier. The changes in the table below use the result at
// once, so they must name identifiers that the generated logs hold.
template <typename R>
R* with_id(R* head, uint16_t id) {
  while (head != nullptr && head->id != id) head = head->next;
  return head;
}

template <typename R, typename Count>
void unlink(R*& head, Count& count, R* r) {
  // Walks the links rather than the records, so removing the head is no special case: the link
  // changed is then the head pointer itself. The record must be in the list, or the walk runs off
  // its end. It is neither freed nor altered, so callers can still print it or link it in
  // elsewhere.
  R** link = &head;
  while (*link != r) link = &(*link)->next;
  *link = r->next;
  --count;
}

// Entries are linked both ways, so both neighbours need mending, and the head when there is no
// entry before. The entry keeps its own old links; a caller that puts it back must set prev and
// next itself and count it again.
void unlink_entry(Database& db, TrainingEntry* e) {
  if (e->prev != nullptr) e->prev->next = e->next;
  if (e->prev == nullptr) db.entryHead = e->next;
  if (e->next != nullptr) e->next->prev = e->prev;
  --db.entryCount;
}

template <size_t N>
void put_text(char (&field)[N], const char* text) {
  // Pads with spaces up to the terminator, the form in which these fixed fields are compared byte
  // for byte in the binary file. In a field of 6 bytes, "ab" becomes a, b, three spaces and the
  // zero byte; an empty text becomes five spaces. A text longer than N - 1 is cut.
  const size_t length = std::strlen(text);
  for (size_t i = 0; i + 1 < N; ++i) field[i] = i < length ? text[i] : ' ';
  field[N - 1] = '\0';
}

// --- What may differ between a log and its edited copy.

// The log with value `place` (from 1) of header line `line` (3-5) set.
std::string with_header_value(const std::string& log, int line, int place, int value) {
  size_t pos = 0;
  for (int seen = 0; pos < log.size();) {
    const size_t end = log.find('\n', pos);
    bool counts = false;
    // A line counts once it holds a byte from 0x20 up, so empty lines and lone carriage returns
    // are passed over. Without the cast, bytes from 0x80 up would be negative where char is signed
    // and would not count.
    for (size_t i = pos; i < end; ++i) counts = counts || static_cast<unsigned char>(log[i]) >= 0x20;
    if (counts && ++seen == line) break;
    pos = end + 1;
  }
  size_t at = pos;
  // Values are whatever stands between blanks, so punctuation takes a place too. The new number
  // may be longer or shorter than the old one; the rest of the log simply shifts. The line must
  // have the place asked for, as reaching it is the one way out of this loop.
  for (int k = 0;; ++k) {
    while (log[at] == ' ' || log[at] == '\t') ++at;
    size_t stop = at;
    while (log[stop] != ' ' && log[stop] != '\t' && log[stop] != '\r' && log[stop] != '\n') ++stop;
    if (k + 1 == place) return log.substr(0, at) + std::to_string(value) + log.substr(stop);
    at = stop;
  }
}

int header_value(const std::string& log, int line, int place) {
  // Finds where the value stands by writing a marker over it: everything before the marker is
  // unchanged, so its offset holds in the original log as well. This needs a log without 999999
  // earlier in the text, and a value made of decimal digits.
  const std::string marked = with_header_value(log, line, place, 999999);
  const size_t at = marked.find("999999");
  size_t i = 0;
  while (log[at + i] >= '0' && log[at + i] <= '9') ++i;
  return std::stoi(log.substr(at, i));
}

// Drops the carriage returns, for comparing the writer's CR LF text with logs whose lines end in
// LF alone.
std::string lf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

// The canonical text of a record, as the writer gives it.
template <typename R>
std::string canonical(const R& r, void (*write)(TextOut&, const R&)) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  TextOut out{f};
  write(out, r);
  // The stream must be closed before data and size are read, as open_memstream brings them up to
  // date on a flush or close. The buffer then belongs to the caller, hence the free below.
  std::fclose(f);
  std::string s(data, size);
  std::free(data);
  return s;
}

// `edited` is `log` with `text` inserted at one place (its line ends CR LF
// or LF).
void expect_inserted(const std::string& log, const std::string& edited, const std::string& text) {
  // Tries the text with both line ends and at every place it occurs, since the same bytes may also
  // stand elsewhere in the log. One place is enough: taking the text out there must give back the
  // log exactly, which proves that no other byte changed.
  for (const std::string& t : {text, lf(text)}) {
    for (size_t q = edited.find(t); q != std::string::npos; q = edited.find(t, q + 1)) {
      if (edited.substr(0, q) + edited.substr(q + t.size()) == log) return;
    }
  }
  ADD_FAILURE() << "the edited log is not the log with this inserted:\n" << text;
}

// `edited` is `log` with one record replaced by `body` (the record alone).
void expect_replaced(const std::string& log, const std::string& edited, std::string body) {
  // Cuts the text after its last closing brace, because a replaced record keeps the line end that
  // already follows it in the log.
  body = body.substr(0, body.rfind('}') + 1);
  for (const std::string& t : {body, lf(body)}) {
    const size_t q = edited.find(t);
    if (q == std::string::npos) continue;
    const std::string tail = edited.substr(q + t.size());
    ASSERT_EQ(edited.substr(0, q), log.substr(0, q));
    // Guards the subtraction below: if the part after the record were longer than what the log has
    // left from q on, the length of the old record would wrap around.
    ASSERT_GE(log.size() - q, tail.size());
    ASSERT_EQ(log.substr(log.size() - tail.size()), tail);
    // With the parts before and after proved equal, what remains of the log is the text that was
    // replaced. It must begin and end with a brace, so the edit took out a record up to its own
    // limits and not part of a line around it.
    const std::string old = log.substr(q, log.size() - tail.size() - q);
    EXPECT_EQ(old.front(), '{') << old;
    EXPECT_EQ(old.back(), '}') << old;
    return;
  }
  ADD_FAILURE() << "the edited log does not hold the record:\n" << body;
}

// The records a text opens: its '{' but those of values ("d={", "C={")
// and escaped ones.
int records_in(const std::string& text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // In "{I=008, d={Tailwind}}" the first brace counts and the one after "d=" does not, giving 1.
    // The test for i == 0 comes first so that text[i - 1] is not read before the start.
    if (text[i] == '{' && (i == 0 || (text[i - 1] != '=' && text[i - 1] != '\\'))) ++n;
  }
  return n;
}

// `edited` is `log` with one stretch removed: in a canonical log exactly
// the record's canonical text, in an odd one a stretch that opens one record.
void expect_removed(const std::string& log, const std::string& edited, const std::string& text,
                    bool odd) {
  // Besides being a check, this keeps the prefix loop below inside the log: p stays under
  // edited.size(), which is under log.size().
  ASSERT_LT(edited.size(), log.size());
  if (!odd) {
    // A removal is an insertion seen backwards, so the two logs change places: the original must
    // be the edited log with the record inserted.
    expect_inserted(edited, log, text);
    return;
  }
  size_t p = 0;
  while (p < edited.size() && edited[p] == log[p]) ++p;
  // The common prefix can run into the removed record when the next one starts alike. Taking "{A}"
  // and its line end from a log that goes on with "{B}" gives p = 1, as both start with a brace,
  // and the stretch is "A}", the line end and "{". It is shifted by one byte but has the right
  // length and still opens one record, which is why records are counted and not compared as text.
  const size_t n = log.size() - edited.size();
  EXPECT_EQ(log.substr(0, p) + log.substr(p + n), edited);
  EXPECT_EQ(records_in(log.substr(p, n)), 1) << log.substr(p, n);
}

// --- The table of edits.

enum class Shape { ADDED, REPLACED, REMOVED, MANY };

// One row of the table: the request as a user would give it, and the same change written out by
// hand on the loaded database. The test runs both and compares the results, so the two halves of a
// row must say the same thing.
struct EditCase {
  const char* name;
  EditAction action;
  Section kind;
  std::string record;
  std::vector<std::string> values;
  // Makes the same change in memory; returns the canonical text of the
  // record added, changed or removed.
  std::function<std::string(Database&)> change;
  // Chooses how the bytes of the edited log are compared. MANY stands for a change in several
  // places: it has no comparison of the text, just the checker and the converted file, and it
  // makes the test ask for references to be cleared.
  Shape shape;
};

const std::vector<EditCase>& cases() {
  // The records named here must exist in the logs that small_log describes: 24 entries, 3 bikes, 4
  // trails, 3 types, 3 goals and 4 notes. Making those logs smaller can leave a row without its
  // record.
  static const std::vector<EditCase> table = {
      // Training entries.
      {"add an entry", EditAction::ADD, Section::ENTRY, "",
       {"date=1994-05-14", "bike=1", "trail=2", "type=1", "km=45.5", "time=1:30:00", "rating=1",
        "note=Tailwind"},
       [](Database& db) {
         TrainingEntry* e = new_training_entry();
         e->id = db.nextEntryId;
         // Date takes day, month, year, the reverse of the ISO form in the request.
         e->date = Date{14, 5, 1994};
         e->refIds[0] = 1;
         e->refIds[1] = 2;
         e->refIds[2] = 1;
         e->distance = 45.5f;
         // 1:30:00 is 3600 + 1800 = 5400 seconds. The rating needs no line here: the dry run below
         // shows rating=3 stored as 2, so rating=1 is stored as 0.
         e->time = 5400.0f;
         // Nine bytes hold the eight letters of the text and its terminator; the memcpy fills the
         // letters alone.
         e->description = new_heap_text(9);
         std::memcpy(e->description.get(), "Tailwind", 8);
         e->descriptionLines = 1;
         // The insert functions take no database, they work on current_database, so it must be set
         // before the call.
         current_database = &db;
         insert_training_entry(e);  // also moves nextEntryId on
         return canonical(*e, txt_write_entry);
       },
       Shape::ADDED},
      {"change an entry's distance, time and date", EditAction::SET, Section::ENTRY, "5",
       {"km=46.25", "time_s=7200", "date=1900-01-02"},
       [](Database& db) {
         TrainingEntry* e = with_id(db.entryHead, 5);
         e->distance = 46.25f;
         e->time = 7200.0f;
         e->date = Date{2, 1, 1900};
         // The list is in date order: the entry, now the earliest, moves first.
         unlink_entry(db, e);
         // unlink_entry left the old links in the entry and lowered the count, so both links are
         // set anew and the count is raised again. In the file the record stays where it was: the
         // text is compared as replaced in place, while the converted file has to show the new
         // order.
         e->prev = nullptr;
         e->next = db.entryHead;
         db.entryHead->prev = e;
         db.entryHead = e;
         ++db.entryCount;
         return canonical(*e, txt_write_entry);
       },
       Shape::REPLACED},
      {"remove an entry", EditAction::REMOVE, Section::ENTRY, "7", {},
       [](Database& db) {
         TrainingEntry* e = with_id(db.entryHead, 7);
         unlink_entry(db, e);
         return canonical(*e, txt_write_entry);
       },
       Shape::REMOVED},
      // Bikes, trails and training types.
      {"add a bike", EditAction::ADD, Section::BIKE, "", {"name=Racer", "brand=Bianchi", "value_s=2.5"},
       [](Database& db) {
         Bike* b = new_bike();
         // The next identifier is moved on by hand for bikes, trails and types, unlike an entry's,
         // which its insert function moves.
         b->id = db.nextBikeId++;
         put_text(b->name, "Racer");
         put_text(b->brand, "Bianchi");
         // Fields the request leaves out are padded as well, since the comparison with the
         // converted log covers their bytes too.
         put_text(b->model, "");
         put_text(b->serialNumber, "");
         b->valueS = 2.5f;
         current_database = &db;
         insert_bike(b);
         return canonical(*b, txt_write_bike);
       },
       Shape::ADDED},
      {"rename a bike", EditAction::SET, Section::BIKE, "2", {"name=AAA first"},
       [](Database& db) {
         Bike* b = with_id(db.bikeHead, 2);
         put_text(b->name, "AAA first");
         // Names sort as stored: the bike, now the first by name, moves first.
         unlink(db.bikeHead, db.bikeCount, b);
         // Relinked at the head by hand, with the count that unlink lowered put back. As with the
         // entry moved by date, the text in the log stays in its place and only the order in the
         // database changes.
         b->next = db.bikeHead;
         db.bikeHead = b;
         ++db.bikeCount;
         return canonical(*b, txt_write_bike);
       },
       Shape::REPLACED},
      {"remove a bike, clearing the references", EditAction::REMOVE, Section::BIKE, "2", {},
       [](Database& db) {
         for (TrainingEntry* e = db.entryHead; e != nullptr; e = e->next) {
           if (e->refIds[0] == 2) e->refIds[0] = 0;
         }
         // The goals' lists lose the 2; the identifiers after it move up.
         for (Goal* g = db.goalHead; g != nullptr; g = g->next) {
           // A zero ends a list of fewer than four. For (2,1,3,0), end is at the fourth slot,
           // remove leaves 1,3 in front, and fill clears the third slot, giving (1,3,0,0). With
           // all four slots in use, end is just past the array.
           uint16_t* end = std::find(g->refIds, g->refIds + 4, uint16_t{0});
           uint16_t* kept = std::remove(g->refIds, end, uint16_t{2});
           std::fill(kept, end, uint16_t{0});
         }
         unlink(db.bikeHead, db.bikeCount, with_id(db.bikeHead, 2));
         // Empty because no single record's text describes this change; the test does not use it
         // for MANY.
         return std::string();
       },
       Shape::MANY},
      {"add a trail", EditAction::ADD, Section::TRAIL, "", {"name=Tryvann", "km=12.5", "flag_m=1"},
       [](Database& db) {
         Trail* t = new_trail();
         t->id = db.nextTrailId++;
         put_text(t->name, "Tryvann");
         put_text(t->textM, "");
         t->length = 12.5f;
         t->flagM = 1;
         current_database = &db;
         insert_trail(t);
         return canonical(*t, txt_write_trail);
       },
       Shape::ADDED},
      {"change a trail", EditAction::SET, Section::TRAIL, "1", {"value_s=7", "a1=59.5"},
       [](Database& db) {
         Trail* t = with_id(db.trailHead, 1);
         t->valueS = 7;
         // The numbered fields count from 1 and the arrays from 0, so a1 is pairA[0], as z1, h1
         // and v1 are the first of theirs.
         t->pairA[0] = 59.5f;
         return canonical(*t, txt_write_trail);
       },
       Shape::REPLACED},
      {"add a training type", EditAction::ADD, Section::TYPE, "", {"name=Sprint", "z1=2", "h1=150"},
       [](Database& db) {
         TrainingType* t = new_training_type();
         t->id = db.nextTypeId++;
         put_text(t->name, "Sprint");
         t->pairZ[0] = 2;
         t->pairH[0] = 150.0f;
         current_database = &db;
         insert_training_type(t);
         return canonical(*t, txt_write_type);
       },
       Shape::ADDED},
      {"change a training type", EditAction::SET, Section::TYPE, "2", {"v1=30.125"},
       [](Database& db) {
         TrainingType* t = with_id(db.typeHead, 2);
         t->tripleV[0] = 30.125f;
         return canonical(*t, txt_write_type);
       },
       Shape::REPLACED},
      // Goals and calendar notes, by their number in the list.
      {"add a goal", EditAction::ADD, Section::GOAL, "",
       {"type=1", "name=Juli km", "target=900", "ref1=2", "start_date=1994-07-01", "end_date=1994-07-31"},
       [](Database& db) {
         Goal* g = new_goal();
         g->type = 1;
         put_text(g->name, "Juli km");
         g->target = 900.0f;
         g->refIds[0] = 2;
         g->period.dates.startDate = Date{1, 7, 1994};
         g->period.dates.endDate = Date{31, 7, 1994};
         current_database = &db;
         insert_goal(g);
         return canonical(*g, txt_write_goal);
       },
       Shape::ADDED},
      {"change a goal", EditAction::SET, Section::GOAL, "2", {"target=650.5"},
       [](Database& db) {
         Goal* g = nth(db.goalHead, 2);
         g->target = 650.5f;
         return canonical(*g, txt_write_goal);
       },
       Shape::REPLACED},
      {"remove a goal", EditAction::REMOVE, Section::GOAL, "1", {},
       [](Database& db) {
         Goal* g = nth(db.goalHead, 1);
         unlink(db.goalHead, db.goalCount, g);
         // The record can still be printed after unlink, which takes it out of the list without
         // touching its contents.
         return canonical(*g, txt_write_goal);
       },
       Shape::REMOVED},
      {"add a calendar note", EditAction::ADD, Section::CALENDAR, "", {"date=1994-07-04", "text=Tur til Hamar"},
       [](Database& db) {
         CalendarEntry* c = new_calendar_entry();
         c->date = Date{4, 7, 1994};
         put_text(c->text, "Tur til Hamar");
         current_database = &db;
         insert_calendar_entry(c);
         return canonical(*c, txt_write_calendar);
       },
       Shape::ADDED},
      {"remove a calendar note", EditAction::REMOVE, Section::CALENDAR, "3", {},
       [](Database& db) {
         CalendarEntry* c = nth(db.calendarHead, 3);
         unlink(db.calendarHead, db.calendarCount, c);
         return canonical(*c, txt_write_calendar);
       },
       Shape::REMOVED},
  };
  return table;
}

GenOptions small_log(bool odd, uint32_t seed) {
  GenOptions o;
  o.seed = seed;
  o.entries = 24;
  o.bikes = 3;
  o.trails = 4;
  o.types = 3;
  o.goals = 3;
  o.calendar = 4;
  // The parity of the seed chooses the order of the records, so the seeds 3 and 4 of the main test
  // cover a sorted and a shuffled log.
  o.order = seed % 2 == 0 ? GenOrder::SHUFFLED : GenOrder::SORTED;
  o.odd = odd;
  return o;
}

// The header numbers the edit of the case moves: its section's count, and
// the next identifier for an added record that has one.
std::string expected_header(const std::string& log, const EditCase& c) {
  const SectionInfo& info = section_info(c.kind);
  // A change leaves the count alone and a removal lowers it. For an added entry in the sample log,
  // "3 3 3 7 4" becomes "3 3 3 8 4" and the next identifiers "4 4 4 8 0 0 0" become "4 4 4 9 0 0
  // 0".
  const int by = c.action == EditAction::ADD ? 1 : c.action == EditAction::REMOVE ? -1 : 0;
  std::string out = with_header_value(log, info.headerLine, info.headerPlace,
                                      header_value(log, info.headerLine, info.headerPlace) + by);
  // An idPlace of 0 marks a section whose records have no identifier. A removal does not lower the
  // next identifier, so a removed record's number is not given out again.
  if (c.action == EditAction::ADD && info.idPlace != 0) {
    out = with_header_value(out, 4, info.idPlace, header_value(out, 4, info.idPlace) + 1);
  }
  return out;
}

// Proves every edit in two ways. The bytes must be the original's but for the record and its
// header numbers, and the edited log, run through the converter, must give the same binary file as
// the original loaded and changed in memory. A fault in placing the text and one in its meaning
// therefore show up separately.
TEST(Edit, EachKindOfRecordIsAddedChangedAndRemovedInPlace) {
  for (bool odd : {false, true}) {
    for (uint32_t seed : {3u, 4u}) {
      const std::string original = gen_zr1(small_log(odd, seed));
      for (const EditCase& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + (odd ? ", odd log" : ", canonical log") + ", seed " +
                     std::to_string(seed));
        TempDir dir;
        write_file(dir.file("log.zr1"), original);
        EditRequest req = request(dir.file("log"), c.action, c.kind, c.record, c.values);
        if (c.shape == Shape::MANY) req.references = EditReferences::CLEAR;
        const Outcome done = edit(req);
        ASSERT_EQ(done.status, EXIT_OK) << done.err;
        const std::string edited = read_file(dir.file("log.zr1"));

        Database db;
        ASSERT_TRUE(load(original, db));
        const std::string record = c.change(db);
        // The header numbers are moved in the original first, so that the comparisons below have
        // just the one record left as a difference.
        const std::string header_moved = expected_header(original, c);
        switch (c.shape) {
          case Shape::ADDED:
            expect_inserted(header_moved, edited, record);
            break;
          case Shape::REPLACED:
            expect_replaced(header_moved, edited, record);
            break;
          case Shape::REMOVED:
            expect_removed(header_moved, edited, record, odd);
            break;
          case Shape::MANY:
            break;
        }
        EXPECT_EQ(findings(edited), std::vector<std::string>{});
        EXPECT_EQ(convert_with_built_converter(edited), binary_of(db));
      }
    }
  }
}

// A section the header announces none of has no text at all: its first
// record comes with its comment lines, between the sections before and after.
TEST(Edit, TheFirstRecordOfAnEmptySectionGoesWhereItsSectionBelongs) {
  GenOptions o = small_log(false, 6);
  o.entries = 0;
  o.goals = 0;
  o.calendar = 0;
  TempDir dir;
  write_file(dir.file("log.zr1"), gen_zr1(o));
  // Added in an order that is not the file's order: the note comes first though its section stands
  // last. The entry and the goal must then be put in front of text that is already there, and not
  // just at the end.
  const struct {
    Section kind;
    std::vector<std::string> values;
    const char* label;
    const char* record;
  } adds[] = {
      {Section::CALENDAR, {"date=1994-01-05", "text=Start"}, "# Calendar data", "{D=(1994,1,5)"},
      {Section::ENTRY, {"date=1994-03-01", "km=10"}, "# Training entry data", "{I=001, D=(1994,3,1)"},
      {Section::GOAL,
       {"type=4", "name=Vinter", "target=100", "start_date=1994-01-01", "end_date=1994-03-31"},
       "# Goal data", "{T=4, n=\"Vinter\""},
  };
  for (const auto& a : adds) {
    SCOPED_TRACE(a.label);
    const Outcome done = edit(request(dir.file("log"), EditAction::ADD, a.kind, "", a.values));
    ASSERT_EQ(done.status, EXIT_OK) << done.err;
  }
  const std::string edited = read_file(dir.file("log.zr1"));
  EXPECT_EQ(findings(edited), std::vector<std::string>{});
  // In file order: the types, then entries, goals and notes, each after its comment.
  size_t at = edited.find("# Training types data");
  // The adds in file order. Carrying the position of the last record forward chains the checks:
  // each comment must come after the record before it and ahead of its own record.
  for (const auto* a : {&adds[1], &adds[2], &adds[0]}) {
    const size_t label = edited.find(a->label);
    const size_t record = edited.find(a->record);
    EXPECT_LT(at, label) << a->label;
    EXPECT_LT(label, record) << a->label;
    at = record;
  }
  Database db;
  ASSERT_TRUE(load(edited, db));
  EXPECT_EQ(db.entryCount, 1);
  EXPECT_EQ(db.goalCount, 1);
  EXPECT_EQ(db.calendarCount, 1);
  // The first entry took identifier 1, as its text I=001 shows, so the next one is 2.
  EXPECT_EQ(db.nextEntryId, 2);
}

// --- Refusals.

struct RefusedCase {
  const char* name;
  EditAction action;
  Section kind;
  std::string record;
  std::vector<std::string> values;
  const char* cause;  // what the report must say
};

// Each case starts from a fresh copy of the sample and a backup with known contents. The backup
// matters as much as the log: a program that saved the old log before finding the error would
// leave the log right and the backup lost.
TEST(Edit, ARefusedEditLeavesTheLogAndItsBackupAsTheyWere) {
  const RefusedCase refused[] = {
      {"an unknown bike", EditAction::ADD, Section::ENTRY, "", {"date=1994-05-14", "bike=Tandem"},
       "there is no bike 'Tandem'"},
      {"a day that does not exist", EditAction::ADD, Section::ENTRY, "", {"date=1994-02-30"},
       "there is no day 30 in month 2 of 1994"},
      {"a value beyond its field", EditAction::SET, Section::ENTRY, "2", {"z1=70000"},
       "z1=70000: 70000 is beyond the field"},
      {"a step beyond the rating scale", EditAction::SET, Section::ENTRY, "2", {"rating=6"},
       "'6' is no step of the rating scale"},
      {"a name longer than its field", EditAction::SET, Section::BIKE, "2",
       {"name=A name of more than twenty letters"}, "longer than the field's 20 characters"},
      {"an entry that is not there", EditAction::SET, Section::ENTRY, "99", {"km=1"},
       "there is no training entry '99'"},
      {"a bike that entries ride", EditAction::REMOVE, Section::BIKE, "Landevei", {},
       "training entries refer to bike 2; --references=clear"},
      {"an unknown field", EditAction::SET, Section::ENTRY, "2", {"speed=30"},
       "there is no field 'speed'"},
  };
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  for (const RefusedCase& c : refused) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("mylog.zr1"), log);
    write_file(dir.file("mylog.bak"), "the previous log\r\n");
    const Outcome done = edit(request(dir.file("mylog"), c.action, c.kind, c.record, c.values));
    EXPECT_EQ(done.status, EXIT_REFUSED);
    EXPECT_NE(done.err.find(c.cause), std::string::npos) << done.err;
    EXPECT_NE(done.err.find("nothing was changed"), std::string::npos) << done.err;
    EXPECT_EQ(read_file(dir.file("mylog.zr1")), log);
    EXPECT_EQ(read_file(dir.file("mylog.bak")), "the previous log\r\n");
  }
}

// Goals' r= lists name bikes, trails and types too: a removal they name is
// refused, and with --references=clear the identifier leaves each list, the
// ones after it moving up. In the sample every bike, trail and type is also
// ridden by entries; a trail added first is named by one goal only.
TEST(Edit, RemovingARecordThatGoalsNameTakesItOutOfTheirLists) {
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  struct GoalCase {
    const char* name;
    bool addTrail;  // a trail 4 first, which no entry rides
    Section kind;
    const char* record;
    const char* refused;  // the reason without --references=clear
    // A text of the goal's line before the edit and the same text after it. A list that loses its
    // last identifier is written r=(0), as the goal "Juni km" shows.
    std::vector<std::pair<std::string, std::string>> goalLines;  // before, after
  } goal_cases[] = {
      {"a trail only a goal names", true, Section::TRAIL, "4",
       "1 goal refers to trail 4; --references=clear takes it out of the goals' lists",
       {{"r=(1,2,3,4), P=", "r=(1,2,3), P="}}},
      {"a bike of entries and goals", false, Section::BIKE, "2",
       "3 goals and 4 training entries refer to bike 2; --references=clear takes it out of the "
       "goals' lists and sets the entries' references to 0",
       {{"n=\"Juni km\", l=  800.0, r=(2),", "n=\"Juni km\", l=  800.0, r=(0),"},
        {"r=(2,1,3), c=40", "r=(1,3), c=40"},
        {"r=(1,2,3,4), P=", "r=(1,3,4), P="}}},
  };
  for (const GoalCase& c : goal_cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("mylog.zr1"), log);
    const std::string name = dir.file("mylog");
    if (c.addTrail) {
      // The sample's next trail identifier is 4, so the new trail gets the number that a goal's
      // list already holds.
      ASSERT_EQ(edit(request(name, EditAction::ADD, Section::TRAIL, "", {"name=Tryvann"})).status,
                EXIT_OK);
    }
    const std::string before = read_file(dir.file("mylog.zr1"));
    // Written after the trail is added, because that edit keeps a backup of its own and would
    // replace this text.
    write_file(dir.file("mylog.bak"), "the previous log\r\n");
    EditRequest req = request(name, EditAction::REMOVE, c.kind, c.record, {});
    const Outcome refused = edit(req);
    EXPECT_EQ(refused.status, EXIT_REFUSED);
    EXPECT_NE(refused.err.find(c.refused), std::string::npos) << refused.err;
    EXPECT_EQ(read_file(dir.file("mylog.zr1")), before);
    EXPECT_EQ(read_file(dir.file("mylog.bak")), "the previous log\r\n");

    req.references = EditReferences::CLEAR;
    const Outcome done = edit(req);
    ASSERT_EQ(done.status, EXIT_OK) << done.err;
    const std::string edited = read_file(dir.file("mylog.zr1"));
    for (const auto& [was, now] : c.goalLines) {
      // Makes sure that the old text was there to begin with; otherwise its absence from the
      // edited log would prove nothing.
      EXPECT_NE(before.find(was), std::string::npos) << was;
      EXPECT_EQ(edited.find(was), std::string::npos) << was;
      EXPECT_NE(edited.find(now), std::string::npos) << now;
    }
    // The goal Host, r=(1,3), names neither and keeps its bytes.
    EXPECT_NE(edited.find("{T=4, n=\"Host\", l=  600.0, r=(1,3), D=(1994,9,1,1994,11,30)}"),
              std::string::npos);
    EXPECT_EQ(findings(edited), std::vector<std::string>{});
    Database db;
    ASSERT_TRUE(load(edited, db));
    for (const Goal* g = db.goalHead; g != nullptr; g = g->next) {
      for (uint16_t ref : g->refIds) EXPECT_NE(ref, std::atoi(c.record)) << g->name;
    }
    current_database = nullptr;
  }
}

// Kept outside the test because edit_before_write is a plain function pointer, and a function it
// points to cannot capture a local variable.
std::string changed_meanwhile;
void change_the_log(const std::string& path) { write_file(path, changed_meanwhile); }

TEST(Edit, ALogChangedWhileItWasEditedIsNotOverwritten) {
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  TempDir dir;
  write_file(dir.file("mylog.zr1"), log);
  write_file(dir.file("mylog.bak"), "the previous log\r\n");
  changed_meanwhile = log + "#\r\n";  // an editor saved it meanwhile
  edit_before_write = change_the_log;
  const Outcome done =
      edit(request(dir.file("mylog"), EditAction::SET, Section::ENTRY, "2", {"km=33"}));
  // Taken away at once, before any check, so that later edits in this process do not run it.
  edit_before_write = nullptr;
  EXPECT_EQ(done.status, EXIT_CHANGED);
  EXPECT_NE(done.err.find("the log changed on disk while it was edited"), std::string::npos)
      << done.err;
  // The other writer's version wins whole: the edit is dropped, not merged into it, and the backup
  // is not touched either.
  EXPECT_EQ(read_file(dir.file("mylog.zr1")), changed_meanwhile);
  EXPECT_EQ(read_file(dir.file("mylog.bak")), "the previous log\r\n");
}

// What the programs that write a log in place (zr1edit, ri2vod --fix) ask
// just before they replace it: does the path still name the file they read,
// holding the bytes they read?
TEST(LogWrite, ALogIsUnchangedOnlyAsTheSameFileWithTheSameBytes) {
  const std::string bytes = "; a log\r\n";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> meanwhile;
    bool unchanged;
  };
  const Case cases[] = {
      {"left alone", [](const std::string&) {}, true},
      {"a line added", [&](const std::string& path) { write_file(path, bytes + "#\r\n"); }, false},
      {"the same bytes in a new file",
       [&](const std::string& path) {
         // The new file is made while the old one still exists, so the two cannot share an inode
         // number. Removing and recreating the log could reuse the number and make the case depend
         // on the file system.
         write_file(path + ".new", bytes);
         ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
       },
       false},
      {"removed", [](const std::string& path) { std::remove(path.c_str()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("mylog.zr1");
    write_file(path, bytes);
    // Taken before the log is disturbed, as a program does when it reads the log; log_unchanged
    // compares the path's present state with it.
    struct stat read_stat;
    ASSERT_EQ(stat(path.c_str(), &read_stat), 0);
    c.meanwhile(path);
    EXPECT_EQ(log_unchanged(path, read_stat, bytes), c.unchanged);
  }
}

// Option bit 0x04 keeps the previous log as NAME.bak; without it none is made.
TEST(Edit, TheBackupIsKeptWhenTheLogAsksForIt) {
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  // The second line reads "0 - 0 : 0 0 0 0 0 a1f". The dash and the colon count as values, so a1f
  // is the tenth. Its last hex digit, f, has bit 0x04 set; 0 clears that bit along with the
  // others.
  const std::string without = with_header_value(log, 2, 10, 0);  // options a1f -> 0
  ASSERT_NE(without, log);
  const struct {
    std::string original;
    bool backup;
  } logs[] = {{log, true}, {without, false}};
  for (const auto& [original, backup] : logs) {
    SCOPED_TRACE(backup ? "bit 0x04 set" : "bit 0x04 clear");
    TempDir dir;
    write_file(dir.file("mylog.zr1"), original);
    const Outcome done =
        edit(request(dir.file("mylog"), EditAction::SET, Section::ENTRY, "2", {"km=33"}));
    ASSERT_EQ(done.status, EXIT_OK) << done.err;
    EXPECT_NE(read_file(dir.file("mylog.zr1")), original);
    EXPECT_EQ(file_exists(dir.file("mylog.bak")), backup);
    if (backup) {
      EXPECT_EQ(read_file(dir.file("mylog.bak")), original);
    }
  }
}

// --- What a user sees.

TEST(Edit, ADryRunPrintsTheChangeAsAUnifiedDiffAndWritesNothing) {
  const std::string log = read_file(src_path("sample/MYLOG.zr1"));
  TempDir dir;
  write_file(dir.file("mylog.zr1"), log);
  const std::string name = dir.file("mylog");
  EditRequest req = request(name, EditAction::ADD, Section::ENTRY, "",
                            {"date=1994-05-14", "bike=Landevei", "trail=Maridalen rundt",
                             "type=Langtur", "km=45.5", "time=1:30:00", "rating=3", "note=Tailwind"});
  req.dryRun = true;
  const Outcome done = edit(req);
  ASSERT_EQ(done.status, EXIT_OK) << done.err;
  const std::string file = name + ".zr1";
  // The whole output is compared. The names have become identifiers in R=(2,2,1,2): bike 2, trail
  // 2, type 1, and rating 3 stored as 2. The second hunk has six lines of context and four added
  // ones, hence 6 and 10. The bytes \xad and \x86 are the log's own and pass through unconverted.
  EXPECT_EQ(done.out,
            "--- " + file + "\n+++ " + file + "\n"
            "@@ -1,7 +1,7 @@\n"
            " 14-may-1994 09:12:45 am rev=23\r\n"
            " 0 - 0 : 0 0 0 0 0 a1f\r\n"
            "-3 3 3 7 4\r\n"
            "-4 4 4 8 0 0 0\r\n"
            "+3 3 3 8 4\r\n"
            "+4 4 4 9 0 0 0\r\n"
            " 1 1 1 4 0 0\r\n"
            " #\r\n"
            " # personal data\r\n"
            "@@ -95,6 +95,10 @@\n"
            " Snitt 28,9 km/t \\\\ god form\xad\r\n"
            " Ny pers p\x86 Tryvann}}\r\n"
            " #\r\n"
            "+{I=008, D=(1994,5,14), R=(2,2,1,2), t=  5400, o=(   0.0,   0.0), l=  45.50\r\n"
            "+T=(  0.0,  0.0), A=    0.0\r\n"
            "+d={Tailwind}}\r\n"
            "+#\r\n"
            " #\r\n"
            " # Goal data\r\n"
            " #\r\n");
  EXPECT_EQ(read_file(file), log);
  EXPECT_FALSE(file_exists(dir.file("mylog.bak")));
}

TEST(Edit, ShowAndListGiveTheReadableFieldNames) {
  TempDir dir;
  write_file(dir.file("mylog.zr1"), read_file(src_path("sample/MYLOG.zr1")));
  const Outcome shown = edit(request(dir.file("mylog"), EditAction::SHOW, Section::ENTRY, "4", {}));
  ASSERT_EQ(shown.status, EXIT_OK) << shown.err;
  for (const char* line : {"id=4\n", "date=1994-04-16\n", "bike=Landevei\n", "trail=Nordmarka\n",
                           "type=Langtur\n", "rating=4\n", "rating_text=Hard\n",
                           "distance_km=88.50\n", "time_hms=2:30:00\n", "odometer_end_km=2430.9\n",
                           "r3=-4\n"}) {
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << shown.out;
  }
  EditRequest req = request(dir.file("mylog"), EditAction::LIST, Section::ENTRY, "", {});
  req.from = "1994-04-09";
  req.to = "1994-05-01";
  req.bike = "Landevei";
  const Outcome listed = edit(req);
  ASSERT_EQ(listed.status, EXIT_OK) << listed.err;
  std::vector<std::string> ids;
  // Skips the line of column names. Each row then gives the text up to its first tab, the
  // identifier; the loop relies on every row ending in a newline.
  size_t at = listed.out.find('\n') + 1;
  EXPECT_EQ(listed.out.compare(0, 8, "id\tdate\t"), 0) << listed.out;
  while (at < listed.out.size()) {
    ids.push_back(listed.out.substr(at, listed.out.find('\t', at) - at));
    at = listed.out.find('\n', at) + 1;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "4", "6"}));
}

TEST(Edit, DatesAreTakenInIsoFormAndInTheLogsOwnForm) {
  SetupData setup{};
  setup.dateFormat = 0;
  setup.dateSeparator = '-';
  // Every accepted text means 14 May 1994, so one set of checks serves them all. Format 2 puts the
  // day first and 4 the month; format 3 has a year of two digits, with 94 read as 1994. The ISO
  // form works whatever the log's format. 1994 is no leap year, and months are named in English,
  // so "mai" is refused.
  struct DateCase {
    int format;
    char separator;
    const char* text;
    bool ok;
  } dates[] = {
      {0, '-', "1994-05-14", true}, {0, '-', "14-may-1994", true}, {2, '/', "14/05/1994", true},
      {4, '.', "05.14.1994", true}, {0, '-', "1994-02-29", false}, {0, '-', "14-mai-1994", false},
      {3, '-', "14-05-94", true},   {0, '-', "2100-01-01", false},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.text);
    setup.dateFormat = static_cast<int16_t>(c.format);
    setup.dateSeparator = c.separator;
    Date d{};
    std::string why;
    EXPECT_EQ(edit_parse_date(c.text, setup, d, why), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(d.year, 1994);
      EXPECT_EQ(d.month, 5);
      EXPECT_EQ(d.day, 14);
    }
  }
}

// --- Many runs at once.

TEST(Edit, ParallelAddsAreAllKept) {
  TempDir dir;
  const std::string log = gen_zr1(small_log(false, 5));
  write_file(dir.file("log.zr1"), log);
  // The message catalogue is put beside the log and KVDIR points there, so the programs started
  // below find it.
  write_file(dir.file("kv.err"), read_file(catalogue_path()));
  const int runs = 200;
  // Each run is put in the background, so many of them want the log at the same moment. If the
  // lock did not cover both reading and replacing, two runs could start from the same log and the
  // later one would wipe out the other's entry. "$0" is the path of zr1edit, given after the
  // script.
  const std::string script =
      "i=1; while [ $i -le " + std::to_string(runs) + " ]; do \"$0\" log add entry "
      "date=1994-06-01 km=$i note=\"run $i\" >/dev/null 2>>errors & i=$((i+1)); done; wait";
  RunOptions o;
  o.cwd = dir.path();
  o.env.push_back({"KVDIR", dir.path()});
  o.timeout_seconds = 120;
  const RunResult r = run_program("/bin/sh", {"-c", script, bin_path("zr1edit")}, o);
  // This shows just that the shell finished: a plain wait gives 0 even when some of the runs
  // failed. The checks of the count and the notes below find lost edits, and the runs' messages
  // are collected in errors to explain them.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string errors = read_file(dir.file("errors"));
  const std::string edited = read_file(dir.file("log.zr1"));
  Database db;
  ASSERT_TRUE(load(edited, db));
  EXPECT_EQ(db.entryCount, 24 + runs) << errors;
  std::vector<bool> seen(runs + 1, false);
  for (const TrainingEntry* e = db.entryHead; e != nullptr; e = e->next) {
    int n = 0;
    // The generated entries may have notes of other kinds, so the text must match and the number
    // must lie in 1 to runs before it is used as an index.
    if (e->description && std::sscanf(e->description.get(), "run %d", &n) == 1 && n >= 1 &&
        n <= runs) {
      seen[n] = true;
    }
  }
  for (int n = 1; n <= runs; ++n) EXPECT_TRUE(seen[n]) << "run " << n;
  EXPECT_EQ(findings(edited), std::vector<std::string>{});
  const RunResult converted = run_program(bin_path("ri2vod"), {"-q", "log"}, o);
  EXPECT_EQ(converted.status, 0) << converted.err;
  current_database = nullptr;
}

// Help that is asked for goes to standard output with EXIT_OK; the same usage text after an
// unknown action goes to standard error with EXIT_USAGE.
TEST(Edit, TheProgramTellsItsUsageAndVersion) {
  const RunResult help = run_program(bin_path("zr1edit"), {"--help"});
  EXPECT_EQ(help.status, EXIT_OK);
  EXPECT_NE(help.out.find("Usage: zr1edit NAME add KIND field=value..."), std::string::npos);
  EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
  const RunResult version = run_program(bin_path("zr1edit"), {"--version"});
  EXPECT_EQ(version.status, EXIT_OK);
  EXPECT_NE(version.out.find("zr1edit (RI2VOD) 1.06a"), std::string::npos) << version.out;
  const RunResult wrong = run_program(bin_path("zr1edit"), {"log", "paint", "entry"});
  EXPECT_EQ(wrong.status, EXIT_USAGE);
  EXPECT_NE(wrong.err.find("Usage: zr1edit"), std::string::npos);
}

}  // namespace
