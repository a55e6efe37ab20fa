// The training-entry and goal sections. An entry's fields go out in an order
// of their own, with its rating as a 1-based step; a goal's period always
// goes out as two dates, computed from its weeks when it is kept by week.
#include <cstdio>

#include "bindb/framing.h"
#include "bindb/sections.h"
#include "db/database.h"

namespace {

void write_date(FILE* f, const Date& d) {
  bin_i16(f, d.year);
  bin_u16(f, d.month);
  bin_u16(f, d.day);
}

void write_entry(FILE* f, TrainingEntry* e) {
  bin_u16(f, e->id);
  write_date(f, e->date);
  // The file keeps the training type before the trail.
  bin_u16(f, e->refIds[0]);
  bin_u16(f, e->refIds[2]);
  bin_u16(f, e->refIds[1]);
  bin_u16(f, static_cast<uint16_t>(e->ratingIndex + 1));
  bin_f32(f, e->time);
  bin_f32(f, e->distance);
  bin_f32(f, e->valueA);
  bin_f32(f, e->correction);
  bin_f32(f, e->pairT[0]);
  bin_f32(f, e->pairT[1]);
  write_description(f, e->description.get());
  bin_f32(f, e->odometer[0]);
  bin_f32(f, e->odometer[1]);
  bin_i16(f, e->pairZ[1]);
  bin_i16(f, e->pairZ[0]);
  for (float h : e->tripleH) bin_f32(f, h);
  bin_u16(f, e->tripleR.first);
  bin_u16(f, e->tripleR.second);
  bin_i16(f, e->tripleR.third);
}

uint16_t used_references(const Goal* g) {
  uint16_t n = 0;
  while (n < 4 && g->refIds[n] != 0) ++n;
  return n;
}

// Both ends of a period kept by week; the four calls go in the order start
// month, start day, end month, end day, so that their messages do too.
void write_week_period(FILE* f, const int16_t (&weeks)[4]) {
  for (int end = 0; end < 4; end += 2) {
    int16_t year = weeks[end];
    int16_t week = weeks[end + 1];
    bin_i16(f, year);
    bin_u16(f, static_cast<uint16_t>(week_start_month(week, year)));
    bin_u16(f, static_cast<uint16_t>(week_start_day(week, year)));
  }
}

void write_goal(FILE* f, uint16_t number, Goal* g) {
  bin_u16(f, number);
  bin_i16(f, g->type);
  write_counted_text(f, g->name);
  uint16_t n = used_references(g);
  bin_u16(f, n);
  for (uint16_t i = 0; i < n; ++i) bin_u16(f, g->refIds[i]);
  bin_f32(f, g->target);
  if (g->type == 2) bin_i16(f, g->valueC);
  if (g->type == 3) {
    write_week_period(f, g->period.weekPeriod);
    return;
  }
  // Types 1, 2 and 4 keep dates. A goal of any other type has no form of
  // its own; it is written like type 1 so that the file stays readable.
  write_date(f, g->period.dates.startDate);
  write_date(f, g->period.dates.endDate);
}

}  // namespace

void write_entry_section(FILE* f) {
  std::fputs("Writing training entries.\n", stderr);
  bin_u16(f, current_database->entryCount);
  for (TrainingEntry* e = current_database->entryHead; e != nullptr; e = e->next) {
    write_entry(f, e);
  }
}

void write_goal_section(FILE* f) {
  std::fputs("Writing goals.\n", stderr);
  bin_u16(f, current_database->goalCount);
  uint16_t number = 0;
  for (Goal* g = current_database->goalHead; g != nullptr; g = g->next) {
    write_goal(f, ++number, g);
  }
}
