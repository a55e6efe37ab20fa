/*
 * Turns the bytes of a FIT activity or course into rides, or into one refusal that names the file.
 * fit_read checks the signature of each chained file and passes it to read_file, which verifies
 * the checksums before read_records walks the records. Definition messages fill the reader's table
 * of layouts, and the data messages after them are decoded by those layouts into session and lap
 * summaries. Only when the whole input has been read does make_ride turn the sessions, or a
 * course's laps, into rides.
 */
#include "import/fit_read.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/fit_crc.h"
#include "import/fit_format.h"
#include "import/track_common.h"

namespace {

constexpr uint32_t INVALID32 = 0xffffffff;
constexpr uint8_t INVALID8 = 0xff;
constexpr int64_t LOCAL_OFFSET_MAX = 24 * 3600;  // a larger one is no clock's zone

struct FieldDef {
  uint8_t number = 0;
  uint8_t size = 0;
};

struct Definition {
  // Tells a definition that was read from an empty slot, whose 0 bytes would otherwise let a data
  // message pass as an empty one.
  bool defined = false;
  bool bigEndian = false;
  uint16_t global = 0;
  std::vector<FieldDef> fields;
  size_t bytes = 0;  // of a data message: its fields and its developer fields
};

// What a session or a lap says of itself; INVALID* where it says nothing.
struct Summary {
  uint32_t start = INVALID32;
  uint32_t timestamp = INVALID32;
  uint32_t elapsedMs = INVALID32;
  uint32_t timerMs = INVALID32;
  uint32_t distanceCm = INVALID32;
  uint8_t heartAvg = INVALID8;
  uint8_t heartMax = INVALID8;
};

struct Reader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Indexed by the local type, at most four bits of the record header, so 16 slots cover every
  // value. A new definition of a type replaces the old one.
  Definition defs[16];
  uint32_t lastTimestamp = INVALID32;  // what compressed timestamps count on from
  int fileType = -1;
  std::vector<Summary> sessions;
  std::vector<Summary> laps;
  uint32_t activityTimestamp = INVALID32;
  uint32_t activityLocal = INVALID32;
  std::string error;  // the reason, without the file's name
};

// Reads n little-endian bytes, at most 4, starting from the highest: 0x34 0x12 gives 0x1234. It
// serves the file header and the CRCs, whose byte order no definition changes.
uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// An unsigned field of 1, 2 or 4 bytes in the definition's byte order, with
// its invalid value widened to INVALID32; other sizes are arrays or strings
// the reader never wants, and read as invalid.
uint32_t field_value(const uint8_t* p, uint8_t size, bool bigEndian) {
  if (size != 1 && size != 2 && size != 4) return INVALID32;
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) {
    const uint8_t b = bigEndian ? p[i] : p[size - 1 - i];
    v = (v << 8) | b;
  }
  // For one byte the invalid value is (1 << 8) - 1 = 255, for two bytes 65535. Four bytes are set
  // apart because shifting a 32-bit value by 32 is undefined.
  const uint32_t invalid = size == 4 ? INVALID32 : (1u << (8 * size)) - 1;
  return v == invalid ? INVALID32 : v;
}

// Keeps the reason a file is refused; false, to be returned.
bool fail(Reader& r, std::string reason) {
  r.error = std::move(reason);
  return false;
}

std::string at(size_t offset, const std::string& what) {
  return "damaged record at byte " + std::to_string(offset) + ": " + what;
}

bool definition_cut(Reader& r, size_t pos) {
  return fail(r, at(pos, "a definition runs past the end of the data"));
}

