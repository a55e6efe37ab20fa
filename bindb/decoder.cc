/*
 * Decodes the binary database as a walk over a byte span. bin_next takes one step on a BinCursor,
 * reading a single section, the count of a list or one record of it, and bin_decode loops over
 * those steps and moves each result into a DecodedDatabase. The record readers chain field reads
 * with &&, so the order in the source is the order in the file and the first failed read ends the
 * chain. That failure is stored by fail in the reader, with the section and the path built by
 * PathScope, and stop hands it to the cursor.
 */
#include "bindb/decoder.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

#include "bindb/framing.h"

// read_f32 copies 32 bits straight into a float, which gives the stored number only when float has
// this size and format.
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "the binary format stores IEEE 754 single precision floats");

namespace {

using std::to_string;

// The read position, the part being read and the path of the record within
// it; every read checks the bytes left before it touches them.
using Reader = BinReader;

// A field name with an index, "front[3]", built without the heap: the path
// is made for every field and needed only for a fault.
class Indexed {
 public:
  // At most 24 characters of the name are copied, which leaves 24 for the brackets and the index.
  // A 64-bit index has at most 20 digits, so both always fit; a longer name would be cut, not
  // overflow. "front" with 3 becomes the 8 characters "front[3]".
  Indexed(std::string_view name, size_t i) {
    size_ = name.copy(text_, sizeof text_ - 24);
    text_[size_++] = '[';
    size_ = static_cast<size_t>(std::to_chars(text_ + size_, text_ + sizeof text_ - 1, i).ptr - text_);
    text_[size_++] = ']';
  }
  // The view points into this object. A temporary passed as an argument lives until the whole call
  // expression ends, so the read it names may use the view, but nothing may keep it longer.
  operator std::string_view() const { return {text_, size_}; }

 private:
  char text_[48];
  size_t size_;
};

Indexed indexed(std::string_view name, size_t i) { return Indexed(name, i); }

// Appends a step ("computer." or "steps[2].") to the path for the life of
// the scope.
class PathScope {
 public:
  // The old length is taken before the step is added, and the destructor cuts the path back to it.
  // Scopes must therefore nest: inside "records[0]." (11 characters) a "gears." scope gives
  // "records[0].gears." and leaves the 11 characters again.
  PathScope(Reader& r, std::string_view step) : r_(r), size_(r.prefix.size()) {
    r.prefix += step;
  }
  PathScope(Reader& r, std::string_view name, size_t i) : r_(r), size_(r.prefix.size()) {
    r.prefix += indexed(name, i);
    r.prefix += '.';
  }
  ~PathScope() { r_.prefix.resize(size_); }
  PathScope(const PathScope&) = delete;
  PathScope& operator=(const PathScope&) = delete;

