// The training-entry and goal sections. An entry's fields go out in an order
// of their own, with its rating as a 1-based step; a goal's period always
// goes out as two dates, computed from its weeks when it is kept by week.
#include <cstdio>

#include "bindb/framing.h"
#include "bindb/sections.h"
#include "db/database.h"

namespace {

void write_date(BinBuffer& b, const Date& d) {
  bin_put_i16(b, d.year);
  bin_put_u16(b, d.month);
  bin_put_u16(b, d.day);
}

void write_entry(BinBuffer& b, TrainingEntry* e) {
  bin_put_u16(b, e->id);
  write_date(b, e->date);
  // The file keeps the training type before the trail.
  bin_put_u16(b, e->refIds[0]);
  bin_put_u16(b, e->refIds[2]);
  bin_put_u16(b, e->refIds[1]);
  bin_put_u16(b, static_cast<uint16_t>(e->ratingIndex + 1));
  bin_put_f32(b, e->time);
  bin_put_f32(b, e->distance);
  bin_put_f32(b, e->valueA);
  bin_put_f32(b, e->correction);
  bin_put_f32(b, e->pairT[0]);
  bin_put_f32(b, e->pairT[1]);
  bin_put_description(b, e->description.get());
  bin_put_f32(b, e->odometer[0]);
  bin_put_f32(b, e->odometer[1]);
  bin_put_i16(b, e->pairZ[1]);
  bin_put_i16(b, e->pairZ[0]);
  for (float h : e->tripleH) bin_put_f32(b, h);
  bin_put_u16(b, e->tripleR.first);
  bin_put_u16(b, e->tripleR.second);
  bin_put_i16(b, e->tripleR.third);
}

uint16_t used_references(const Goal* g) {
  uint16_t n = 0;
  while (n < 4 && g->refIds[n] != 0) ++n;
  return n;
}

// Both ends of a period kept by week; the four calls go in the order start
// month, start day, end month, end day, so that their messages do too.
void write_week_period(BinBuffer& b, const int16_t (&weeks)[4]) {
  for (int end = 0; end < 4; end += 2) {
    int16_t year = weeks[end];
    int16_t week = weeks[end + 1];
    bin_put_i16(b, year);
    bin_put_u16(b, static_cast<uint16_t>(week_start_month(week, year)));
    bin_put_u16(b, static_cast<uint16_t>(week_start_day(week, year)));
  }
}

void write_goal(BinBuffer& b, uint16_t number, Goal* g) {
  bin_put_u16(b, number);
  bin_put_i16(b, g->type);
  bin_put_counted_text(b, g->name);
  uint16_t n = used_references(g);
  bin_put_u16(b, n);
  for (uint16_t i = 0; i < n; ++i) bin_put_u16(b, g->refIds[i]);
  bin_put_f32(b, g->target);
  if (g->type == 2) bin_put_i16(b, g->valueC);
  if (g->type == 3) {
    write_week_period(b, g->period.weekPeriod);
    return;
  }
  // Types 1, 2 and 4 keep dates. A goal of any other type has no form of
  // its own; it is written like type 1 so that the file stays readable.
  write_date(b, g->period.dates.startDate);
  write_date(b, g->period.dates.endDate);
}

}  // namespace

void write_entry_section(FILE* f) {
  write_list_section(f, "Writing training entries.\n", current_database->entryCount,
                     current_database->entryHead, write_entry);
}

void write_goal_section(FILE* f) {
  uint16_t number = 0;  // goals are numbered from 1 in list order
  write_list_section(f, "Writing goals.\n", current_database->goalCount,
                     current_database->goalHead,
                     [&number](BinBuffer& b, Goal* g) { write_goal(b, ++number, g); });
}
