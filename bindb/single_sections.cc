// The three single-record sections: personal information, heart rate monitor
// and rating scale. Each is a presence byte, then the record's fields.
#include <cstdio>

#include "bindb/framing.h"
#include "bindb/sections.h"
#include "db/database.h"

namespace {

// Presence byte; true (with the progress line written) when the record exists.
bool write_presence(FILE* f, const void* record, const char* progress) {
  bin_u8(f, record != nullptr);
  if (record == nullptr) return false;
  progress_puts(progress);
  return true;
}

}  // namespace

void write_personal_section(FILE* f) {
  PersonalInfo* p = current_database->personal;
  if (!write_presence(f, p, "Writing personal information data.\n")) return;
  bin_u16(f, p->birthYear);
  write_counted_text(f, p->name);
  write_counted_text(f, p->address);
  write_counted_text(f, p->phone);
  bin_u8(f, p->sex == 1);
}

void write_monitor_section(FILE* f) {
  HeartRateMonitor* m = current_database->heartRateMonitor;
  if (!write_presence(f, m, "Writing heart rate monitor data.\n")) return;
  write_counted_text(f, m->name);
  write_counted_text(f, m->serialNumber);
  for (uint32_t bit = 0x01; bit <= 0x10; bit <<= 1) bin_u8(f, (m->features & bit) != 0);
  bin_i16(f, m->valueL);
}

void write_rating_section(FILE* f) {
  RatingData* r = current_database->rating;
  if (!write_presence(f, r, "Writing rating data.\n")) return;
  // A scale without texts has no steps to write; its count is then written
  // as 0 so that a reader never looks for steps that are not there.
  int16_t count = r->texts ? r->count : 0;
  bin_i16(f, count);
  for (int16_t i = 0; i < count; ++i) {
    bin_u16(f, static_cast<uint16_t>(i + 1));
    write_counted_text(f, r->texts[i]);
    // Computed in double and rounded once, so the last step is exactly 9.0.
    bin_f32(f, static_cast<float>((i + 1) * 9.0 / count));
  }
}
