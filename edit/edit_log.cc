// The run of one zr1edit command: read the log under its lock, find where
// its records lie, make the change as byte edits, prove the edited bytes
// (they load, read back as the original with the change, and give the
// checker nothing new) and put them in place with the log's backup.
#include "edit/edit_log.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <cctype>
#include <type_traits>
#include <memory>
#include <new>

#include "check/check_run.h"
#include "db/database.h"
#include "db/list_index.h"
#include "db/lists.h"
#include "edit/byte_edits.h"
#include "edit/edit_batch.h"
#include "edit/exit_status.h"
#include "edit/log_write.h"
#include "port/log_lock.h"
#include "port/replace.h"
#include "textdb/loader.h"
#include "textdb/record_spans.h"
#include "textdb/write_records.h"
#include "textdb/writer.h"

void (*edit_before_write)(const std::string& path) = nullptr;

namespace {

// How long an edit waits for another run that holds the log, as zr1save does.
constexpr long LOCK_WAIT_MS = 60 * 1000;

// --- The records of each kind, alike for the templates below.

const TrainingEntry* head_of(const Database& db, const TrainingEntry*) { return db.entryHead; }
const Bike* head_of(const Database& db, const Bike*) { return db.bikeHead; }
const Trail* head_of(const Database& db, const Trail*) { return db.trailHead; }
const TrainingType* head_of(const Database& db, const TrainingType*) { return db.typeHead; }
const Goal* head_of(const Database& db, const Goal*) { return db.goalHead; }
const CalendarEntry* head_of(const Database& db, const CalendarEntry*) { return db.calendarHead; }

void write_record(TextOut& out, const TrainingEntry& r) { txt_write_entry(out, r); }
void write_record(TextOut& out, const Bike& r) { txt_write_bike(out, r); }
void write_record(TextOut& out, const Trail& r) { txt_write_trail(out, r); }
void write_record(TextOut& out, const TrainingType& r) { txt_write_type(out, r); }
void write_record(TextOut& out, const Goal& r) { txt_write_goal(out, r); }
void write_record(TextOut& out, const CalendarEntry& r) { txt_write_calendar(out, r); }

TrainingEntry* make(const TrainingEntry*) { return new_training_entry(); }
Bike* make(const Bike*) { return new_bike(); }
Trail* make(const Trail*) { return new_trail(); }
TrainingType* make(const TrainingType*) { return new_training_type(); }
Goal* make(const Goal*) { return new_goal(); }
CalendarEntry* make(const CalendarEntry*) { return new_calendar_entry(); }

// Sort keys as strings that compare as the lists order: dates by their
// number (offset so that it compares as unsigned bytes), names as stored.
std::string date_key(int32_t key) {
  const uint32_t k = static_cast<uint32_t>(key) ^ 0x80000000u;
  return {static_cast<char>(k >> 24), static_cast<char>(k >> 16), static_cast<char>(k >> 8),
          static_cast<char>(k)};
}
std::string key_of(const TrainingEntry& r) { return date_key(list_key(&r)); }
std::string key_of(const CalendarEntry& r) { return date_key(list_key(&r)); }
template <typename R>
std::string key_of(const R& r) {
  return list_key(&r);
}

template <typename R>
constexpr bool has_id() {
  return !std::is_same_v<R, Goal> && !std::is_same_v<R, CalendarEntry>;
}
template <typename R>
int id_of(const R& r) {
  if constexpr (has_id<R>()) {
    return r.id;
  } else {
    return -1;
  }
}

// The key and identifier a span's texts give, as the reader stores them.
std::string span_date_key(const RecordSpan& span) {
  const std::string* d = span_field(span, 'D');
  int y = 0;
  int m = 0;
  int day = 0;
  if (d != nullptr) std::sscanf(d->c_str(), "%d,%d,%d", &y, &m, &day);
  const Date date{static_cast<uint8_t>(day), static_cast<uint8_t>(m), static_cast<int16_t>(y)};
  return date_key(date.year * 65536 + date.month * 256 + date.day);
}
std::string span_name_key(const RecordSpan& span, size_t room) {
  const std::string* n = span_field(span, 'n');
  std::string name = n != nullptr ? n->substr(0, room) : std::string();
  name.resize(room, ' ');
  return name;
}
std::string span_key(const RecordSpan& s, const TrainingEntry*) { return span_date_key(s); }
std::string span_key(const RecordSpan& s, const CalendarEntry*) { return span_date_key(s); }
std::string span_key(const RecordSpan& s, const Bike*) { return span_name_key(s, sizeof Bike::name - 1); }
std::string span_key(const RecordSpan& s, const Trail*) { return span_name_key(s, sizeof Trail::name - 1); }
std::string span_key(const RecordSpan& s, const TrainingType*) {
  return span_name_key(s, sizeof TrainingType::name - 1);
}
std::string span_key(const RecordSpan& s, const Goal*) { return span_name_key(s, sizeof Goal::name - 1); }

int span_id(const RecordSpan& span) {
  const std::string* i = span_field(span, 'I');
  return i != nullptr ? static_cast<int>(static_cast<uint16_t>(std::strtoul(i->c_str(), nullptr, 10))) : 0;
}

// The stream a text made in memory is written through, kept in statics
// while it is made: a stop midway (exhausted memory ends the process
// without unwinding) then leaves it reachable, not lost. One at a time.
char* memory_data = nullptr;
size_t memory_size = 0;
FILE* memory_out = nullptr;

// What write puts on a TextOut, as a text.
template <typename Write>
std::string memory_text(Write write) {
  memory_out = open_memstream(&memory_data, &memory_size);
  if (memory_out == nullptr) throw std::bad_alloc();
  struct Release {
    ~Release() {
      if (memory_out != nullptr) std::fclose(memory_out);
      memory_out = nullptr;
      std::free(memory_data);
      memory_data = nullptr;
    }
  } release;
  TextOut out{memory_out};
  write(out);
  const bool failed = std::fclose(memory_out) != 0 || out.error != 0;
  memory_out = nullptr;
  if (failed) throw std::bad_alloc();  // a memory stream fails only for want of memory
  return std::string(memory_data, memory_size);
}

// The canonical text of a record, lines ending in CR LF.
template <typename R>
std::string text_of(const R& r) {
  return memory_text([&](TextOut& out) { write_record(out, r); });
}

// --- What a database holds, to compare the edited log with the edit.

struct Image {
  std::string fixed;  // revision, setup, single records
  std::array<uint16_t, 4> nextIds{};
  std::array<std::vector<std::string>, SECTION_TOTAL> lists;
  bool operator==(const Image&) const = default;
};

template <typename R>
std::vector<std::string> list_texts(const Database& db) {
  std::vector<std::string> texts;
  for (const R* r = head_of(db, static_cast<const R*>(nullptr)); r != nullptr; r = r->next) {
    texts.push_back(text_of(*r));
  }
  return texts;
}

void write_singles(TextOut& out, const Database& db);

std::string singles_text(const Database& db) {
  return memory_text([&](TextOut& out) { write_singles(out, db); });
}

void write_singles(TextOut& out, const Database& db) {
  const SetupData& s = *db.setup;
  txt_out(out, "rev=%d %d %c %d %c %d %d %d %d %d %lx\n", db.revision, s.dateFormat,
          s.dateSeparator, s.timeFormat, s.timeSeparator, s.distanceUnit, s.lengthUnit1,
          s.lengthUnit2, s.speedUnit, s.temperatureUnit, static_cast<unsigned long>(s.options));
  if (db.personal != nullptr) txt_write_personal(out, *db.personal);
  if (db.heartRateMonitor != nullptr) txt_write_hrm(out, *db.heartRateMonitor);
  if (db.rating != nullptr) txt_write_rating(out, *db.rating);
}

Image image_of(const Database& db) {
  Image image;
  image.fixed = singles_text(db);
  image.nextIds = {db.nextBikeId, db.nextTrailId, db.nextTypeId, db.nextEntryId};
  image.lists[section_index(Section::BIKE)] = list_texts<Bike>(db);
  image.lists[section_index(Section::TRAIL)] = list_texts<Trail>(db);
  image.lists[section_index(Section::TYPE)] = list_texts<TrainingType>(db);
  image.lists[section_index(Section::ENTRY)] = list_texts<TrainingEntry>(db);
  image.lists[section_index(Section::GOAL)] = list_texts<Goal>(db);
  image.lists[section_index(Section::CALENDAR)] = list_texts<CalendarEntry>(db);
  return image;
}

// --- Reading and loading.

std::unique_ptr<FILE, int (*)(FILE*)> memory_stream(const std::string& bytes) {
  FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (f == nullptr && errno == ENOMEM) throw std::bad_alloc();
  return {f, &std::fclose};
}

bool load_bytes(const std::string& bytes, Database& db, const std::string& name) {
  auto f = memory_stream(bytes);
  return f && load_database_stream(db, f.get(), name.c_str()) == 1;
}

// While the reader's reports are hidden: the real standard error, and the
// file in memory that takes the reports.
int quiet_saved = -1;
int quiet_sink = -1;

// A stop of the reader while its reports are hidden (exhausted memory) ends
// the process from inside the load; its message, the last line written, is
// put on the real standard error on the way out. Allocates nothing.
void tell_stop_while_quiet() {
  if (quiet_saved < 0 || quiet_sink < 0) return;
  char tail[512];
  const off_t end = lseek(quiet_sink, 0, SEEK_END);
  const off_t from = end > static_cast<off_t>(sizeof tail) ? end - static_cast<off_t>(sizeof tail) : 0;
  const ssize_t n = pread(quiet_sink, tail, static_cast<size_t>(end - from), from);
  dup2(quiet_saved, STDERR_FILENO);
  if (n <= 0) return;
  ssize_t start = n - 1;
  while (start > 0 && tail[start - 1] != '\n') --start;
  if (write(STDERR_FILENO, tail + start, static_cast<size_t>(n - start)) < 0) return;
}

// The same, with the reader's reports not shown: the edited bytes are a
// proof, not the user's file, and the checker's findings say what matters.
bool load_quietly(const std::string& bytes, Database& db, const std::string& name) {
  static const bool registered = std::atexit(tell_stop_while_quiet) == 0;
  std::fflush(stderr);
  quiet_saved = dup(STDERR_FILENO);
  quiet_sink = registered ? memfd_create("zr1edit-reports", MFD_CLOEXEC) : -1;
  if (quiet_sink < 0) quiet_sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet_saved >= 0 && quiet_sink >= 0) dup2(quiet_sink, STDERR_FILENO);
  const bool loaded = load_bytes(bytes, db, name);
  std::fflush(stderr);
  if (quiet_saved >= 0) {
    dup2(quiet_saved, STDERR_FILENO);
    close(quiet_saved);
  }
  if (quiet_sink >= 0) close(quiet_sink);
  quiet_saved = -1;
  quiet_sink = -1;
  return loaded;
}

