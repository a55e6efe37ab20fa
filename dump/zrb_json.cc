/*
 * Writes a database as one JSON object, in two ways that share the same print functions. zrb_json
 * takes a decoded database and returns a string, while zrb_json_walk steps a cursor through a feed
 * and writes to a DumpOut as it goes, with an optional entry filter and calendar. In the walk, the
 * entries can also be printed in separate runs, each by a printer of its own, which are then
 * joined in the output. Both ways take the section keys from bin_section_name and put a fault
 * after the sections read before it.
 */
#include "dump/zrb_json.h"

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "dump/entry_runs.h"
#include "dump/json_out.h"
#include "dump/zrb_text.h"

namespace {

// The state passed through all the functions below. The table and the names are held by reference
// and must outlive the printer. entryNames is derived from names unless the initializer supplies
// it, which entry_element_runs does to copy a finished one. The initializers go by position, so
// the order of the members matters.
struct Printer {
  JsonOut out;
  const Cp865Table& cp865;
  const ZrbNames& names;
  ZrbEntryNames entryNames = zrb_entry_names(names);
};

// Like the other put functions, writes a key and its value, so an object must be open at this
// point.
void put_int(Printer& p, std::string_view key, int64_t v) {
  json_key(p.out, key);
  json_int(p.out, v);
}

void put_bool(Printer& p, std::string_view key, bool v) {
  json_key(p.out, key);
  json_bool(p.out, v);
}

void put_float(Printer& p, std::string_view key, float v) {
  json_key(p.out, key);
  json_float(p.out, v);
}

// For text as the file holds it, in code page 865. Names looked up in ZrbNames or entryNames are
// UTF-8 already and go through put_name instead.
void put_text(Printer& p, std::string_view key, const std::string& text) {
  json_key(p.out, key);
  json_cp865(p.out, text, p.cp865);
}

void put_date(Printer& p, std::string_view key, int year, unsigned month, unsigned day) {
  char buf[ZRB_CHARS];
  json_key(p.out, key);
  // The view takes its length from the formatter's return value, so buf needs no terminator.
  json_string(p.out, std::string_view(buf, zrb_iso_date_chars(buf, year, month, day)));
}

// The name a reference points to, null when it points to nothing.
void put_name(Printer& p, std::string_view key, const std::string* utf8) {
  json_key(p.out, key);
  if (utf8) {
    json_string(p.out, *utf8);
  } else {
    json_null(p.out);
  }
}

// null when the record has no description.
void put_description(Printer& p, const std::optional<std::string>& text) {
  if (text) {
    put_text(p, "description", *text);
  } else {
    json_key(p.out, "description");
    json_null(p.out);
  }
}

template <typename Values>
void put_values(Printer& p, std::string_view key, const Values& values) {
  json_key(p.out, key);
  json_begin_array(p.out, true);
  for (auto v : values) {
    // The test needs elements that are real bools. A std::vector<bool> would yield a proxy type
    // here and print its flags as 0 and 1.
    if constexpr (std::is_same_v<decltype(v), bool>) {
      json_bool(p.out, v);
    } else {
      json_int(p.out, v);
    }
  }
  json_end(p.out);
}

// The print functions write only the members of a record. Their callers open and close the object
// around them, which lets the same function serve a section, a sub-record or a list element.
void print_setup(Printer& p, const DecodedSetup& s) {
  put_int(p, "options", s.options);
  put_bool(p, "metricDistance", s.metricDistance);
  put_bool(p, "metricLength", s.metricLength);
  put_bool(p, "metricSpeed", s.metricSpeed);
  put_bool(p, "celsius", s.celsius);
}

void print_personal(Printer& p, const DecodedPersonal& r) {
  put_int(p, "birthYear", r.birthYear);
  put_text(p, "name", r.name);
  put_text(p, "address", r.address);
  put_text(p, "phone", r.phone);
  put_bool(p, "sexIs1", r.sexIs1);
}

void print_monitor(Printer& p, const DecodedMonitor& m) {
  put_text(p, "name", m.name);
  put_text(p, "serialNumber", m.serialNumber);
  put_bool(p, "feature01", m.feature01);
  put_bool(p, "feature02", m.feature02);
  put_bool(p, "feature04", m.feature04);
  put_bool(p, "feature08", m.feature08);
  put_bool(p, "feature10", m.feature10);
  put_int(p, "valueL", m.valueL);
}

// Each reference is printed as its stored number followed by the name it leads to, so a number
// that matches no record still shows, beside a null.
void print_entry(Printer& p, const DecodedEntry& e) {
  put_int(p, "id", e.id);
  put_int(p, "year", e.year);
  put_int(p, "month", e.month);
  put_int(p, "day", e.day);
  put_date(p, "date", e.year, e.month, e.day);
  put_int(p, "bikeId", e.bikeId);
  put_name(p, "bikeName", zrb_name(p.entryNames.bikes, e.bikeId));
  put_int(p, "typeId", e.typeId);
  put_name(p, "typeName", zrb_name(p.entryNames.types, e.typeId));
  put_int(p, "trailId", e.trailId);
  put_name(p, "trailName", zrb_name(p.entryNames.trails, e.trailId));
  put_int(p, "rating", e.rating);
  put_name(p, "ratingText", zrb_name(p.entryNames.ratings, e.rating));
  put_float(p, "time", e.time);
  put_float(p, "distance", e.distance);
  put_float(p, "valueA", e.valueA);
  put_float(p, "correction", e.correction);
  put_float(p, "t1", e.t1);
  put_float(p, "t2", e.t2);
  put_description(p, e.description);
  put_float(p, "odometerStart", e.odometerStart);
  put_float(p, "odometerEnd", e.odometerEnd);
  put_int(p, "z2", e.z2);
  put_int(p, "z1", e.z1);
  put_float(p, "h1", e.h1);
  put_float(p, "h2", e.h2);
  put_float(p, "h3", e.h3);
  put_int(p, "r1", e.r1);
  put_int(p, "r2", e.r2);
  put_int(p, "r3", e.r3);
}

void print_computer(Printer& p, const DecodedComputer& c) {
  put_text(p, "brand", c.brand);
  put_text(p, "model", c.model);
  put_text(p, "serialNumber", c.serialNumber);
  put_float(p, "z1", c.z1);
  put_float(p, "z2", c.z2);
  put_int(p, "options", c.options);
}

void print_gears(Printer& p, const DecodedGears& g) {
  put_int(p, "frontCount", g.frontCount);
  put_int(p, "rearCount", g.rearCount);
  put_float(p, "valueG", g.valueG);
  put_values(p, "front", g.front);
  put_values(p, "rear", g.rear);
}

// A sub-record as an object, or null when absent.
template <typename T>
void put_record(Printer& p, std::string_view key, const std::optional<T>& record,
                void (*print)(Printer&, const T&)) {
  // The key is written even for an absent record, so a reader finds null and not a missing member.
  json_key(p.out, key);
  if (!record) {
    json_null(p.out);
    return;
  }
  json_begin_object(p.out);
  print(p, *record);
  json_end(p.out);
}

void print_bike(Printer& p, const DecodedBike& b) {
  put_int(p, "id", b.id);
  put_text(p, "name", b.name);
  put_description(p, b.description);
  put_text(p, "brand", b.brand);
  put_text(p, "model", b.model);
  put_text(p, "serialNumber", b.serialNumber);
  put_bool(p, "attribute08", b.attribute08);
  put_bool(p, "attribute02", b.attribute02);
  put_bool(p, "attribute01", b.attribute01);
  put_record(p, "computer", b.computer, print_computer);
  put_record(p, "gears", b.gears, print_gears);
  put_values(p, "flags", b.flags);
}

void print_trail(Printer& p, const DecodedTrail& t) {
  put_int(p, "id", t.id);
  put_text(p, "name", t.name);
  put_description(p, t.description);
  put_text(p, "textM", t.textM);
  put_float(p, "a1", t.a1);
  put_float(p, "a2", t.a2);
  put_float(p, "valueA", t.valueA);
  put_float(p, "length", t.length);
  put_int(p, "valueS", t.valueS);
  put_bool(p, "flagM", t.flagM);
  put_values(p, "flags", t.flags);
}

void print_type(Printer& p, const DecodedType& t) {
  put_int(p, "id", t.id);
  put_text(p, "name", t.name);
  put_description(p, t.description);
  put_float(p, "v1", t.v1);
  put_float(p, "v2", t.v2);
  put_float(p, "v3", t.v3);
  put_float(p, "h1", t.h1);
  put_float(p, "h2", t.h2);
  put_int(p, "z1", t.z1);
  put_int(p, "z2", t.z2);
  put_values(p, "flags", t.flags);
}

void print_rating(Printer& p, const DecodedRating& g) {
  put_int(p, "count", g.count);
  json_key(p.out, "steps");
  json_begin_array(p.out);
  for (const DecodedStep& s : g.steps) {
    json_begin_object(p.out);
    put_int(p, "number", s.number);
    put_text(p, "text", s.text);
    put_float(p, "value", s.value);
    json_end(p.out);
  }
  json_end(p.out);
}

void print_goal(Printer& p, const DecodedGoal& g) {
  put_int(p, "number", g.number);
  put_int(p, "type", g.type);
  put_text(p, "name", g.name);
  put_int(p, "refCount", g.refCount);
  put_values(p, "refs", g.refs);
  put_float(p, "target", g.target);
  // Left out altogether when absent, unlike a description, which is written as null.
  if (g.valueC) put_int(p, "valueC", *g.valueC);
  put_int(p, "startYear", g.startYear);
  put_int(p, "startMonth", g.startMonth);
  put_int(p, "startDay", g.startDay);
  put_date(p, "startDate", g.startYear, g.startMonth, g.startDay);
  put_int(p, "endYear", g.endYear);
  put_int(p, "endMonth", g.endMonth);
  put_int(p, "endDay", g.endDay);
  put_date(p, "endDate", g.endYear, g.endMonth, g.endDay);
}

// A single-record section, when it was read to its end: the record or null.
template <typename T>
void put_single(Printer& p, BinSection section, BinSection stop, const std::optional<T>& record,
                void (*print)(Printer&, const T&)) {
  // Relies on the enumerators standing in file order. With a fault in monitor, setup and personal
  // are printed but monitor is not. Without a fault stop is end, so a section whose record is
  // absent appears as null.
  if (section < stop) put_record(p, bin_section_name(section), record, print);
}

// A list section, once its count was read: the count and the records read.
void begin_list(Printer& p, BinSection section, uint16_t count) {
  json_key(p.out, bin_section_name(section));
  json_begin_object(p.out);
  // This is the count the caller gives, not the number of elements that follow: after a fault the
  // array can hold fewer.
  put_int(p, "count", count);
  json_key(p.out, "records");
  json_begin_array(p.out);
}

template <typename T>
void put_element(Printer& p, const T& record, void (*print)(Printer&, const T&)) {
  json_begin_object(p.out);
  print(p, record);
  json_end(p.out);
}

// Closes the records array and then the object around it, the two levels that begin_list opened.
// put_calendar opens the same two and ends here as well.
void end_list(Printer& p) {
  json_end(p.out);
  json_end(p.out);
}

template <typename T>
void put_list(Printer& p, BinSection section, const std::optional<DecodedList<T>>& list,
              void (*print)(Printer&, const T&)) {
  // A list whose count was not reached has no key at all, while one cut short by a fault still
  // shows the records it got.
  if (!list) return;
  begin_list(p, section, list->count);
  for (const T& record : list->records) put_element(p, record, print);
  end_list(p);
}

// The record that the cursor's last step read.
void put_cursor_record(Printer& p, const BinCursor& c) {
  // Only the sections made of separate records are here. The rating steps are not, as that section
  // comes as a single step and is printed whole by put_cursor_single.
  switch (c.section) {
    case BinSection::entries:
      return put_element(p, c.entry, print_entry);
    case BinSection::bikes:
      return put_element(p, c.bike, print_bike);
    case BinSection::trails:
      return put_element(p, c.trail, print_trail);
    case BinSection::types:
      return put_element(p, c.type, print_type);
    case BinSection::goals:
      return put_element(p, c.goal, print_goal);
    default:
      return;
  }
}

// The section that is no list which the cursor's last step read.
void put_cursor_single(Printer& p, const BinCursor& c) {
  const char* key = bin_section_name(c.section);
  switch (c.section) {
    case BinSection::header:
      // The header is the exception: a bare number under the key revision, as in zrb_json, and not
      // an object under the section's name.
      return put_int(p, "revision", c.revision);
    case BinSection::setup:
      return put_record(p, key, c.setup, print_setup);
    case BinSection::personal:
      return put_record(p, key, c.personal, print_personal);
    case BinSection::monitor:
      return put_record(p, key, c.monitor, print_monitor);
    case BinSection::rating:
      return put_record(p, key, c.rating, print_rating);
    default:
      return;
  }
}

// Has the shape of a list section, but its count is the size of the vector and so agrees with the
// records.
void put_calendar(Printer& p, const std::vector<ZrbNote>& notes) {
  json_key(p.out, "calendar");
  json_begin_object(p.out);
  put_int(p, "count", static_cast<int64_t>(notes.size()));
  json_key(p.out, "records");
  json_begin_array(p.out);
  for (const ZrbNote& n : notes) {
    json_begin_object(p.out);
    put_int(p, "year", n.year);
    put_int(p, "month", n.month);
    put_int(p, "day", n.day);
    put_date(p, "date", n.year, n.month, n.day);
    put_int(p, "flags", n.flags);
    put_text(p, "text", n.text);
    json_end(p.out);
  }
  end_list(p);
}

void put_fault(Printer& p, const DecodeFault& fault) {
  json_key(p.out, "fault");
  json_begin_object(p.out);
  put_int(p, "offset", static_cast<int64_t>(fault.offset));
  json_key(p.out, "section");
  json_string(p.out, bin_section_name(fault.section));
  json_key(p.out, "field");
  json_string(p.out, fault.field);
  json_key(p.out, "reason");
  json_string(p.out, fault.reason);
  json_end(p.out);
}

}  // namespace

