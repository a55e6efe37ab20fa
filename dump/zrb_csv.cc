/*
 * Writes one section of the database as CSV, field by field, through a Table that joins the output
 * with what the rows look up. A section's CsvTable is found by name, and its rows then come by one
 * of two routes: zrb_csv runs over a database decoded in full and returns the text, while
 * zrb_csv_walk steps a cursor and writes to a sink as it goes. Both end in the same row functions.
 * Headers and rows are matched by position alone, so a column added to one needs its put call at
 * the same place in the other.
 */
#include "dump/zrb_csv.h"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "db/section_table.h"
#include "dump/csv_out.h"
#include "dump/entry_runs.h"
#include "dump/zrb_text.h"

namespace {

// cp865, names and filter are borrowed and must outlive the Table and its copies. entryNames is
// built from names by its initializer, so names has to stay declared before it.
struct Table {
  CsvOut out;
  const Cp865Table& cp865;
  const ZrbNames& names;
  const EntryFilter* filter = nullptr;
  ZrbEntryNames entryNames = zrb_entry_names(names);
};

void put(Table& t, std::string_view utf8) { csv_field(t.out, utf8); }
void put_int(Table& t, int64_t v) {
  // The longest int64_t, -9223372036854775808, takes 20 characters, so 24 are enough and ec needs
  // no check.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  csv_plain(t.out, std::string_view(buf, static_cast<size_t>(end - buf)));
}
void put_bool(Table& t, bool v) { csv_field(t.out, v ? "1" : "0"); }
void put_float(Table& t, float v) {
  char buf[ZRB_CHARS];
  csv_number(t.out, std::string_view(buf, zrb_float_chars(buf, v)));
}
void put_fixed3(Table& t, double v) {
  char buf[ZRB_CHARS];
  csv_number(t.out, std::string_view(buf, zrb_fixed3_chars(buf, v)));
}
void put_date(Table& t, int year, unsigned month, unsigned day) {
  char buf[ZRB_CHARS];
  csv_plain(t.out, std::string_view(buf, zrb_iso_date_chars(buf, year, month, day)));
}
void put_text(Table& t, const std::string& cp865_text) { csv_cp865(t.out, cp865_text, t.cp865); }
void put_description(Table& t, const std::optional<std::string>& d) { put_text(t, d ? *d : ""); }
// A null name still fills its column, with an empty text, so the fields after it keep their
// places.
void put_name(Table& t, const std::string* name) { csv_text(t.out, name ? *name : ""); }
void put_columns(Table& t, std::initializer_list<std::string_view> columns) {
  for (std::string_view c : columns) put(t, c);
}

// The four record-flag bytes under the names of what each says.
constexpr std::array<std::string_view, 4> FLAG_COLUMNS = {"flag04_clear", "flag08_clear",
                                                          "flag10_set", "flag01_clear"};
void put_flag_header(Table& t) {
  for (std::string_view c : FLAG_COLUMNS) put(t, c);
}
// The loop runs over the record's flags while the header runs over FLAG_COLUMNS, so both must have
// the same length and order.
void put_flags(Table& t, const DecodedFlags& flags) {
  for (bool f : flags) put_bool(t, f);
}

// A list of values in one field, separated by blanks ("53 42").
void put_values(Table& t, const std::vector<uint16_t>& values) {
  std::string s;
  // s is empty just before the first value, which therefore gets no blank; an empty list gives an
  // empty field.
  for (uint16_t v : values) s += (s.empty() ? "" : " ") + std::to_string(v);
  put(t, s);
}

void entry_header(Table& t) {
  put_columns(t, {"date",       "id",           "bike_id",        "bike",         "trail_id",
                 "trail",      "type_id",      "type",           "rating",       "rating_text",
                 "distance_km", "correction",  "corrected_km",   "time_s",       "time_hms",
                 "avg_kmh",    "odometer_start_km", "odometer_end_km", "value_a", "t1",
                 "t2",         "z1",           "z2",             "h1",           "h2",
                 "h3",         "r1",           "r2",             "r3",           "description"});
  csv_end_row(t.out);
}

void entry_row(Table& t, const DecodedEntry& e) {
  // Tested before the first field is put, so a refused entry leaves no part of a row. Both routes
  // and the threaded runs pass through here, so the filter acts alike in all of them.
  if (t.filter && !entry_filter_accepts(*t.filter, e)) return;
  put_date(t, e.year, e.month, e.day);
  put_int(t, e.id);
  put_int(t, e.bikeId);
  put_name(t, zrb_name(t.entryNames.bikes, e.bikeId));
  put_int(t, e.trailId);
  put_name(t, zrb_name(t.entryNames.trails, e.trailId));
  put_int(t, e.typeId);
  put_name(t, zrb_name(t.entryNames.types, e.typeId));
  put_int(t, e.rating);
  put_name(t, zrb_name(t.entryNames.ratings, e.rating));
  put_float(t, e.distance);
  put_float(t, e.correction);
  const double corrected = zrb_corrected_km(e);
  put_fixed3(t, corrected);
  put_float(t, e.time);
  char hms[ZRB_CHARS];
  csv_plain(t.out, std::string_view(hms, zrb_hms_chars(hms, e.time)));
  // Speed is kilometres over seconds times 3600: 30 km in 5400 s gives 20 km/h. A zero time would
  // divide by zero, so a time that is not positive leaves the column empty, yet still puts the
  // field to keep the odometer columns in place.
  if (e.time > 0) {
    put_fixed3(t, corrected / e.time * 3600.0);
  } else {
    put(t, "");
  }
  put_float(t, e.odometerStart);
  put_float(t, e.odometerEnd);
  put_float(t, e.valueA);
  put_float(t, e.t1);
  put_float(t, e.t2);
  put_int(t, e.z1);
  put_int(t, e.z2);
  put_float(t, e.h1);
  put_float(t, e.h2);
  put_float(t, e.h3);
  put_int(t, e.r1);
  put_int(t, e.r2);
  put_int(t, e.r3);
  put_description(t, e.description);
  csv_end_row(t.out);
}

void bike_header(Table& t) {
  put_columns(t, {"id", "name", "description", "brand", "model", "serial_number", "attribute08",
                 "attribute02", "attribute01", "computer", "computer_brand", "computer_model",
                 "computer_serial_number", "computer_z1", "computer_z2", "computer_options",
                 "gears", "gears_front_count", "gears_rear_count", "gears_value_g", "gears_front",
                 "gears_rear"});
  put_flag_header(t);
  csv_end_row(t.out);
}

void bike_row(Table& t, const DecodedBike& b) {
  put_int(t, b.id);
  put_text(t, b.name);
  put_description(t, b.description);
  put_text(t, b.brand);
  put_text(t, b.model);
  put_text(t, b.serialNumber);
  put_bool(t, b.attribute08);
  put_bool(t, b.attribute02);
  put_bool(t, b.attribute01);
  put_bool(t, b.computer.has_value());
  // An absent computer is replaced by a default one so that its columns are still written. The
  // numbers ask b.computer again, because a default number would read like a stored value.
  const DecodedComputer c = b.computer.value_or(DecodedComputer{});
  put_text(t, c.brand);
  put_text(t, c.model);
  put_text(t, c.serialNumber);
  csv_number(t.out, b.computer ? zrb_float_text(c.z1) : "");
  csv_number(t.out, b.computer ? zrb_float_text(c.z2) : "");
  put(t, b.computer ? std::to_string(c.options) : "");
  put_bool(t, b.gears.has_value());
  // Handled as the computer is: without gears the counts and valueG stay empty. front and rear
  // need no test, as put_values makes an empty field of an empty list.
  const DecodedGears g = b.gears.value_or(DecodedGears{});
  put(t, b.gears ? std::to_string(g.frontCount) : "");
  put(t, b.gears ? std::to_string(g.rearCount) : "");
  csv_number(t.out, b.gears ? zrb_float_text(g.valueG) : "");
  put_values(t, g.front);
  put_values(t, g.rear);
  put_flags(t, b.flags);
  csv_end_row(t.out);
}

void trail_header(Table& t) {
  put_columns(t, {"id", "name", "description", "text_m", "a1", "a2", "value_a", "length_km",
                  "value_s", "flag_m"});
  put_flag_header(t);
  csv_end_row(t.out);
}

void trail_row(Table& t, const DecodedTrail& r) {
  put_int(t, r.id);
  put_text(t, r.name);
  put_description(t, r.description);
  put_text(t, r.textM);
  put_float(t, r.a1);
  put_float(t, r.a2);
  put_float(t, r.valueA);
  put_float(t, r.length);
  put_int(t, r.valueS);
  put_bool(t, r.flagM);
  put_flags(t, r.flags);
  csv_end_row(t.out);
}

void type_header(Table& t) {
  put_columns(t, {"id", "name", "description", "v1", "v2", "v3", "h1", "h2", "z1", "z2"});
  put_flag_header(t);
  csv_end_row(t.out);
}

void type_row(Table& t, const DecodedType& r) {
  put_int(t, r.id);
  put_text(t, r.name);
  put_description(t, r.description);
  put_float(t, r.v1);
  put_float(t, r.v2);
  put_float(t, r.v3);
  put_float(t, r.h1);
  put_float(t, r.h2);
  put_int(t, r.z1);
  put_int(t, r.z2);
  put_flags(t, r.flags);
  csv_end_row(t.out);
}

void goal_header(Table& t) {
  put_columns(t, {"number", "type", "name", "ref_count", "ref1", "ref2", "ref3", "ref4",
                  "target", "value_c", "start_date", "end_date"});
  csv_end_row(t.out);
}

void goal_row(Table& t, const DecodedGoal& g) {
  put_int(t, g.number);
  put_int(t, g.type);
  put_text(t, g.name);
  put_int(t, g.refCount);
  // The header has four ref columns whatever the goal holds, so missing refs are filled with empty
  // fields: refs of 7 and 9 give 7, 9 and two empty ones. A fifth ref would not be printed.
  for (size_t i = 0; i < 4; ++i) put(t, i < g.refs.size() ? std::to_string(g.refs[i]) : "");
  put_float(t, g.target);
  put(t, g.valueC ? std::to_string(*g.valueC) : "");
  put_date(t, g.startYear, g.startMonth, g.startDay);
  put_date(t, g.endYear, g.endMonth, g.endDay);
  csv_end_row(t.out);
}

void setup(Table& t, const DecodedDatabase& db) {
  put_columns(t, {"options", "metric_distance", "metric_length", "metric_speed", "celsius"});
  csv_end_row(t.out);
  // The header row is already out, so a database without a setup gives a header and no row;
  // personal, monitor and rating do the same.
  if (!db.setup) return;
  const DecodedSetup& s = *db.setup;
  put_int(t, s.options);
  put_bool(t, s.metricDistance);
  put_bool(t, s.metricLength);
  put_bool(t, s.metricSpeed);
  put_bool(t, s.celsius);
  csv_end_row(t.out);
}

void personal(Table& t, const DecodedDatabase& db) {
  put_columns(t, {"birth_year", "name", "address", "phone", "sex_is_1"});
  csv_end_row(t.out);
  if (!db.personal) return;
  const DecodedPersonal& p = *db.personal;
  put_int(t, p.birthYear);
  put_text(t, p.name);
  put_text(t, p.address);
  put_text(t, p.phone);
  put_bool(t, p.sexIs1);
  csv_end_row(t.out);
}

void monitor(Table& t, const DecodedDatabase& db) {
  put_columns(t, {"name", "serial_number", "feature01", "feature02", "feature04", "feature08",
                  "feature10", "value_l"});
  csv_end_row(t.out);
  if (!db.monitor) return;
  const DecodedMonitor& m = *db.monitor;
  put_text(t, m.name);
  put_text(t, m.serialNumber);
  for (bool f : {m.feature01, m.feature02, m.feature04, m.feature08, m.feature10}) put_bool(t, f);
  put_int(t, m.valueL);
  csv_end_row(t.out);
}

// One row: the count, then number, text and value of each step, so that the
// columns follow the scale (step1_number, step1_text, step1_value, ...).
void rating(Table& t, const DecodedDatabase& db) {
  put(t, "count");
  // The header's width depends on the data: two steps give count and six step columns, seven in
  // all. It is taken from the steps held, not from the count field, so that header and row have
  // equal widths even if the two numbers differ.
  const size_t steps = db.rating ? db.rating->steps.size() : 0;
  for (size_t i = 1; i <= steps; ++i) {
    const std::string step = "step" + std::to_string(i);
    for (const char* part : {"_number", "_text", "_value"}) put(t, step + part);
  }
  csv_end_row(t.out);
  if (!db.rating) return;
  put_int(t, db.rating->count);
  for (const DecodedStep& s : db.rating->steps) {
    put_int(t, s.number);
    put_text(t, s.text);
    put_float(t, s.value);
  }
  csv_end_row(t.out);
}

// The rows of a list section: from the decoded database, or the record the
// cursor's last step read.
template <typename T>
void list_rows(Table& t, const std::optional<DecodedList<T>>& list,
               void (*row)(Table&, const T&)) {
  // list must hold a value here: zrb_csv asks for a database decoded to its end.
  for (const T& r : list->records) row(t, r);
}

void entries(Table& t, const DecodedDatabase& db) { list_rows(t, db.entries, entry_row); }
void bikes(Table& t, const DecodedDatabase& db) { list_rows(t, db.bikes, bike_row); }
void trails(Table& t, const DecodedDatabase& db) { list_rows(t, db.trails, trail_row); }
void types(Table& t, const DecodedDatabase& db) { list_rows(t, db.types, type_row); }
void goals(Table& t, const DecodedDatabase& db) { list_rows(t, db.goals, goal_row); }

void entry_of(Table& t, const BinCursor& c) { entry_row(t, c.entry); }
void bike_of(Table& t, const BinCursor& c) { bike_row(t, c.bike); }
void trail_of(Table& t, const BinCursor& c) { trail_row(t, c.trail); }
void type_of(Table& t, const BinCursor& c) { type_row(t, c.type); }
void goal_of(Table& t, const BinCursor& c) { goal_row(t, c.goal); }

// A table: a list section's header row and rows, or a single record's
// header and row together.
struct CsvTable {
  std::string_view name;
  // zrb_csv_walk compares this with < and >, so it relies on BinSection's values rising in the
  // order the sections are read.
  BinSection section;
  void (*header)(Table&);                          // lists only
  void (*rows)(Table&, const DecodedDatabase&);    // lists: the rows; else header and row
  void (*cursorRow)(Table&, const BinCursor&);     // lists only
};

constexpr std::string_view table_of(Section s) { return section_info(s).table; }

// The tables in the order the usage lists them. The setup is no section of
// the log, so its name is the dump's own.
constexpr CsvTable TABLES[] = {
    {table_of(Section::ENTRY), BinSection::entries, entry_header, entries, entry_of},
    {table_of(Section::BIKE), BinSection::bikes, bike_header, bikes, bike_of},
    {table_of(Section::TRAIL), BinSection::trails, trail_header, trails, trail_of},
    {table_of(Section::TYPE), BinSection::types, type_header, types, type_of},
    {table_of(Section::GOAL), BinSection::goals, goal_header, goals, goal_of},
    {"setup", BinSection::setup, nullptr, setup, nullptr},
    {table_of(Section::PERSONAL), BinSection::personal, nullptr, personal, nullptr},
    {table_of(Section::HRM), BinSection::monitor, nullptr, monitor, nullptr},
    {table_of(Section::RATING), BinSection::rating, nullptr, rating, nullptr},
};

// The single record of the section the cursor's last step read, as the one
// record of a database.
DecodedDatabase single_of(const BinCursor& c) {
  // Sets one member and leaves the others absent, so the function that prints a fully decoded
  // database serves the walk as well. A list section falls to default and gives an empty database.
  DecodedDatabase db;
  switch (c.section) {
    case BinSection::setup: db.setup = c.setup; break;
    case BinSection::personal: db.personal = c.personal; break;
    case BinSection::monitor: db.monitor = c.monitor; break;
    case BinSection::rating: db.rating = c.rating; break;
    default: break;
  }
  return db;
}

// The rows of entries printed in runs on threads, each with a table of its
// own that fills the run's text.
EntryRuns entry_row_runs(const Table& t, DumpOut& out) {
  EntryRuns runs;
  runs.printer = [&t] {
    // The copy keeps threads from sharing one output. Without a sink the row stays in
    // own.out.text, where the lambda can take it. The header row was ended before this copy is
    // made, so it starts between rows.
    Table own = t;
    own.out.sink = nullptr;
    own.out.text.clear();
    return [own](const DecodedEntry& e, std::string& text) mutable {
      // The run's text is swapped in, the row is appended to it, and it is swapped back, so
      // nothing already printed is copied. A refused entry leaves text as it was.
      own.out.text.swap(text);
      entry_row(own, e);
      own.out.text.swap(text);
    };
  };
  runs.write = [&out](std::string_view text) {
    dump_put(out, text);
    return out.error == 0;
  };
  return runs;
}

// Null for an unknown name and also for calendar, which has no entry in TABLES, so callers must
// test the result.
const CsvTable* find_table(std::string_view name) {
  for (const CsvTable& t : TABLES) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

}  // namespace

std::string zrb_csv_sections() {
  std::string names;
  for (const CsvTable& t : TABLES) {
    if (!names.empty()) names += ", ";
    names += t.name;
  }
  return names + ", " + std::string(ZRB_CSV_CALENDAR);
}

bool zrb_csv_known(std::string_view section) {
  return find_table(section) != nullptr || section == ZRB_CSV_CALENDAR;
}

void zrb_calendar_csv(const std::vector<ZrbNote>& notes, const Cp865Table& cp865, DumpOut& out,
                      bool csv_safe, const CsvDialect& dialect) {
  // No column here looks up a name, but Table holds a reference to a ZrbNames; this empty one
  // stands above t so that it outlives it.
  const ZrbNames names;
  Table t{{}, cp865, names};
  t.out.sink = &out;
  t.out.safe = csv_safe;
  csv_use(t.out, dialect);
  put_columns(t, {"date", "flags", "text"});
  csv_end_row(t.out);
  for (const ZrbNote& n : notes) {
    put_date(t, n.year, n.month, n.day);
    put_int(t, n.flags);
    put_text(t, n.text);
    csv_end_row(t.out);
  }
}

std::string zrb_csv(const DecodedDatabase& db, std::string_view section, const Cp865Table& cp865,
                    bool csv_safe, const CsvDialect& dialect, const EntryFilter* filter) {
  const ZrbNames names = zrb_names(db, cp865);
  // No sink is set on this route, so the whole table gathers in t.out.text and is returned.
  Table t{{}, cp865, names, filter};
  t.out.safe = csv_safe;
  csv_use(t.out, dialect);
  const CsvTable* table = find_table(section);
  if (table == nullptr) return {};
  if (table->header) table->header(t);
  table->rows(t, db);
  return std::move(t.out.text);
}

void zrb_csv_walk(std::span<const uint8_t> bytes, std::string_view section, const ZrbNames& names,
                  const Cp865Table& cp865, DumpOut& out, bool csv_safe,
                  const CsvDialect& dialect, const EntryFilter* filter) {
  ZrbFeed feed = zrb_feed_whole(bytes);
  zrb_csv_walk(feed, section, names, cp865, out, csv_safe, dialect, filter);
}

void zrb_csv_walk(ZrbFeed& feed, std::string_view section, const ZrbNames& names,
                  const Cp865Table& cp865, DumpOut& out, bool csv_safe,
                  const CsvDialect& dialect, const EntryFilter* filter) {
  Table t{{}, cp865, names, filter};
  t.out.sink = &out;
  t.out.safe = csv_safe;
  csv_use(t.out, dialect);
  const CsvTable* table = find_table(section);
  if (table == nullptr) return;
  // Printed before the first step, so a list table has its header even when the section is empty
  // or the decoding stops at a fault before it.
  if (table->header) table->header(t);
  BinCursor c = zrb_feed_cursor(feed);
  for (BinStep step = zrb_feed_next(feed, c); step != BinStep::end && step != BinStep::fault;
       step = zrb_feed_next(feed, c)) {
    if (c.section < table->section) continue;
    // Sections come in rising order, so past the wanted one nothing is left to print and the rest
    // is not read. A failed write ends the walk here too, at the next step.
    if (c.section > table->section || out.error != 0) return;
    if (step == BinStep::count && c.section == BinSection::entries) {
      // At the entries' count, before the first record, the list goes to entry_runs, whose
      // printers use the same entry_row. Entries that still come as record steps afterwards are
      // printed by the branch below.
      entry_runs(feed, c, entry_row_runs(t, out));
    } else if (step == BinStep::record) {
      table->cursorRow(t, c);
    } else if (step == BinStep::single) {
      // rows prints the header and the row together, and a section of this kind has a single
      // record, so the walk is over.
      table->rows(t, single_of(c));
      return;
    }
  }
}