// The checker's findings, each with its text without "NAME:LINE: " (lines
// move with an edit, so findings are compared by that text).
std::vector<std::pair<std::string, std::string>> findings_of(const std::string& bytes,
                                                             const std::string& name) {
  Database scratch;
  init_database(&scratch);
  Database* before = current_database;
  current_database = &scratch;
  auto f = memory_stream(bytes);
  std::vector<std::string> found =
      f ? txt_check_stream(f.get(), name.c_str()) : std::vector<std::string>{};
  current_database = before;
  std::vector<std::pair<std::string, std::string>> findings;
  for (std::string& line : found) {
    size_t at = line.compare(0, name.size() + 1, name + ":") == 0 ? name.size() + 1 : 0;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
    if (at < line.size() && line[at] == ':') ++at;
    if (at < line.size() && line[at] == ' ') ++at;
    findings.push_back({line.substr(at), std::move(line)});
  }
  return findings;
}

// --- The run.

struct Run {
  const EditRequest& req;
  FILE* out;
  FILE* err;
  std::string path;     // the log's file
  std::string display;  // its name in messages
  std::string bytes;
  LogSpans spans;
  Database db;
  Image expected;
  std::vector<ByteEdit> edits;
  std::string done;  // what a written edit did, for its report
};

int refuse(Run& run, const std::string& why) {
  std::fprintf(run.err, "zr1edit: %s: %s; nothing was changed\n", run.display.c_str(), why.c_str());
  return EXIT_REFUSED;
}