std::string zrb_json(const DecodeResult& result, const Cp865Table& cp865) {
  // Declared before the printer, which keeps a reference to it.
  const ZrbNames names = zrb_names(result.database, cp865);
  Printer p{{}, cp865, names};
  const DecodedDatabase& db = result.database;
  // Sections before the fault's are whole; in the fault's only lists show.
  BinSection stop = result.fault ? result.fault->section : BinSection::end;
  json_begin_object(p.out);
  // A fault in the header itself means there is no revision to show, so the key is left out.
  if (BinSection::header < stop) put_int(p, "revision", db.revision);
  put_single(p, BinSection::setup, stop, db.setup, print_setup);
  put_single(p, BinSection::personal, stop, db.personal, print_personal);
  put_single(p, BinSection::monitor, stop, db.monitor, print_monitor);
  put_list(p, BinSection::entries, db.entries, print_entry);
  put_list(p, BinSection::bikes, db.bikes, print_bike);
  put_list(p, BinSection::trails, db.trails, print_trail);
  put_list(p, BinSection::types, db.types, print_type);
  put_single(p, BinSection::rating, stop, db.rating, print_rating);
  put_list(p, BinSection::goals, db.goals, print_goal);
  if (result.fault) put_fault(p, *result.fault);
  json_end(p.out);
  json_raw(p.out, "\n");
  // The text is a member of p, so without the move it would be copied.
  return std::move(p.out.text);
}