 private:
  Reader& r_;
  size_t size_;
};

std::string hex_byte(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// The path is copied here, before the PathScopes of the callers shorten it again on the way out.
// The offset is a parameter because the position may already be past the field when its value is
// refused. Returning false lets a reader end with "return fail(...)".
bool fail(Reader& r, size_t offset, std::string_view field, std::string reason) {
  r.fault = DecodeFault{offset, r.section, r.prefix + std::string(field), std::move(reason)};
  return false;
}

// This cannot wrap below zero: the position moves only in take and read_text_body, in both cases
// after a check that enough bytes are left.
size_t bytes_left(const Reader& r) { return r.bytes.size() - r.pos; }

std::string short_reason(size_t needed, size_t left) {
  return "the input ends: " + to_string(needed) + (needed == 1 ? " byte" : " bytes") + " needed, " +
         to_string(left) + " left";
}

// Hands out the next n bytes, or fails when fewer are left.
bool take(Reader& r, std::string_view field, size_t n, const uint8_t*& p) {
  // n is compared with the remainder, so no sum of position and length is formed. On failure the
  // position stays at the start of the field.
  if (bytes_left(r) < n) return fail(r, r.pos, field, short_reason(n, bytes_left(r)));
  p = r.bytes.data() + r.pos;
  r.pos += n;
  return true;
}

// Values are little-endian and put together by shifts, so the byte order of the host does not
// matter: E8 07 gives 0xE8 + 0x700 = 2024.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The casts come before the shifts because a byte promotes to int, where a high byte of 0x80 or
// more shifted by 24 would run into the sign bit.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool read_u8(Reader& r, std::string_view field, uint8_t& v) {
  const uint8_t* p = nullptr;
  if (!take(r, field, 1, p)) return false;
  v = p[0];
  return true;
}

bool read_u16(Reader& r, std::string_view field, uint16_t& v) {
  const uint8_t* p = nullptr;
  if (!take(r, field, 2, p)) return false;
  v = le16(p);
  return true;
}

bool read_i16(Reader& r, std::string_view field, int16_t& v) {
  uint16_t u;
  if (!read_u16(r, field, u)) return false;
  // The same 16 bits read as two's complement: FB FF is 65531 unsigned and becomes -5.
  v = static_cast<int16_t>(u);
  return true;
}

bool read_u32(Reader& r, std::string_view field, uint32_t& v) {
  const uint8_t* p = nullptr;
  if (!take(r, field, 4, p)) return false;
  v = le32(p);
  return true;
}

bool read_f32(Reader& r, std::string_view field, float& v) {
  uint32_t bits;
  if (!read_u32(r, field, bits)) return false;
  // Bits are taken over without a check of the value, so a NaN or an infinity passes through. 00
  // 00 C0 3F is 0x3FC00000, which is 1.5.
  v = std::bit_cast<float>(bits);
  return true;
}

// A byte that must be 0 or 1; kind names it in the reason.
bool read_byte_flag(Reader& r, std::string_view field, const char* kind, bool& v) {
  // Remembered first, since read_u8 moves past the byte and a refused value must be reported where
  // the byte stands.
  size_t at = r.pos;
  uint8_t b;
  if (!read_u8(r, field, b)) return false;
  if (b > 1)
    return fail(r, at, field, std::string(kind) + " byte " + hex_byte(b) + ", expected 0 or 1");
  v = b == 1;
  return true;
}

bool read_bool(Reader& r, std::string_view field, bool& v) {
  return read_byte_flag(r, field, "bool8", v);
}

bool read_presence(Reader& r, std::string_view field, bool& v) {
  return read_byte_flag(r, field, "presence", v);
}

// The characters and NUL of a counted text whose length n (at least 1) has
// been read from the field starting at start.
bool read_text_body(Reader& r, std::string_view field, size_t start, uint16_t n,
                    std::string& text) {
  // n counts the NUL as well. This check comes before the look at the last byte, which would
  // otherwise lie outside the span. The fault is placed at the length field, not at the first
  // character.
  if (bytes_left(r) < n) {
    return fail(r, start, field,
                "the text runs past the end: " + to_string(n) + " bytes needed, " +
                    to_string(bytes_left(r)) + " left");
  }
  const uint8_t* p = r.bytes.data() + r.pos;
  if (p[n - 1] != 0) {
    return fail(r, start, field,
                "the text does not end in NUL (last byte " + hex_byte(p[n - 1]) + ")");
  }
  // The text is taken by length, so only the closing NUL is dropped; a NUL further in would stay
  // part of the string.
  text.assign(reinterpret_cast<const char*>(p), n - 1u);
  r.pos += n;
  return true;
}

bool read_text(Reader& r, std::string_view field, std::string& text) {
  size_t start = r.pos;
  uint16_t n;
  if (!read_u16(r, field, n)) return false;
  // Length 0 has to stop here, because read_text_body looks at byte n - 1. An empty text is stored
  // as length 1 and a NUL: 01 00 00.
  if (n == 0) return fail(r, start, field, "counted text of length 0");
  return read_text_body(r, field, start, n, text);
}

// Length 0 means no description; otherwise a counted text, read into the
// string that text may already hold.
bool read_description(Reader& r, std::string_view field, std::optional<std::string>& text) {
  size_t start = r.pos;
  uint16_t n;
  if (!read_u16(r, field, n)) return false;
  if (n == 0) {
    // The caller may pass an entry that still holds the previous record's text, so "no
    // description" must clear it actively.
    text.reset();
    return true;
  }
  if (!text) text.emplace();
  return read_text_body(r, field, start, n, *text);
}

bool read_record_flags(Reader& r, DecodedFlags& flags) {
  for (size_t i = 0; i < flags.size(); ++i) {
    if (!read_bool(r, indexed("flags", i), flags[i])) return false;
  }
  return true;
}

// A presence byte, then the record when it is 1. The record is kept only
// when it was read whole.
template <typename T>
bool read_optional(Reader& r, std::string_view field, std::optional<T>& out,
                   bool (*read_record)(Reader&, T&)) {
  bool present;
  if (!read_presence(r, field, present)) return false;
  // An absent record leaves out as it was. Callers therefore pass an optional that is already
  // empty, either reset or part of a fresh record.
  if (!present) return true;
  T record;
  if (!read_record(r, record)) return false;
  out = std::move(record);
  return true;
}

// u16 values under one name, numbered from 0.
bool read_u16_values(Reader& r, std::string_view name, size_t n, std::vector<uint16_t>& out) {
  // Values are appended, so out has to be empty on entry; gears and goals are both read into fresh
  // records.
  for (size_t i = 0; i < n; ++i) {
    uint16_t v;
    if (!read_u16(r, indexed(name, i), v)) return false;
    out.push_back(v);
  }
  return true;
}

// On a count over the limit n has already been set, but the false return makes the caller give up
// the record. The reason uses the bare field name, as in "frontCount 5 above 4", while the fault's
// field carries the full path.
bool read_limited_count(Reader& r, std::string_view field, uint16_t limit, uint16_t& n) {
  size_t at = r.pos;
  if (!read_u16(r, field, n)) return false;
  if (n > limit) {
    return fail(r, at, field,
                std::string(field) + " " + to_string(n) + " above " + to_string(limit));
  }
  return true;
}

// A wrong revision reaches the cursor but not the result of bin_decode, which copies it only after
// a successful step. The offset is 0 because the header opens the file.
bool read_header(Reader& r, uint16_t& revision) {
  if (!read_u16(r, "revision", revision)) return false;
  if (revision != binary_revision) {
    return fail(r, 0, "revision",
                "revision " + to_string(revision) + ", expected " + to_string(binary_revision));
  }
  return true;
}

bool read_setup(Reader& r, DecodedSetup& s) {
  return read_u32(r, "options", s.options) && read_bool(r, "metricDistance", s.metricDistance) &&
         read_bool(r, "metricLength", s.metricLength) &&
         read_bool(r, "metricSpeed", s.metricSpeed) && read_bool(r, "celsius", s.celsius);
}

bool read_personal(Reader& r, DecodedPersonal& p) {
  return read_u16(r, "birthYear", p.birthYear) && read_text(r, "name", p.name) &&
         read_text(r, "address", p.address) && read_text(r, "phone", p.phone) &&
         read_bool(r, "sexIs1", p.sexIs1);
}

bool read_monitor(Reader& r, DecodedMonitor& m) {
  return read_text(r, "name", m.name) && read_text(r, "serialNumber", m.serialNumber) &&
         read_bool(r, "feature01", m.feature01) && read_bool(r, "feature02", m.feature02) &&
         read_bool(r, "feature04", m.feature04) && read_bool(r, "feature08", m.feature08) &&
         read_bool(r, "feature10", m.feature10) && read_i16(r, "valueL", m.valueL);
}

// An entry takes 72 bytes without a description: 70 of fixed fields and the 2 of the description's
// length. A field left out of this chain would keep the value of the entry before it, as the
// record is reused.
bool read_entry(Reader& r, DecodedEntry& e) {
  return read_u16(r, "id", e.id) && read_i16(r, "year", e.year) && read_u16(r, "month", e.month) &&
         read_u16(r, "day", e.day) && read_u16(r, "bikeId", e.bikeId) &&
         read_u16(r, "typeId", e.typeId) && read_u16(r, "trailId", e.trailId) &&
         read_u16(r, "rating", e.rating) && read_f32(r, "time", e.time) &&
         read_f32(r, "distance", e.distance) && read_f32(r, "valueA", e.valueA) &&
         read_f32(r, "correction", e.correction) && read_f32(r, "t1", e.t1) &&
         read_f32(r, "t2", e.t2) && read_description(r, "description", e.description) &&
         read_f32(r, "odometerStart", e.odometerStart) &&
         read_f32(r, "odometerEnd", e.odometerEnd) && read_i16(r, "z2", e.z2) &&
         read_i16(r, "z1", e.z1) && read_f32(r, "h1", e.h1) && read_f32(r, "h2", e.h2) &&
         read_f32(r, "h3", e.h3) && read_u16(r, "r1", e.r1) && read_u16(r, "r2", e.r2) &&
         read_i16(r, "r3", e.r3);
}

bool read_computer(Reader& r, DecodedComputer& c) {
  PathScope scope(r, "computer.");
  return read_text(r, "brand", c.brand) && read_text(r, "model", c.model) &&
         read_text(r, "serialNumber", c.serialNumber) && read_f32(r, "z1", c.z1) &&
         read_f32(r, "z2", c.z2) && read_u16(r, "options", c.options);
}

// The counts are checked before any value is read: the record has room for
// 4 front and 9 rear values.
bool read_gears(Reader& r, DecodedGears& g) {
  // The scope opens after the presence byte was read, so a bad presence byte is reported as
  // "records[0].gears" and a bad count as "records[0].gears.frontCount".
  PathScope scope(r, "gears.");
  return read_limited_count(r, "frontCount", 4, g.frontCount) &&
         read_limited_count(r, "rearCount", 9, g.rearCount) && read_f32(r, "valueG", g.valueG) &&
         read_u16_values(r, "front", g.frontCount, g.front) &&
         read_u16_values(r, "rear", g.rearCount, g.rear);
}

bool read_bike(Reader& r, DecodedBike& b) {
  return read_u16(r, "id", b.id) && read_text(r, "name", b.name) &&
         read_description(r, "description", b.description) && read_text(r, "brand", b.brand) &&
         read_text(r, "model", b.model) && read_text(r, "serialNumber", b.serialNumber) &&
         read_bool(r, "attribute08", b.attribute08) && read_bool(r, "attribute02", b.attribute02) &&
         read_bool(r, "attribute01", b.attribute01) &&
         read_optional(r, "computer", b.computer, read_computer) &&
         read_optional(r, "gears", b.gears, read_gears) && read_record_flags(r, b.flags);
}

bool read_trail(Reader& r, DecodedTrail& t) {
  return read_u16(r, "id", t.id) && read_text(r, "name", t.name) &&
         read_description(r, "description", t.description) && read_text(r, "textM", t.textM) &&
         read_f32(r, "a1", t.a1) && read_f32(r, "a2", t.a2) && read_f32(r, "valueA", t.valueA) &&
         read_f32(r, "length", t.length) && read_u16(r, "valueS", t.valueS) &&
         read_bool(r, "flagM", t.flagM) && read_record_flags(r, t.flags);
}

bool read_type(Reader& r, DecodedType& t) {
  return read_u16(r, "id", t.id) && read_text(r, "name", t.name) &&
         read_description(r, "description", t.description) && read_f32(r, "v1", t.v1) &&
         read_f32(r, "v2", t.v2) && read_f32(r, "v3", t.v3) && read_f32(r, "h1", t.h1) &&
         read_f32(r, "h2", t.h2) && read_u16(r, "z1", t.z1) && read_u16(r, "z2", t.z2) &&
         read_record_flags(r, t.flags);
}

bool read_rating(Reader& r, DecodedRating& g) {
  // The count is signed and has no upper check. Steps are appended as they are read and no room is
  // reserved from the count, so a large count over a short input ends at the first step that lacks
  // bytes.
  if (!read_i16(r, "count", g.count)) return false;
  // A count of 0 or below has no steps.
  for (int i = 0; i < g.count; ++i) {
    PathScope scope(r, "steps", static_cast<size_t>(i));
    DecodedStep s;
    if (!(read_u16(r, "number", s.number) && read_text(r, "text", s.text) &&
          read_f32(r, "value", s.value))) {
      return false;
    }
    g.steps.push_back(std::move(s));
  }
  return true;
}

// Only types 1 to 4 have a defined shape after the reference count, so any
// other type is refused where it stands.
bool read_goal_type(Reader& r, int16_t& type) {
  size_t at = r.pos;
  if (!read_i16(r, "type", type)) return false;
  if (type < 1 || type > 4)
    return fail(r, at, "type", "goal type " + to_string(type) + " outside 1-4");
  return true;
}

bool read_goal_dates(Reader& r, DecodedGoal& g) {
  return read_i16(r, "startYear", g.startYear) && read_u16(r, "startMonth", g.startMonth) &&
         read_u16(r, "startDay", g.startDay) && read_i16(r, "endYear", g.endYear) &&
         read_u16(r, "endMonth", g.endMonth) && read_u16(r, "endDay", g.endDay);
}

bool read_goal(Reader& r, DecodedGoal& g) {
  if (!(read_u16(r, "number", g.number) && read_goal_type(r, g.type) &&
        read_text(r, "name", g.name) && read_limited_count(r, "refCount", 4, g.refCount) &&
        read_u16_values(r, "refs", g.refCount, g.refs) && read_f32(r, "target", g.target))) {
    return false;
  }
  // The field exists in the file for this type only. Reading it for another type, or skipping it
  // here, would shift the six date fields that follow by two bytes.
  if (g.type == 2) {
    int16_t c;
    if (!read_i16(r, "valueC", c)) return false;
    g.valueC = c;
  }
  return read_goal_dates(r, g);
}

// The goals close the file, so a single byte left over is a fault, placed at the first such byte.
bool read_end(Reader& r) {
  size_t extra = bytes_left(r);
  if (extra == 0) return true;
  return fail(r, r.pos, "end of file",
              to_string(extra) + (extra == 1 ? " byte" : " bytes") + " after the goal section");
}

// Decides whether bin_next reads a count and then records, or one whole section. A section named
// here also needs its case in read_list_record and in both switches of bin_decode.
bool is_list(BinSection s) {
  return s == BinSection::entries || s == BinSection::bikes || s == BinSection::trails ||
         s == BinSection::types || s == BinSection::goals;
}

// A section that is no list, whole.
bool read_single(BinCursor& c, BinSection section) {
  Reader& r = c.reader;
  switch (section) {
    case BinSection::header:
      return read_header(r, c.revision);
    case BinSection::setup:
      // read_optional stores only a record read whole, so after the reset the field is empty both
      // for an absent record and for one that faulted.
      c.setup.reset();
      return read_optional(r, "presence", c.setup, read_setup);
    case BinSection::personal:
      c.personal.reset();
      return read_optional(r, "presence", c.personal, read_personal);
    case BinSection::monitor:
      c.monitor.reset();
      return read_optional(r, "presence", c.monitor, read_monitor);
    case BinSection::rating:
      c.rating.reset();
      return read_optional(r, "presence", c.rating, read_rating);
    case BinSection::end:
      return read_end(r);
    default:
      return false;
  }
}

// The next record of the list section being read, into a fresh record.
bool read_list_record(BinCursor& c) {
  Reader& r = c.reader;
  PathScope scope(r, "records", c.index);
  switch (c.section) {
    case BinSection::entries:
      // Every field of an entry is read, so the last one's room is reused.
      return read_entry(r, c.entry);
    case BinSection::bikes:
      // A fresh bike is needed because an absent computer or gears leaves its field untouched: the
      // previous bike's parts would show up in this one.
      c.bike = DecodedBike{};
      return read_bike(r, c.bike);
    case BinSection::trails:
      c.trail = DecodedTrail{};
      return read_trail(r, c.trail);
    case BinSection::types:
      c.type = DecodedType{};
      return read_type(r, c.type);
    case BinSection::goals:
      // The references are appended and valueC is set for type 2 only, so an old goal would leak
      // both into the next.
      c.goal = DecodedGoal{};
      return read_goal(r, c.goal);
    default:
      return false;
  }
}

// The position within the file is not repaired after a fault; the copy in the cursor is what makes
// later calls of bin_next stop at their first check.
BinStep stop(BinCursor& c) {
  c.fault = c.reader.fault;
  c.left = 0;
  return BinStep::fault;
}

// The list exists by now, since its count step comes before its first record and creates it. The
// record is moved from, which is harmless: the next read replaces it or assigns all its fields.
template <typename T>
void keep_record(std::optional<DecodedList<T>>& list, T& record) {
  list->records.push_back(std::move(record));
}

}  // namespace