// The line end the file uses at pos: LF alone, or CR LF.
bool lf_at(const std::string& b, size_t pos) {
  const size_t nl = b.find('\n', pos);
  return nl != std::string::npos && (nl == 0 || b[nl - 1] != '\r');
}

std::string with_line_ends(const std::string& text, bool lf) {
  if (!lf) return text;
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    s += text[i];
  }
  return s;
}

// The record alone, from its '{' to its '}' (an entry's "#" line stays).
std::string record_body(const std::string& text) { return text.substr(0, text.rfind('}') + 1); }

bool blank(const std::string& b, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (b[i] != ' ' && b[i] != '\r' && b[i] != '\t' && b[i] != '\n') return false;
  }
  return true;
}

// Whether the line at pos is the "#" line a training entry ends with.
size_t after_entry_mark(const std::string& b, size_t pos) {
  if (pos < b.size() && b[pos] == '#') {
    const size_t end = span_line_end(b, pos);
    if (blank(b, pos + 1, end)) return end;
  }
  return pos;
}

// Where the bytes after a record go on: past the rest of its line when
// that holds no further record, and past an entry's "#" line.
size_t after_record(const std::string& b, const RecordSpan& span, bool entry) {
  const size_t end = span_line_end(b, span.end);
  const size_t rest = std::min(end, b.size());
  if (std::find(b.begin() + static_cast<long>(span.end), b.begin() + static_cast<long>(rest), '{') !=
      b.begin() + static_cast<long>(rest)) {
    return span.end;
  }
  return entry ? after_entry_mark(b, end) : end;
}

void header_value(Run& run, int line, int place, long value) {
  const auto [begin, end] = run.spans.header[line - 1].values[place - 1];
  run.edits.push_back({begin, end - begin, std::to_string(value)});
}

void count_changes(Run& run, Section s, int by) {
  const SectionInfo& info = section_info(s);
  header_value(run, info.headerLine, info.headerPlace,
               run.spans.counts[section_index(s)] + by);
}

// Where a new record of section s goes, with what must come before it.
size_t insert_point(Run& run, Section s, std::string& before) {
  const std::string& b = run.bytes;
  for (int i = section_index(s); i >= 0; --i) {
    const auto& list = run.spans.records[i];
    if (list.empty()) continue;
    const size_t at = after_record(b, list.back(), i == section_index(Section::ENTRY));
    if (i != section_index(s)) before = std::string("#\n# ") + section_info(s).label + " data\n#\n";
    if (at > 0 && b[at - 1] != '\n') before = "\n" + before;
    return at;
  }
  before = std::string("#\n# ") + section_info(s).label + " data\n#\n";
  return span_line_end(b, run.spans.header[4].end);
}

// The reader fills every quoted text it reads with blanks to its room, and
// the writer writes every text field, so a new record starts so filled.
template <size_t N>
void pad(char (&field)[N]) {
  std::memset(field, ' ', N - 1);
  field[N - 1] = '\0';
}
void pad_texts(TrainingEntry&) {}
void pad_texts(Bike& b) {
  pad(b.name);
  pad(b.brand);
  pad(b.model);
  pad(b.serialNumber);
}
void pad_texts(Trail& t) {
  pad(t.name);
  pad(t.textM);
}
void pad_texts(TrainingType& t) { pad(t.name); }
void pad_texts(Goal& g) { pad(g.name); }
void pad_texts(CalendarEntry& c) { pad(c.text); }