// The elements of the list of entries printed in runs on threads, each with
// a printer of its own at the list's depth. Each run is printed as if it
// began the list; the writer puts the separator between runs.
EntryRuns entry_element_runs(Printer& p, DumpOut& out, const EntryFilter* filter) {
  EntryRuns runs;
  // A factory: each call returns a function with its own printer inside, so runs share no output
  // state. The names and the table are shared by reference and only read. The levels are copied
  // from p, so begin_list must have opened the list before this is called.
  runs.printer = [&p, filter] {
    Printer own{{}, p.cp865, p.names, p.entryNames};
    own.out.levels = p.out.levels;
    return [own, filter](const DecodedEntry& e, std::string& text) mutable {
      // A rejected entry leaves text untouched, so a run in which none is accepted stays empty and
      // the writer can recognize it.
      if (filter && !entry_filter_accepts(*filter, e)) return;
      // An empty text means a new run begins. Marking the level empty keeps the comma off its
      // first element; the later ones get theirs from put_element, so three entries come out with
      // two commas between them.
      if (text.empty()) own.out.levels.back().empty = true;
      // Lends the run's buffer to the printer, which appends to it directly, and the second swap
      // hands it back. This spares a copy per entry and keeps what the run already holds.
      own.out.text.swap(text);
      put_element(own, e, print_entry);
      own.out.text.swap(text);
    };
  };
  runs.write = [&p, &out](std::string_view text) {
    // A run without accepted entries must not leave a comma behind.
    if (!text.empty()) {
      JsonOut::Level& list = p.out.levels.back();
      if (!list.empty) dump_char(out, ',');
      // The elements went to out without passing through p, so its level is updated by hand.
      // Otherwise the next run, or an element printed by the walk itself, would follow without a
      // comma.
      list.empty = false;
      dump_put(out, text);
    }
    return out.error == 0;
  };
  return runs;
}