// Reads the definition whose header byte is at pos and sets next to the byte after it. The slot in
// r.defs is written only once all lengths have been checked, so a definition that is cut short
// does not get into the table.
bool read_definition(Reader& r, size_t pos, size_t end, uint8_t header, size_t& next) {
  if (end - pos < 6) return definition_cut(r, pos);
  Definition d;
  d.defined = true;
  const uint8_t arch = r.data[pos + 2];
  if (arch > 1) {
    return fail(r, at(pos, "a definition names an unknown byte order"));
  }
  d.bigEndian = arch == 1;
  d.global = static_cast<uint16_t>(d.bigEndian ? (r.data[pos + 3] << 8) | r.data[pos + 4]
                                               : (r.data[pos + 4] << 8) | r.data[pos + 3]);
  const size_t count = r.data[pos + 5];
  size_t p = pos + 6;
  // p never passes end, so end - p cannot wrap. Each field takes three bytes: 4 fields need 12.
  if (end - p < count * 3) return definition_cut(r, pos);
  for (size_t i = 0; i < count; ++i, p += 3) {
    d.fields.push_back({r.data[p], r.data[p + 1]});
    d.bytes += r.data[p + 1];
  }
  if (header & fit::DEVELOPER_DATA) {
    // Developer fields are skipped: only their sizes matter.
    if (end - p < 1) return definition_cut(r, pos);
    const size_t devCount = r.data[p++];
    if (end - p < devCount * 3) return definition_cut(r, pos);
    for (size_t i = 0; i < devCount; ++i, p += 3) d.bytes += r.data[p + 1];
  }
  r.defs[header & fit::LOCAL_TYPE] = std::move(d);
  next = p;
  return true;
}

void take_summary(Summary& s, uint8_t number, uint32_t v, bool lap) {
  if (number == fit::FIELD_START_TIME) s.start = v;
  if (number == fit::FIELD_ELAPSED_TIME) s.elapsedMs = v;
  if (number == fit::FIELD_TIMER_TIME) s.timerMs = v;
  if (number == fit::FIELD_DISTANCE) s.distanceCm = v;
  // The heart rate numbers differ between the two messages: 16 is the average in a session but the
  // maximum in a lap.
  const uint8_t avg = lap ? fit::FIELD_LAP_HEART_AVG : fit::FIELD_SESSION_HEART_AVG;
  const uint8_t max = lap ? fit::FIELD_LAP_HEART_MAX : fit::FIELD_SESSION_HEART_MAX;
  if (number == avg && v != INVALID32) s.heartAvg = static_cast<uint8_t>(v);
  if (number == max && v != INVALID32) s.heartMax = static_cast<uint8_t>(v);
}

// One data message: the fields wanted of the messages wanted, and any
// message's timestamp for the compressed headers after it.
void take_data(Reader& r, const Definition& d, const uint8_t* p, uint32_t timestamp) {
  Summary s;
  s.timestamp = timestamp;
  int fileType = -1;
  uint32_t local = INVALID32;
  for (const FieldDef& f : d.fields) {
    const uint32_t v = field_value(p, f.size, d.bigEndian);
    p += f.size;
    // A timestamp field overrides the time from a compressed header; an invalid one leaves
    // lastTimestamp as it was.
    if (f.number == fit::FIELD_TIMESTAMP && f.size == 4) {
      s.timestamp = v;
      if (v != INVALID32) r.lastTimestamp = v;
      continue;
    }
    if (d.global == fit::MSG_FILE_ID && f.number == fit::FIELD_FILE_TYPE && f.size == 1 &&
        v != INVALID32) {
      fileType = static_cast<int>(v);
    }
    if (d.global == fit::MSG_ACTIVITY && f.number == fit::FIELD_LOCAL_TIMESTAMP) local = v;
    if (d.global == fit::MSG_SESSION || d.global == fit::MSG_LAP) {
      take_summary(s, f.number, v, d.global == fit::MSG_LAP);
    }
  }
  if (d.global == fit::MSG_FILE_ID && r.fileType < 0) r.fileType = fileType;
  if (d.global == fit::MSG_SESSION) r.sessions.push_back(s);
  if (d.global == fit::MSG_LAP) r.laps.push_back(s);
  if (d.global == fit::MSG_ACTIVITY) {
    r.activityTimestamp = s.timestamp;
    r.activityLocal = local;
  }
}

