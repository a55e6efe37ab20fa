// The three single-record sections: personal information, heart rate monitor
// and rating scale. Each is a presence byte, then the record's fields.
#include <cstdio>

#include "bindb/framing.h"
#include "bindb/sections.h"
#include "db/database.h"

namespace {

// Presence byte; true (with the progress line written) when the record exists.
bool write_presence(BinBuffer& b, const void* record, const char* progress) {
  bin_put_u8(b, record != nullptr);
  if (record == nullptr) return false;
  progress_puts(progress);
  return true;
}

}  // namespace

void write_personal_section(FILE* f) {
  BinBuffer b(f);
  PersonalInfo* p = current_database->personal;
  if (!write_presence(b, p, "Writing personal information data.\n")) return;
  bin_put_u16(b, p->birthYear);
  bin_put_counted_text(b, p->name);
  bin_put_counted_text(b, p->address);
  bin_put_counted_text(b, p->phone);
  bin_put_u8(b, p->sex == 1);
}

void write_monitor_section(FILE* f) {
  BinBuffer b(f);
  HeartRateMonitor* m = current_database->heartRateMonitor;
  if (!write_presence(b, m, "Writing heart rate monitor data.\n")) return;
  bin_put_counted_text(b, m->name);
  bin_put_counted_text(b, m->serialNumber);
  for (uint32_t bit = 0x01; bit <= 0x10; bit <<= 1) bin_put_u8(b, (m->features & bit) != 0);
  bin_put_i16(b, m->valueL);
}

void write_rating_section(FILE* f) {
  BinBuffer b(f);
  RatingData* r = current_database->rating;
  if (!write_presence(b, r, "Writing rating data.\n")) return;
  // A scale without texts has no steps to write; its count is then written
  // as 0 so that a reader never looks for steps that are not there.
  int16_t count = r->texts ? r->count : 0;
  bin_put_i16(b, count);
  for (int16_t i = 0; i < count; ++i) {
    bin_put_u16(b, static_cast<uint16_t>(i + 1));
    bin_put_counted_text(b, r->texts[i]);
    // Computed in double and rounded once, so the last step is exactly 9.0.
    bin_put_f32(b, static_cast<float>((i + 1) * 9.0 / count));
  }
}