void zrb_json_walk(std::span<const uint8_t> bytes, const ZrbNames& names, const Cp865Table& cp865,
                   DumpOut& out, const EntryFilter* filter,
                   const std::vector<ZrbNote>* calendar) {
  ZrbFeed feed = zrb_feed_whole(bytes);
  zrb_json_walk(feed, names, cp865, out, filter, calendar);
}

void zrb_json_walk(ZrbFeed& feed, const ZrbNames& names, const Cp865Table& cp865, DumpOut& out,
                   const EntryFilter* filter, const std::vector<ZrbNote>* calendar) {
  Printer p{{}, cp865, names};
  // Sends the printer's output to out, which is why the walk returns no string.
  p.out.sink = &out;
  json_begin_object(p.out);
  BinCursor c = zrb_feed_cursor(feed);
  bool in_list = false;
  for (;;) {
    const BinStep step = zrb_feed_next(feed, c);
    if (step == BinStep::record) {
      if (filter && c.section == BinSection::entries && !entry_filter_accepts(*filter, c.entry)) {
        continue;
      }
      put_cursor_record(p, c);
      // Gives up with the object still open, so the caller has to look at out.error to know that
      // the document is incomplete.
      if (out.error != 0) return;
      continue;
    }
    // Any step other than a record ends the list in progress. This also holds for a fault, so
    // put_fault writes into the outer object and not into the records array.
    if (in_list) end_list(p);
    in_list = step == BinStep::count;
    if (step == BinStep::count) {
      const bool filtered = filter && c.section == BinSection::entries;
      // The count stands ahead of the records, so with a filter the accepted entries have to be
      // counted before the first one is printed. The filter applies to entries only; other lists
      // show their count as read.
      begin_list(p, c.section, filtered ? zrb_feed_entries_taken(feed, *filter) : c.count);
      // Must come after begin_list, since the runs copy the printer's levels and continue the
      // array just opened.
      if (c.section == BinSection::entries) entry_runs(feed, c, entry_element_runs(p, out, filter));
    } else if (step == BinStep::single) {
      put_cursor_single(p, c);
    } else {
      if (step == BinStep::fault) put_fault(p, *c.fault);
      break;
    }
  }
  // Any open list was closed in the loop, so the calendar becomes a member of the outer object.
  // After a fault it is left out, and the fault stays the last member.
  if (calendar && !c.fault) put_calendar(p, *calendar);
  json_end(p.out);
  json_raw(p.out, "\n");
}
