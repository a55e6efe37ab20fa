// The three reference-record sections: bikes (with their computers and gear
// tables), trails and training types. Each is the root's count, then the
// records in list order, which is by name.
#include <algorithm>
#include <cstdio>

#include "bindb/framing.h"
#include "bindb/sections.h"
#include "db/database.h"

namespace {

void write_computer(FILE* f, BikeComputer* c) {
  bin_u8(f, c != nullptr);
  if (c == nullptr) return;
  write_counted_text(f, c->brand);
  write_counted_text(f, c->model);
  write_counted_text(f, c->serialNumber);
  bin_f32(f, c->pairZ[0]);
  bin_f32(f, c->pairZ[1]);
  bin_u16(f, static_cast<uint16_t>(c->options & 0x8F));
}

void write_gears(FILE* f, const GearTable* g) {
  bin_u8(f, g != nullptr);
  if (g == nullptr) return;
  // A loaded table never holds more than its arrays; the clamp keeps the
  // counts written equal to the values written even if one did.
  uint16_t front = std::min<uint16_t>(g->frontCount, 4);
  uint16_t rear = std::min<uint16_t>(g->rearCount, 9);
  bin_u16(f, front);
  bin_u16(f, rear);
  bin_f32(f, g->valueG);
  for (uint16_t i = 0; i < front; ++i) bin_u16(f, g->front[i]);
  for (uint16_t i = 0; i < rear; ++i) bin_u16(f, g->rear[i]);
}

void write_bike(FILE* f, Bike* b) {
  bin_u16(f, b->id);
  write_counted_text(f, b->name);
  write_description(f, b->description.get());
  write_counted_text(f, b->brand);
  write_counted_text(f, b->model);
  write_counted_text(f, b->serialNumber);
  bin_u8(f, (b->attributes & 0x08) != 0);
  bin_u8(f, (b->attributes & 0x02) != 0);
  bin_u8(f, (b->attributes & 0x01) != 0);
  write_computer(f, b->computer.get());
  write_gears(f, b->gears.get());
  write_record_flags(f, b->flags);
}

void write_trail(FILE* f, Trail* t) {
  bin_u16(f, t->id);
  write_counted_text(f, t->name);
  write_description(f, t->description.get());
  write_counted_text(f, t->textM);
  bin_f32(f, t->pairA[0]);
  bin_f32(f, t->pairA[1]);
  bin_f32(f, t->valueA);
  bin_f32(f, t->length);
  bin_u16(f, t->valueS);
  bin_u8(f, t->flagM != 0);
  write_record_flags(f, t->flags);
}

void write_type(FILE* f, TrainingType* t) {
  bin_u16(f, t->id);
  write_counted_text(f, t->name);
  write_description(f, t->description.get());
  for (float v : t->tripleV) bin_f32(f, v);
  bin_f32(f, t->pairH[0]);
  bin_f32(f, t->pairH[1]);
  bin_u16(f, t->pairZ[0]);
  bin_u16(f, t->pairZ[1]);
  write_record_flags(f, t->flags);
}

}  // namespace

void write_bike_section(FILE* f) {
  std::fputs("Writing bikes.\n", stderr);
  bin_u16(f, current_database->bikeCount);
  for (Bike* b = current_database->bikeHead; b != nullptr; b = b->next) write_bike(f, b);
}

void write_trail_section(FILE* f) {
  std::fputs("Writing trails.\n", stderr);
  bin_u16(f, current_database->trailCount);
  for (Trail* t = current_database->trailHead; t != nullptr; t = t->next) write_trail(f, t);
}

void write_type_section(FILE* f) {
  std::fputs("Writing training types.\n", stderr);
  bin_u16(f, current_database->typeCount);
  for (TrainingType* t = current_database->typeHead; t != nullptr; t = t->next) {
    write_type(f, t);
  }
}
