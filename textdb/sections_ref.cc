// Readers of the reference-record sections: bikes (with their computer and
// gear table), trails and training types. A record is owned by a unique_ptr
// while it is read, so a stop in the middle of it leaks nothing, and it is
// released through its free_ operation when it is dropped.
#include <cstdio>
#include <cstring>
#include <memory>

#include "db/lists.h"
#include "msg/numbers.h"
#include "textdb/convert.h"
#include "textdb/passed_over.h"
#include "textdb/read_hooks.h"
#include "textdb/record_loop.h"
#include "textdb/sections.h"
#include "util/text.h"

namespace {

constexpr int BIKE_VALUE_SIZE = 80;
constexpr int REF_VALUE_SIZE = 32;  // trails and training types
constexpr int QUOTED_DESCRIPTION_SIZE = 21;
constexpr uint16_t MAX_FRONT = 4;
constexpr uint16_t MAX_REAR = 9;


// A bike's d is a quoted text of up to 20 characters (trimmed, one line) or
// a description block; the character right after the '=' tells which.
void read_bike_description(FILE* f, Bike& bike) {
  char ch = 0;
  const bool got = txt_getc(f, &ch) == 1;
  if (got) txt_ungetc(ch);
  if (got && ch == '"') {
    bike.description = new_heap_text(QUOTED_DESCRIPTION_SIZE + 1);
    txt_read_value(f, bike.description.get(), QUOTED_DESCRIPTION_SIZE, VALUE_QUOTED);
    text_trim(bike.description.get(), TRIM_BOTH);
    bike.descriptionLines = 1;
  } else {
    bike.descriptionLines = txt_read_description(f, bike.description);
  }
}

// Reads the keys of one bike record; returns its identifier (0 when none).
uint16_t read_bike_keys(FILE* f, Bike& bike) {
  char buf[BIKE_VALUE_SIZE];
  uint16_t ident = 0;
  char key = 0;
  while (txt_next_key(f, &key)) {
    switch (key) {
      case 'I': txt_scan_u16(txt_plain(f, buf), ident); break;
      case 'n': txt_read_quoted(f, bike.name); break;
      case 'b': txt_read_quoted(f, bike.brand); break;
      case 'm': txt_read_quoted(f, bike.model); break;
      case 's': txt_read_quoted(f, bike.serialNumber); break;
      case 'S': txt_scan_float(txt_plain(f, buf), bike.valueS); break;
      case 'y': txt_scan_u16_pair(txt_tuple(f, buf), bike.pairY); break;
      case 'A': txt_scan_hex32(txt_plain(f, buf), bike.attributes); break;
      case 'X': txt_scan_hex8(txt_plain(f, buf), bike.flags); break;
      case 'd': read_bike_description(f, bike); break;
      case 'C': bike.computer.reset(txt_read_computer(f, buf, sizeof buf)); break;
      case 'G': {
        const char* text = txt_tuple(f, buf);
        bike.gears.reset(txt_read_gears(text));
        // "0" is written for a bike without gears.
        if (bike.gears == nullptr && std::strcmp(text + std::strspn(text, " "), "0") != 0) {
          passed_over_value(Passed::GEARS);
        }
        if (txt_read_hooks != nullptr) txt_read_hooks->gears(text, bike.gears != nullptr);
        break;
      }
      default: txt_unknown_key(f, SECTION_BIKE, key);
    }
  }
  return ident;
}

// The digits from text[p + 1] on as an unsigned 16-bit number (wrapping);
// p is left on the character that ends them.
uint16_t gear_value(const char* text, size_t& p) {
  uint16_t v = 0;
  ++p;
  while (text[p] >= '0' && text[p] <= '9') {
    v = static_cast<uint16_t>(v * 10 + (text[p] - '0'));
    ++p;
  }
  return v;
}

// Fills the front and rear values from the comma at p on; false when a value
// is not followed by a comma (the last rear value may be followed by
// anything, the end of the text included).
bool gear_lists(const char* text, size_t p, GearTable& g) {
  for (uint16_t i = 0; i < g.frontCount; ++i) {
    g.front[i] = gear_value(text, p);
    if (text[p] != ',') return false;
  }
  for (uint16_t j = 0; j < g.rearCount; ++j) {
    g.rear[j] = gear_value(text, p);
    if (j + 1 < g.rearCount && text[p] != ',') return false;
  }
  return true;
}

// Reads one trail record's keys; returns its identifier.
uint16_t read_trail_keys(FILE* f, Trail& t) {
  char buf[REF_VALUE_SIZE];
  uint16_t ident = 0;
  char key = 0;
  while (txt_next_key(f, &key)) {
    switch (key) {
      case 'I': txt_scan_u16(txt_plain(f, buf), ident); break;
      case 'n': txt_read_quoted(f, t.name); break;
      case 'm': txt_read_quoted(f, t.textM); break;
      case 'A': txt_scan_float(txt_plain(f, buf), t.valueA); break;
      case 'a': txt_scan_floats2(txt_tuple(f, buf), t.pairA); break;
      case 'l': txt_scan_float(txt_plain(f, buf), t.length); break;
      case 's': txt_scan_u16(txt_plain(f, buf), t.valueS); break;
      case 'M': t.flagM = txt_plain(f, buf)[0] == '1' ? 1 : 0; break;
      case 'X': txt_scan_hex8(txt_plain(f, buf), t.flags); break;
      case 'd': t.descriptionLines = txt_read_description(f, t.description); break;
      default: txt_unknown_key(f, SECTION_TRAIL, key);
    }
  }
  return ident;
}

// Reads one training-type record's keys; returns its identifier.
uint16_t read_type_keys(FILE* f, TrainingType& t) {
  char buf[REF_VALUE_SIZE];
  uint16_t ident = 0;
  char key = 0;
  while (txt_next_key(f, &key)) {
    switch (key) {
      case 'I': txt_scan_u16(txt_plain(f, buf), ident); break;
      case 'n': txt_read_quoted(f, t.name); break;
      case 'v': txt_scan_floats3(txt_tuple(f, buf), t.tripleV); break;
      case 'z': txt_scan_u16_pair(txt_tuple(f, buf), t.pairZ); break;
      case 'h': txt_scan_floats2(txt_tuple(f, buf), t.pairH); break;
      case 'X': txt_scan_hex8(txt_plain(f, buf), t.flags); break;
      case 'd': t.descriptionLines = txt_read_description(f, t.description); break;
      default: txt_unknown_key(f, SECTION_TYPE, key);
    }
  }
  return ident;
}

}  // namespace