// Indexed by the value of the enum, so the names must stay in the order of BinSection.
const char* bin_section_name(BinSection section) {
  static const char* const names[] = {"header", "setup", "personal", "monitor", "entries", "bikes",
                                      "trails", "types", "rating",   "goals",   "end"};
  return names[static_cast<size_t>(section)];
}

BinStep bin_next(BinCursor& c) {
  if (c.fault) return BinStep::fault;
  if (c.left > 0) {
    // Counts up while left counts down: with a count of 2, left 2 gives index 0 and left 1 gives
    // index 1.
    c.index = static_cast<size_t>(c.count - c.left);
    if (!read_list_record(c)) return stop(c);
    --c.left;
    return BinStep::record;
  }
  if (c.finished) return BinStep::end;
  const BinSection section = c.next;
  c.section = section;
  c.reader.section = section;
  // end is the last value of the enum, so the step stops there and the cast never leaves its
  // range.
  if (section != BinSection::end) c.next = static_cast<BinSection>(static_cast<int>(section) + 1);
  if (is_list(section)) {
    if (!read_u16(c.reader, "count", c.count)) return stop(c);
    // With a count of 0 nothing is left to read, and the next call goes straight on to the
    // following section.
    c.left = c.count;
    return BinStep::count;
  }
  if (!read_single(c, section)) return stop(c);
  c.finished = section == BinSection::end;
  return c.finished ? BinStep::end : BinStep::single;
}