// The records of a list in the order of the file, each matched with the
// record the loader made of it (the list is the file's order sorted
// stably by key, so keys and identifiers tell them apart).
template <typename R>
bool file_order(Run& run, Section s, std::vector<R*>& records) {
  const auto& spans = run.spans.records[section_index(s)];
  struct Item {
    std::string key;
    int id;
    size_t index;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < spans.size(); ++i) {
    items.push_back({span_key(spans[i], static_cast<const R*>(nullptr)),
                     has_id<R>() ? span_id(spans[i]) : -1, i});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.key < b.key; });
  records.assign(spans.size(), nullptr);
  size_t k = 0;
  for (const R* r = head_of(run.db, static_cast<const R*>(nullptr)); r != nullptr; r = r->next, ++k) {
    if (k >= items.size() || items[k].key != key_of(*r) || items[k].id != id_of(*r)) return false;
    records[items[k].index] = const_cast<R*>(r);
  }
  return k == items.size();
}

// The list as the edit leaves it: the file's order, sorted stably by key.
void expect_list(Run& run, Section s, std::vector<std::pair<std::string, std::string>> keyed) {
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto& list = run.expected.lists[section_index(s)];
  list.clear();
  for (auto& [key, text] : keyed) list.push_back(std::move(text));
}

template <typename R>
std::vector<std::pair<std::string, std::string>> keyed_texts(const std::vector<R*>& records) {
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const R* r : records) keyed.push_back({key_of(*r), text_of(*r)});
  return keyed;
}

std::string noun(Section s) { return section_info(s).noun; }

// The record the command names: identifier or name, or the number of a goal
// or calendar note in the list's order (from 1).
template <typename R>
R* find_record(Run& run, Section s, std::string& why) {
  long long n = -1;
  char* end = nullptr;
  const std::string& t = run.req.record;
  if (!t.empty()) n = std::strtoll(t.c_str(), &end, 10);
  const bool number = !t.empty() && *end == '\0';
  long long place = 1;
  for (const R* r = head_of(run.db, static_cast<const R*>(nullptr)); r != nullptr; r = r->next, ++place) {
    if constexpr (has_id<R>()) {
      if (number && r->id == n) return const_cast<R*>(r);
    } else {
      if (number && place == n) return const_cast<R*>(r);
    }
  }
  if constexpr (!std::is_same_v<R, TrainingEntry> && has_id<R>()) {
    for (const R* r = head_of(run.db, static_cast<const R*>(nullptr)); r != nullptr; r = r->next) {
      if (edit_trimmed(r->name) == t) return const_cast<R*>(r);
    }
  }
  why = "there is no " + noun(s) + " '" + t + "'" +
        (has_id<R>() ? std::string("") : std::string(" (they are numbered from 1 in the list's order)"));
  return nullptr;
}

uint16_t* next_id_field(Database& db, Section s) {
  switch (s) {
    case Section::BIKE:
      return &db.nextBikeId;
    case Section::TRAIL:
      return &db.nextTrailId;
    case Section::TYPE:
      return &db.nextTypeId;
    default:
      return &db.nextEntryId;
  }
}

// The next free identifier from header line 4 on, passing over used ones.
template <typename R>
bool free_id(Run& run, Section s, uint16_t& id) {
  uint32_t candidate = *next_id_field(run.db, s);
  for (int tries = 0; tries < 65536; ++tries, ++candidate) {
    const uint16_t c = static_cast<uint16_t>(candidate);
    bool used = c == 0;
    for (const R* r = head_of(run.db, static_cast<const R*>(nullptr)); r != nullptr && !used; r = r->next) {
      used = r->id == c;
    }
    if (!used) {
      id = c;
      return true;
    }
  }
  return false;
}

bool given(const EditRequest& req, const char* a, const char* b = nullptr) {
  for (const FieldValue& v : req.values) {
    if (v.name == a || (b != nullptr && v.name == b)) return true;
  }
  return false;
}

// An entry's odometer going on from the end of the bike's latest ride.
void continue_odometer(Run& run, TrainingEntry& e) {
  const TrainingEntry* last = nullptr;
  for (const TrainingEntry* r = run.db.entryHead; r != nullptr; r = r->next) {
    if (r->refIds[0] == e.refIds[0] && date_compare(r->date, e.date) <= 0) last = r;
  }
  if (!given(run.req, "odometer_start_km")) e.odometer[0] = last != nullptr ? last->odometer[1] : 0.0f;
  if (!given(run.req, "odometer_end_km")) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(e.odometer[0] + e.distance));
    e.odometer[1] = std::strtof(buf, nullptr);
  }
}

const char* required_field(Section s) {
  switch (s) {
    case Section::ENTRY:
    case Section::CALENDAR:
      return "date";
    case Section::GOAL:
      return "type";
    default:
      return "name";
  }
}

