// The three reference-record sections: bikes (with their computers and gear
// tables), trails and training types. Each is the root's count, then the
// records in list order, which is by name.
#include <algorithm>
#include <cstdio>

#include "bindb/framing.h"
#include "bindb/sections.h"
#include "db/database.h"

namespace {

// A null computer is the single byte 00; otherwise 01 and the fields follow, so a reader can tell
// the two cases apart before any text.
void write_computer(BinBuffer& b, BikeComputer* c) {
  bin_put_u8(b, c != nullptr);
  if (c == nullptr) return;
  bin_put_counted_text(b, c->brand);
  bin_put_counted_text(b, c->model);
  bin_put_counted_text(b, c->serialNumber);
  bin_put_f32(b, c->pairZ[0]);
  bin_put_f32(b, c->pairZ[1]);
  // The mask keeps bits 0 to 3 and bit 7: 0x0170 goes out as 0 and 0xFFFFFFFF as 8F 00.
  bin_put_u16(b, static_cast<uint16_t>(c->options & 0x8F));
}

void write_gears(BinBuffer& b, const GearTable* g) {
  bin_put_u8(b, g != nullptr);
  if (g == nullptr) return;
  // A loaded table never holds more than its arrays; the clamp keeps the
  // counts written equal to the values written even if one did.
  uint16_t front = std::min<uint16_t>(g->frontCount, 4);
  uint16_t rear = std::min<uint16_t>(g->rearCount, 9);
  bin_put_u16(b, front);
  bin_put_u16(b, rear);
  bin_put_f32(b, g->valueG);
  // The values go out only up to the counts above; array slots beyond them are left out.
  for (uint16_t i = 0; i < front; ++i) bin_put_u16(b, g->front[i]);
  for (uint16_t i = 0; i < rear; ++i) bin_put_u16(b, g->rear[i]);
}

void write_bike(BinBuffer& b, Bike* bike) {
  bin_put_u16(b, bike->id);
  bin_put_counted_text(b, bike->name);
  bin_put_description(b, bike->description.get());
  bin_put_counted_text(b, bike->brand);
  bin_put_counted_text(b, bike->model);
  bin_put_counted_text(b, bike->serialNumber);
  // Three attribute bits become a byte each, highest first: 0x0B gives 01 01 01. Bit 0x04 is not
  // written, so 0x04 alone gives 00 00 00.
  bin_put_u8(b, (bike->attributes & 0x08) != 0);
  bin_put_u8(b, (bike->attributes & 0x02) != 0);
  bin_put_u8(b, (bike->attributes & 0x01) != 0);
  write_computer(b, bike->computer.get());
  write_gears(b, bike->gears.get());
  // The flags become four bytes, of which some are 1 when their bit is clear: 0 gives 01 01 00 01,
  // 0x1D gives 00 00 01 00.
  bin_put_record_flags(b, bike->flags);
}

void write_trail(BinBuffer& b, Trail* t) {
  bin_put_u16(b, t->id);
  bin_put_counted_text(b, t->name);
  bin_put_description(b, t->description.get());
  bin_put_counted_text(b, t->textM);
  bin_put_f32(b, t->pairA[0]);
  bin_put_f32(b, t->pairA[1]);
  bin_put_f32(b, t->valueA);
  bin_put_f32(b, t->length);
  bin_put_u16(b, t->valueS);
  // Reduced to 0 or 1, so a flagM of 2 goes out as 01.
  bin_put_u8(b, t->flagM != 0);
  bin_put_record_flags(b, t->flags);
}

void write_type(BinBuffer& b, TrainingType* t) {
  bin_put_u16(b, t->id);
  bin_put_counted_text(b, t->name);
  bin_put_description(b, t->description.get());
  for (float v : t->tripleV) bin_put_f32(b, v);
  bin_put_f32(b, t->pairH[0]);
  bin_put_f32(b, t->pairH[1]);
  // Unsigned 16-bit here, up to 65535, unlike the computer's pairZ, which goes out as two floats.
  bin_put_u16(b, t->pairZ[0]);
  bin_put_u16(b, t->pairZ[1]);
  bin_put_record_flags(b, t->flags);
}

}  // namespace

void write_bike_section(FILE* f) {
  write_list_section(f, "Writing bikes.\n", current_database->bikeCount,
                     current_database->bikeHead, write_bike);
}

void write_trail_section(FILE* f) {
  write_list_section(f, "Writing trails.\n", current_database->trailCount,
                     current_database->trailHead, write_trail);
}

void write_type_section(FILE* f) {
  write_list_section(f, "Writing training types.\n", current_database->typeCount,
                     current_database->typeHead, write_type);
}