// The smallest walk, with all lists empty, takes eleven calls of bin_next: the header, four single
// sections, five counts and the end.
DecodeResult bin_decode(std::span<const uint8_t> bytes) {
  BinCursor c(bytes);
  DecodeResult result;
  DecodedDatabase& db = result.database;
  for (BinStep step = bin_next(c); step != BinStep::end && step != BinStep::fault;
       step = bin_next(c)) {
    // Creating the list here makes it present even when it has no records or when its first record
    // faults, so the count from the file survives beside the records kept.
    if (step == BinStep::count) {
      switch (c.section) {
        case BinSection::entries: db.entries.emplace().count = c.count; break;
        case BinSection::bikes: db.bikes.emplace().count = c.count; break;
        case BinSection::trails: db.trails.emplace().count = c.count; break;
        case BinSection::types: db.types.emplace().count = c.count; break;
        case BinSection::goals: db.goals.emplace().count = c.count; break;
        default: break;
      }
      continue;
    }
    switch (c.section) {
      case BinSection::header: db.revision = c.revision; break;
      case BinSection::setup: db.setup = std::move(c.setup); break;
      case BinSection::personal: db.personal = std::move(c.personal); break;
      case BinSection::monitor: db.monitor = std::move(c.monitor); break;
      case BinSection::rating: db.rating = std::move(c.rating); break;
      case BinSection::entries: keep_record(db.entries, c.entry); break;
      case BinSection::bikes: keep_record(db.bikes, c.bike); break;
      case BinSection::trails: keep_record(db.trails, c.trail); break;
      case BinSection::types: keep_record(db.types, c.type); break;
      case BinSection::goals: keep_record(db.goals, c.goal); break;
      case BinSection::end: break;
    }
  }
  result.fault = std::move(c.fault);
  return result;
}

std::string bin_fault_text(const DecodeFault& fault) {
  return "offset " + to_string(fault.offset) + ": section " + bin_section_name(fault.section) +
         ", field " + fault.field + ": " + fault.reason;
}