template <typename R>
int add_record(Run& run, Section s, std::vector<R*>& records) {
  const char* required = required_field(s);
  if (!given(run.req, required) || (s == Section::GOAL && !given(run.req, "name"))) {
    return refuse(run, std::string("a new ") + noun(s) + " needs " +
                           (s == Section::GOAL ? "type= and name=" : std::string(required) + "="));
  }
  RecordPtr<R> r(make(static_cast<const R*>(nullptr)));
  pad_texts(*r);
  if constexpr (has_id<R>()) {
    uint16_t id = 0;
    if (!free_id<R>(run, s, id)) return refuse(run, "every " + noun(s) + " identifier is in use");
    r->id = id;
    const uint16_t next = static_cast<uint16_t>(id + 1);
    run.expected.nextIds[section_info(s).idPlace - 1] = next;
    header_value(run, 4, section_info(s).idPlace, next);
  }
  std::string why;
  if (!edit_fields_set(s, r.get(), run.db, run.req.values, why)) return refuse(run, why);
  if constexpr (std::is_same_v<R, TrainingEntry>) {
    if (run.req.odometerContinue) continue_odometer(run, *r);
  }
  std::string before;
  const size_t at = insert_point(run, s, before);
  const bool lf = lf_at(run.bytes, at > 0 ? at - 1 : 0);
  run.edits.push_back({at, 0, with_line_ends(before + text_of(*r), lf)});
  count_changes(run, s, 1);
  auto keyed = keyed_texts(records);
  keyed.push_back({key_of(*r), text_of(*r)});
  expect_list(run, s, std::move(keyed));
  run.done = noun(s) + (has_id<R>() ? " " + std::to_string(id_of(*r)) : std::string()) + " added";
  return EXIT_OK;
}

// Rewrites the record that span holds with the record's canonical text.
template <typename R>
void rewrite(Run& run, const RecordSpan& span, const R& r) {
  run.edits.push_back({span.begin, span.end - span.begin,
                       with_line_ends(record_body(text_of(r)), lf_at(run.bytes, span.begin))});
}

template <typename R>
size_t index_of(const std::vector<R*>& records, const R* r) {
  return static_cast<size_t>(std::find(records.begin(), records.end(), r) - records.begin());
}

template <typename R>
int set_record(Run& run, Section s, std::vector<R*>& records) {
  std::string why;
  R* r = find_record<R>(run, s, why);
  if (r == nullptr) return refuse(run, why);
  if (run.req.values.empty()) return refuse(run, "nothing to set; give name=value");
  if (!edit_fields_set(s, r, run.db, run.req.values, why)) return refuse(run, why);
  if constexpr (std::is_same_v<R, TrainingEntry>) {
    if (run.req.odometerContinue) continue_odometer(run, *r);
  }
  rewrite(run, run.spans.records[section_index(s)][index_of(records, static_cast<const R*>(r))], *r);
  expect_list(run, s, keyed_texts(records));
  run.done = noun(s) + " " + run.req.record + " changed";
  return EXIT_OK;
}

// Which of an entry's references names records of section s.
int ref_slot(Section s) { return s == Section::BIKE ? 0 : s == Section::TRAIL ? 1 : 2; }

// Whether a goal's used identifiers (those before the first 0) hold id.
bool goal_names(const Goal& g, uint16_t id) {
  for (uint16_t ref : g.refIds) {
    if (ref == 0) return false;
    if (ref == id) return true;
  }
  return false;
}

// Takes id out of the goal's used identifiers; the rest move up, so that
// the used ones still come first and the first 0 still ends the list.
void goal_drop(Goal& g, uint16_t id) {
  size_t kept = 0;
  for (size_t i = 0; i < std::size(g.refIds) && g.refIds[i] != 0; ++i) {
    if (g.refIds[i] != id) g.refIds[kept++] = g.refIds[i];
  }
  for (; kept < std::size(g.refIds) && g.refIds[kept] != 0; ++kept) g.refIds[kept] = 0;
}

bool any_goal_names(const Database& db, uint16_t id) {
  for (const Goal* g = db.goalHead; g != nullptr; g = g->next) {
    if (goal_names(*g, id)) return true;
  }
  return false;
}

// The refusal of a removal that entries or goals still refer to.
std::string referred_to(Section s, int id, int entries, int goals) {
  if (goals == 0) {
    return std::to_string(entries) + " training entries refer to " + noun(s) + " " +
           std::to_string(id) + "; --references=clear sets those references to 0";
  }
  std::string who = std::to_string(goals) + (goals == 1 ? " goal" : " goals");
  if (entries > 0) who += " and " + std::to_string(entries) + " training entries";
  return who + (goals == 1 && entries == 0 ? " refers to " : " refer to ") + noun(s) + " " + std::to_string(id) +
         "; --references=clear takes it out of the goals' lists" +
         (entries > 0 ? " and sets the entries' references to 0" : "");
}