bool read_records(Reader& r, size_t pos, size_t end) {
  while (pos < end) {
    const size_t start = pos;
    const uint8_t header = r.data[pos++];
    uint32_t timestamp = INVALID32;
    int local = header & fit::LOCAL_TYPE;
    if (header & fit::COMPRESSED_TIMESTAMP) {
      local = (header >> 5) & 0x3;
      if (r.lastTimestamp != INVALID32) {
        const uint32_t offset = header & 0x1f;
        // The header gives only the low five bits of the time. With lastTimestamp 1000, whose low
        // bits are 8, an offset of 10 gives 992 + 10 = 1002; an offset of 5 is below 8, so 32 is
        // added and the result is 1029.
        uint32_t t = (r.lastTimestamp & ~0x1fu) + offset;
        if (offset < (r.lastTimestamp & 0x1f)) t += 0x20;  // the five bits rolled over
        timestamp = r.lastTimestamp = t;
      }
    } else if (header & fit::DEFINITION) {
      if (!read_definition(r, start, end, header, pos)) return false;
      continue;
    }
    const Definition& d = r.defs[local];
    if (!d.defined) {
      return fail(r, at(start, "a data message of local type " + std::to_string(local) +
                                   ", which no definition before it gives"));
    }
    if (end - pos < d.bytes) return fail(r, at(start, "a message runs past the end of the data"));
    take_data(r, d, r.data + pos, timestamp);
    pos += d.bytes;
  }
  return true;
}

// One FIT file at pos (several may follow each other in one): its header,
// CRCs and records. Sets next to the byte after its CRC.
bool read_file(Reader& r, size_t pos, size_t& next) {
  const uint8_t* h = r.data + pos;
  const size_t left = r.size - pos;
  // The caller has checked the signature, so this is at least 12 and the header's fixed fields can
  // be read.
  const size_t headerSize = h[0];
  if (left < headerSize) return fail(r, "truncated: the file ends inside its header");
  if (headerSize >= static_cast<size_t>(fit::HEADER_WITH_CRC)) {
    const uint32_t stored = le(h + 12, 2);
    // A stored 0 is taken as a CRC that was not set, and passes.
    if (stored != 0 && stored != fit_crc(0, h, 12)) return fail(r, "bad header CRC");
  }
  const size_t dataSize = le(h + 4, 4);
  // The 2 is for the CRC after the records: a header of 14 bytes and 100 bytes of records need
  // 116.
  if (left - headerSize < dataSize + 2) {
    r.error = "truncated: the header announces " + std::to_string(dataSize) +
              " bytes of records, which with the header and the CRC make " +
              std::to_string(headerSize + dataSize + 2) + " bytes; there are " +
              std::to_string(left);
    return false;
  }
  const size_t end = pos + headerSize + dataSize;
  if (le(r.data + end, 2) != fit_crc(0, h, headerSize + dataSize)) {
    return fail(r, "bad CRC: the records do not match their checksum");
  }
  // Definitions and the running timestamp belong to one file. Sessions, laps, the file type and
  // the activity times are carried on to the next file of a chain.
  for (Definition& d : r.defs) d = Definition{};
  r.lastTimestamp = INVALID32;
  if (!read_records(r, pos + headerSize, end)) return false;
  next = end + 2;
  return true;
}

// The local clock's offset from UTC that the activity message gives, or 0.
int local_offset(const Reader& r) {
  if (r.activityTimestamp == INVALID32 || r.activityLocal == INVALID32) return 0;
  // Both values count seconds from the same origin, so a clock two hours ahead of UTC gives 7200.
  // The 64-bit subtraction keeps an offset west of UTC negative.
  const int64_t offset = static_cast<int64_t>(r.activityLocal) - r.activityTimestamp;
  return std::llabs(offset) <= LOCAL_OFFSET_MAX ? static_cast<int>(offset) : 0;
}

