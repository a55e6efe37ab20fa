// The section writers of the binary database after the setup section, in
// the file's order: personal, monitor, training entries, bikes, trails,
// training types, rating, goals. Each reads current_database, writes its
// progress line on stderr (single-record sections only when present) and
// trims the texts it writes in place.
#pragma once

#include <cstdint>
#include <cstdio>

void write_personal_section(FILE* f);
void write_monitor_section(FILE* f);
void write_entry_section(FILE* f);
void write_bike_section(FILE* f);
void write_trail_section(FILE* f);
void write_type_section(FILE* f);
void write_rating_section(FILE* f);
void write_goal_section(FILE* f);

// Month and day of the first day of goal week `week` of `year`
// (cal_goal_week_start). Week 0 or below gives 1 January; a week that no day
// of the year has writes its exception line and gives 1 December.
int16_t week_start_month(int16_t week, int16_t year);
int16_t week_start_day(int16_t week, int16_t year);