template <typename R>
int remove_record(Run& run, Section s, std::vector<R*>& records) {
  std::string why;
  R* r = find_record<R>(run, s, why);
  if (r == nullptr) return refuse(run, why);
  if constexpr (has_id<R>() && !std::is_same_v<R, TrainingEntry>) {
    std::vector<TrainingEntry*> entries;
    if (!file_order(run, Section::ENTRY, entries)) {
      return refuse(run, "the training entries could not be matched with their place in the file");
    }
    const bool clear = run.req.references == EditReferences::CLEAR;
    const int slot = ref_slot(s);
    int referring = 0;
    for (TrainingEntry* e : entries) {
      if (e->refIds[slot] != r->id) continue;
      ++referring;
      if (clear) {
        e->refIds[slot] = 0;
        rewrite(run, run.spans.records[section_index(Section::ENTRY)][index_of(entries, static_cast<const TrainingEntry*>(e))], *e);
      }
    }
    // Goals are matched with the file only when one of them names the record.
    std::vector<Goal*> goals;
    int naming = 0;
    if (any_goal_names(run.db, r->id)) {
      if (!file_order(run, Section::GOAL, goals)) {
        return refuse(run, "the goals could not be matched with their place in the file");
      }
      for (Goal* g : goals) {
        if (!goal_names(*g, r->id)) continue;
        ++naming;
        if (clear) {
          goal_drop(*g, r->id);
          rewrite(run, run.spans.records[section_index(Section::GOAL)][index_of(goals, static_cast<const Goal*>(g))], *g);
        }
      }
    }
    if ((referring > 0 || naming > 0) && !clear) {
      return refuse(run, referred_to(s, r->id, referring, naming));
    }
    expect_list(run, Section::ENTRY, keyed_texts(entries));
    if (naming > 0) expect_list(run, Section::GOAL, keyed_texts(goals));
  }
  const size_t index = index_of(records, static_cast<const R*>(r));
  const RecordSpan& span = run.spans.records[section_index(s)][index];
  const std::string& b = run.bytes;
  size_t begin = span.begin;
  const size_t line_begin = span_line_begin(b, begin);
  if (blank(b, line_begin, begin)) begin = line_begin;
  size_t end = span.end;
  const size_t line_end = span_line_end(b, end);
  if (blank(b, end, line_end)) {
    end = std::is_same_v<R, TrainingEntry> ? after_entry_mark(b, line_end) : line_end;
    if (begin != line_begin) end = span.end;  // the line goes on before the record
  }
  run.edits.push_back({begin, end - begin, ""});
  count_changes(run, s, -1);
  records.erase(records.begin() + static_cast<long>(index));
  expect_list(run, s, keyed_texts(records));
  run.done = noun(s) + " " + run.req.record + " removed";
  return EXIT_OK;
}

template <typename R>
int edit_records(Run& run, Section s) {
  std::vector<R*> records;
  if (!file_order(run, s, records)) {
    return refuse(run, "its " + noun(s) + " records could not be matched with their place in the file "
                       "(zr1save puts a log in canonical form)");
  }
  switch (run.req.action) {
    case EditAction::ADD:
      return add_record(run, s, records);
    case EditAction::SET:
      return set_record(run, s, records);
    default:
      return remove_record(run, s, records);
  }
}

// --- Import and merge: many records added in one edit.

// Adds the batch's records of section s after the last of their section,
// in the order given; the section's count and next identifier follow.
// last_insert is where the section before put its text: a section that
// goes there too follows that text, which ends its line.
template <typename R>
int add_section(Run& run, Section s, std::vector<RecordPtr<R>>& added, size_t& last_insert) {
  if (added.empty()) return EXIT_OK;
  std::vector<R*> records;
  if (!file_order(run, s, records)) {
    return refuse(run, "its " + noun(s) + " records could not be matched with their place in the file "
                       "(zr1save puts a log in canonical form)");
  }
  const long count = run.spans.counts[section_index(s)] + static_cast<long>(added.size());
  if (count > 65535) return refuse(run, "a log holds at most 65535 " + noun(s) + " records");
  std::string before;
  const size_t at = insert_point(run, s, before);
  if (at == last_insert && !before.empty() && before[0] == '\n') before.erase(0, 1);
  last_insert = at;
  auto keyed = keyed_texts(records);
  std::string text = before;
  uint32_t highest = 0;
  for (const RecordPtr<R>& r : added) {
    const std::string t = text_of(*r);
    text += t;
    keyed.push_back({key_of(*r), t});
    if constexpr (has_id<R>()) highest = std::max<uint32_t>(highest, r->id);
  }
  run.edits.push_back({at, 0, with_line_ends(text, lf_at(run.bytes, at > 0 ? at - 1 : 0))});
  count_changes(run, s, static_cast<int>(added.size()));
  if constexpr (has_id<R>()) {
    const uint16_t next = *next_id_field(run.db, s);
    if (highest >= next) {
      const uint16_t moved = static_cast<uint16_t>(highest + 1);
      run.expected.nextIds[section_info(s).idPlace - 1] = moved;
      header_value(run, 4, section_info(s).idPlace, moved);
    }
  }
  expect_list(run, s, std::move(keyed));
  return EXIT_OK;
}

std::string counted(size_t n, const std::string& noun, const std::string& nouns) {
  return std::to_string(n) + " " + (n == 1 ? noun : nouns);
}

// What the batch adds, for the report: "3 training entries, 1 bike".
std::string batch_summary(const EditBatch& b) {
  std::string s;
  const auto part = [&](size_t n, const char* one, const char* many) {
    if (n > 0) s += (s.empty() ? "" : ", ") + counted(n, one, many);
  };
  part(b.entries.size(), "training entry", "training entries");
  part(b.bikes.size(), "bike", "bikes");
  part(b.trails.size(), "trail", "trails");
  part(b.types.size(), "training type", "training types");
  part(b.notes.size(), "calendar note", "calendar notes");
  return s;
}

int add_batch(Run& run, EditBatch& batch) {
  std::string why;
  const bool planned = run.req.action == EditAction::IMPORT
                           ? edit_plan_import(run.req, run.db, batch, why)
                           : edit_plan_merge(run.req, run.db, batch, why);
  current_database = &run.db;
  if (!planned) return refuse(run, why);
  // New entries go in by date, so the section stays in the order a save keeps.
  std::stable_sort(batch.entries.begin(), batch.entries.end(),
                   [](const auto& a, const auto& b) { return date_compare(a->date, b->date) < 0; });
  size_t last = std::string::npos;
  int made = add_section(run, Section::BIKE, batch.bikes, last);
  if (made == EXIT_OK) made = add_section(run, Section::TRAIL, batch.trails, last);
  if (made == EXIT_OK) made = add_section(run, Section::TYPE, batch.types, last);
  if (made == EXIT_OK) made = add_section(run, Section::ENTRY, batch.entries, last);
  if (made == EXIT_OK) made = add_section(run, Section::CALENDAR, batch.notes, last);
  if (made != EXIT_OK) return made;
  const std::string added = batch_summary(batch);
  const std::string skipped =
      batch.skips.size() == 1 ? std::string("1 skipped as a duplicate")
      : batch.skips.empty() ? "" : std::to_string(batch.skips.size()) + " skipped as duplicates";
  run.done = (added.empty() ? "nothing added" : added + (run.req.dryRun ? " would be added" : " added")) +
             (skipped.empty() ? "" : "; " + skipped);
  return EXIT_OK;
}