bool make_ride(const Summary& s, const std::string& what, int offset, const TrackOptions& options,
               ImportedRide& ride, std::string& error) {
  uint32_t start = s.start;
  // Without a start time, the timestamp less the elapsed time stands in: 1000000000 and 3600000 ms
  // give 999996400. The last test keeps the subtraction from wrapping below 0.
  if (start == INVALID32 && s.timestamp != INVALID32 && s.elapsedMs != INVALID32 &&
      s.elapsedMs / 1000 <= s.timestamp) {
    start = s.timestamp - s.elapsedMs / 1000;
  }
  if (start == INVALID32) return (error = what + " has no start time", false);
  if (start < fit::SYSTEM_TIME_MAX) {
    return (error = what + " counts its start from the device's power-up, not from a date", false);
  }
  const bool moving = options.time == TrackTime::MOVING;
  uint32_t ms = moving ? s.timerMs : s.elapsedMs;
  // When the time asked for is missing the other one is used; only a summary with neither is
  // refused.
  if (ms == INVALID32) ms = moving ? s.elapsedMs : s.timerMs;
  if (ms == INVALID32) return (error = what + " has no time", false);
  const TrackMoment moment{static_cast<double>(start + fit::EPOCH_UNIX), offset};
  std::string reason;
  if (!import_set_date(ride, moment, reason)) return (error = what + ": " + reason, false);
  ride.seconds = std::lround(ms / 1000.0);
  // 100000 cm make a kilometre, so 4215000 gives 42.15. A missing distance, like a missing heart
  // rate, becomes 0 and does not refuse the ride.
  ride.distanceKm = s.distanceCm == INVALID32 ? 0 : s.distanceCm / 100000.0;
  ride.heartAverage = s.heartAvg == INVALID8 ? 0 : s.heartAvg;
  ride.heartMax = s.heartMax == INVALID8 ? 0 : s.heartMax;
  return true;
}

}  // namespace

bool fit_signature(const uint8_t* data, size_t size) {
  // The size test comes first, since the others read byte 0 and bytes 8 to 11.
  return size >= static_cast<size_t>(fit::HEADER_MIN) && data[0] >= fit::HEADER_MIN &&
         std::memcmp(data + 8, ".FIT", 4) == 0;
}

TrackRead fit_read(const char* path, const uint8_t* data, size_t size,
                   const TrackOptions& options) {
  TrackRead out;
  Reader r;
  r.data = data;
  r.size = size;
  if (!fit_signature(data, size)) {
    out.error = import_refusal(path, "not a FIT file");
    return out;
  }
  // Files may follow each other in one (a chained FIT file); anything else
  // after the first is damage.
  for (size_t pos = 0; pos < size;) {
    if (!fit_signature(data + pos, size - pos)) {
      out.error = import_refusal(
          path, "bytes after the end of the FIT data, at byte " + std::to_string(pos));
      return out;
    }
    // pos goes in by value and comes back through next, moved on by at least 14 bytes (a 12-byte
    // header and the CRC), so the loop ends.
    if (!read_file(r, pos, pos)) {
      out.error = import_refusal(path, r.error);
      return out;
    }
  }
  const bool course = r.fileType == fit::FILE_COURSE;
  if (r.fileType != fit::FILE_ACTIVITY && !course) {
    out.error = import_refusal(
        path, r.fileType < 0 ? std::string("not an activity: the file does not name its type")
                             : "not an activity: its file type is " + std::to_string(r.fileType));
    return out;
  }
  const std::vector<Summary>& list = course ? r.laps : r.sessions;
  if (list.empty()) {
    out.error =
        import_refusal(path, course ? "a course without laps" : "an activity without a session");
    return out;
  }
  const int offset = local_offset(r);
  for (size_t i = 0; i < list.size(); ++i) {
    ImportedRide ride;
    const std::string what = (course ? "lap " : "session ") + std::to_string(i + 1);
    ride.where = std::string(path) + ": " + what;
    std::string error;
    if (!make_ride(list[i], what, offset, options, ride, error)) {
      // One unusable session or lap refuses the whole input, so the result holds either rides or
      // an error, not both.
      out.rides.clear();
      out.error = import_refusal(path, error);
      return out;
    }
    out.rides.push_back(ride);
  }
  return out;
}