BikeComputer* txt_read_computer(FILE* f, char* buf, int size) {
  if (!txt_find_record(f)) return nullptr;
  if (txt_read_hooks != nullptr) txt_read_hooks->computerBegin();
  std::unique_ptr<BikeComputer> c(new_bike_computer());
  char key = 0;
  bool keyed = false;
  while (txt_next_key(f, &key)) {
    keyed = true;
    switch (key) {
      case 'b': txt_read_quoted(f, c->brand); break;
      case 'm': txt_read_quoted(f, c->model); break;
      case 's': txt_read_quoted(f, c->serialNumber); break;
      case 'o': txt_scan_hex32(txt_plain(f, buf, size), c->options); break;
      case 'z': txt_scan_floats2(txt_tuple(f, buf, size), c->pairZ); break;
      default: txt_unknown_key(f, SECTION_COMPUTER, key);
    }
  }
  const double z = c->pairZ[0];
  const bool keep = z > MIN_COMPUTER_Z && z < MAX_COMPUTER_Z;
  if (txt_read_hooks != nullptr) txt_read_hooks->computerEnd(keep, c->pairZ[0]);
  if (!keep && keyed) passed_over_note(Passed::COMPUTER);
  if (keep) return c.release();
  return nullptr;
}

// G=(frontCount,rearCount,valueG,front...,rear...): the third value must hold
// a decimal point and be followed by a comma, and no blank may stand inside
// the two lists. Counts beyond the table's room reject the tuple.
GearTable* txt_read_gears(const char* text) {
  const ReadQuiet judged_by_the_caller;
  const PassedOverQuiet counted_by_the_caller;
  std::unique_ptr<GearTable> g(new_gear_table());
  unsigned short front = 0;
  unsigned short rear = 0;
  float value = 0.0f;
  if (txt_sscanf(text, "%hu,%hu,%f", &front, &rear, &value) < 3) return nullptr;
  if (front > MAX_FRONT || rear > MAX_REAR) return nullptr;
  g->frontCount = front;
  g->rearCount = rear;
  g->valueG = value;
  size_t p = 0;
  while (text[p] != '\0' && text[p] != '.') ++p;
  while (text[p] != '\0' && text[p] != ',') ++p;
  if (text[p] == '\0') return nullptr;
  if (!gear_lists(text, p, *g)) return nullptr;
  return g.release();
}

namespace {

// The record loop of a reference list: each block becomes a record that is
// inserted when it has an identifier (and, where asked, a name) or else
// reported as dropped and released. The list's count becomes the number
// inserted.
template <typename Record>
int read_ref_list(FILE* f, int count, int section, Record* (*make)(),
                  uint16_t (*read_keys)(FILE*, Record&), bool name_required,
                  void (*release)(Record*), const char* kind, uint16_t& list_count) {
  int inserted = 0;
  RecordBatch<Record> batch(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (!txt_find_record(f)) return 0;
    if (txt_read_hooks != nullptr) txt_read_hooks->recordBegin(section);
    RecordPtr<Record> record(make());
    const uint16_t ident = read_keys(f, *record);
    const bool keep = ident != 0 && (!name_required || record->name[0] != '\0');
    if (txt_read_hooks != nullptr) txt_read_hooks->recordEnd(keep, ident);
    if (keep) {
      record->id = ident;
      passed_over_kept(section, ident);
      batch.add(record.release());
      ++inserted;
    } else {
      txt_report(MSG_RECORD_DROPPED, 0, {kind, txt_line_number()});
      release(record.release());
    }
  }
  batch.link();
  list_count = static_cast<uint16_t>(inserted);
  return 1;
}

}  // namespace

// A bike needs a name (an empty quoted one, all blanks, counts); trails and
// training types without a name are kept: only the identifier is required.
int txt_read_bikes(FILE* f, int count) {
  return read_ref_list(f, count, SECTION_BIKE, new_bike, read_bike_keys, true, free_bike,
                       "bike", current_database->bikeCount);
}

int txt_read_trails(FILE* f, int count) {
  return read_ref_list(f, count, SECTION_TRAIL, new_trail, read_trail_keys, false, free_trail,
                       "trail", current_database->trailCount);
}

int txt_read_types(FILE* f, int count) {
  return read_ref_list(f, count, SECTION_TYPE, new_training_type, read_type_keys, false,
                       free_training_type, "training",
                       current_database->typeCount);
}