// --- Show and list.

template <typename R>
int show_record(Run& run, Section s) {
  std::string why;
  const R* r = find_record<R>(run, s, why);
  if (r == nullptr) return refuse(run, why);
  std::fputs(edit_fields_show(s, r, run.db).c_str(), run.out);
  return EXIT_OK;
}

std::string tsv_field(std::string v) {
  for (char& c : v) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  return v;
}

template <typename R>
int list_records(Run& run, Section s) {
  Date from{1, 1, -32768};
  Date to{31, 12, 32767};
  std::string why;
  if (!run.req.from.empty() && !edit_parse_date(run.req.from, *run.db.setup, from, why)) return refuse(run, "--from: " + why);
  if (!run.req.to.empty() && !edit_parse_date(run.req.to, *run.db.setup, to, why)) return refuse(run, "--to: " + why);
  const std::vector<std::string> names = edit_field_names(s);
  std::string line;
  for (const std::string& n : names) line += (line.empty() ? "" : "\t") + n;
  std::fprintf(run.out, "%s\n", line.c_str());
  for (const R* r = head_of(run.db, static_cast<const R*>(nullptr)); r != nullptr; r = r->next) {
    if constexpr (std::is_same_v<R, TrainingEntry> || std::is_same_v<R, CalendarEntry>) {
      if (date_compare(r->date, from) < 0 || date_compare(r->date, to) > 0) continue;
    }
    if constexpr (std::is_same_v<R, TrainingEntry>) {
      if (!run.req.bike.empty() && edit_field_text(s, r, run.db, "bike") != run.req.bike &&
          std::to_string(r->refIds[0]) != run.req.bike) {
        continue;
      }
    }
    line.clear();
    for (size_t i = 0; i < names.size(); ++i) {
      line += (i == 0 ? "" : "\t") + tsv_field(edit_field_text(s, r, run.db, names[i]));
    }
    std::fprintf(run.out, "%s\n", line.c_str());
  }
  return EXIT_OK;
}

template <typename Fn>
int with_kind(Section s, Fn&& fn) {
  switch (s) {
    case Section::BIKE:
      return fn(static_cast<Bike*>(nullptr));
    case Section::TRAIL:
      return fn(static_cast<Trail*>(nullptr));
    case Section::TYPE:
      return fn(static_cast<TrainingType*>(nullptr));
    case Section::GOAL:
      return fn(static_cast<Goal*>(nullptr));
    case Section::CALENDAR:
      return fn(static_cast<CalendarEntry*>(nullptr));
    default:
      return fn(static_cast<TrainingEntry*>(nullptr));
  }
}

// --- Proving and writing.

// Where the image read back first differs from the expected one.
std::string image_difference(const Image& expected, const Image& got) {
  if (expected.fixed != got.fixed) return "zr1edit: the setup or a single record differs\n";
  if (expected.nextIds != got.nextIds) return "zr1edit: the next free identifiers differ\n";
  for (const SectionInfo& info : SECTIONS) {
    const auto& e = expected.lists[section_index(info.section)];
    const auto& g = got.lists[section_index(info.section)];
    for (size_t i = 0; i < std::max(e.size(), g.size()); ++i) {
      const std::string a = i < e.size() ? e[i] : "(none)\n";
      const std::string b = i < g.size() ? g[i] : "(none)\n";
      if (a != b) {
        return std::string("zr1edit: ") + info.noun + " " + std::to_string(i + 1) +
               " of the list, meant:\n" + a + "zr1edit: read back:\n" + b;
      }
    }
  }
  return "";
}

int prove(Run& run, const std::string& edited) {
  std::multiset<std::string> before;
  for (auto& [text, line] : findings_of(run.bytes, run.display)) before.insert(text);
  std::vector<std::string> fresh;
  for (auto& [text, line] : findings_of(edited, run.display)) {
    const auto old = before.find(text);
    if (old != before.end()) {
      before.erase(old);
    } else {
      fresh.push_back(line);
    }
  }
  if (!fresh.empty()) {
    for (const std::string& f : fresh) {
      std::fprintf(run.err, "zr1edit: the edited log would give: %s\n", f.c_str());
    }
    return refuse(run, "the edit would bring " + std::to_string(fresh.size()) + " new finding" +
                           (fresh.size() == 1 ? "" : "s") + " of the checker");
  }
  Database loaded;
  if (!load_quietly(edited, loaded, run.display)) return refuse(run, "the edited log does not load");
  const Image got = image_of(loaded);
  current_database = &run.db;
  if (!(got == run.expected)) {
    std::fputs(image_difference(run.expected, got).c_str(), run.err);
    return refuse(run, "the edited log does not read back as the edit means");
  }
  return EXIT_OK;
}

int fail_write(Run& run, const std::string& what, int error) {
  std::fprintf(run.err, "zr1edit: %s: %s: %s; the log is as it was\n", run.display.c_str(),
               what.c_str(), replace_reason(error));
  return EXIT_WRITE;
}

// Puts the edited bytes in place of the log, with the previous log as
// NAME.bak when the setup asks for it: both or neither.
int write_log(Run& run, const std::string& edited) {
  const bool backup = (run.db.setup->options & OPTION_BACKUP) != 0;
  current_database = &run.db;
  const std::string backup_path = txt_backup_path();
  const LogWrite w = log_write(run.path, edited, backup ? backup_path : std::string());
  return w.error != 0 ? fail_write(run, w.what, w.error) : EXIT_OK;
}

// The lines that say what an import or merge left out, and the report.
void tell_batch(Run& run, const EditBatch& batch) {
  for (const std::string& line : batch.skips) std::fprintf(run.err, "zr1edit: %s\n", line.c_str());
  for (const std::string& line : batch.notices) std::fprintf(run.err, "zr1edit: %s\n", line.c_str());
}

int change(Run& run, const struct stat& read_stat) {
  EditBatch batch;
  const bool many = run.req.action == EditAction::IMPORT || run.req.action == EditAction::MERGE;
  const int made = many ? add_batch(run, batch) : with_kind(run.req.kind, [&](auto* type) {
    using R = std::remove_pointer_t<decltype(type)>;
    return edit_records<R>(run, run.req.kind);
  });
  if (made != EXIT_OK) return made;
  if (many) tell_batch(run, batch);
  if (many && run.edits.empty()) {
    // Nothing to add: the log is not written, nor its backup made.
    std::fprintf(run.err, "zr1edit: %s: %s\n", run.display.c_str(), run.done.c_str());
    return EXIT_OK;
  }
  const std::string edited = edit_apply(run.bytes, run.edits);
  if (const int proved = prove(run, edited); proved != EXIT_OK) return proved;
  if (run.req.dryRun) {
    std::fputs(edit_unified_diff(run.bytes, run.edits, run.display).c_str(), run.out);
    if (many) std::fprintf(run.err, "zr1edit: %s: %s\n", run.display.c_str(), run.done.c_str());
    return EXIT_OK;
  }
  if (edit_before_write != nullptr) edit_before_write(run.path);
  // The path still names the file read, with the bytes read (the lock keeps
  // other edits and saves out; this catches an editor that ignores it).
  if (!log_unchanged(run.path, read_stat, run.bytes)) {
    std::fprintf(run.err, "zr1edit: %s: the log changed on disk while it was edited; nothing was "
                 "written, run the command again\n", run.display.c_str());
    return EXIT_CHANGED;
  }
  const int written = write_log(run, edited);
  if (written == EXIT_OK) std::fprintf(run.err, "zr1edit: %s: %s\n", run.display.c_str(), run.done.c_str());
  return written;
}

int run_request(const EditRequest& req, FILE* out, FILE* err) {
  Run run{req, out, err, {}, {}, {}, {}, {}, {}, {}, {}};
  const std::string file = txt_database_name(req.name.c_str()) + ".zr1";
  FILE* found = txt_open(file.c_str(), run.path);
  if (found == nullptr) return EXIT_NO_LOG;
  std::fclose(found);
  run.display = run.path;
  LogLock lock;
  if (const int error = log_lock(lock, run.path, LOCK_WAIT_MS); error != 0) {
    const std::string reason = error == ETIMEDOUT
                                   ? "another run kept it locked for " +
                                         std::to_string(LOCK_WAIT_MS / 1000) + " seconds"
                                   : std::string("it cannot be locked (") + std::strerror(error) +
                                         ")";
    std::fprintf(err, "zr1edit: %s: %s\n", run.path.c_str(), reason.c_str());
    return EXIT_NO_LOG;
  }
  // The bytes of the locked file; where the file system keeps no locks (or
  // the file opened only for writing), of the file the path names.
  int fd = lock.fd;
  int own = -1;
  if (fd < 0 || fcntl(fd, F_GETFL) < 0 || (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
    own = open(run.path.c_str(), O_RDONLY | O_CLOEXEC);
    fd = own;
  }
  struct stat read_stat;
  const bool read = fd >= 0 && fstat(fd, &read_stat) == 0 && log_read_all(fd, run.bytes);
  const int read_error = errno;
  if (own >= 0) close(own);
  if (!read) {
    std::fprintf(err, "zr1edit: %s: %s\n", run.path.c_str(), std::strerror(read_error));
    return EXIT_NO_LOG;
  }
  if (!load_bytes(run.bytes, run.db, run.display)) return EXIT_NO_LOG;
  run.db.path = run.path;
  if (req.action == EditAction::SHOW || req.action == EditAction::LIST) {
    return with_kind(req.kind, [&](auto* type) {
      using R = std::remove_pointer_t<decltype(type)>;
      return req.action == EditAction::SHOW ? show_record<R>(run, req.kind) : list_records<R>(run, req.kind);
    });
  }
  std::string why;
  if (!txt_record_spans(run.bytes, run.spans, why)) return refuse(run, why);
  run.expected = image_of(run.db);
  return change(run, read_stat);
}

}  // namespace

int edit_run(const EditRequest& request, FILE* out, FILE* err) {
  try {
    return run_request(request, out, err);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}
