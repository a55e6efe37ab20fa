// Readers of the training-entry and goal sections. While an entry is read,
// its rating index is checked against the rating scale loaded before it.
#include <cstdio>
#include <cstring>
#include <memory>

#include "db/lists.h"
#include "msg/message_line.h"
#include "msg/numbers.h"
#include "textdb/convert.h"
#include "textdb/read_hooks.h"
#include "textdb/record_loop.h"
#include "textdb/sections.h"

namespace {

constexpr int LOG_VALUE_SIZE = 32;

// The largest rating index the scale allows, or none without a scale: a
// database without one has no bound to check against, so every index stays.
struct RatingBound {
  bool present;
  uint16_t span;
};

RatingBound rating_bound() {
  const RatingData* r = current_database->rating;
  if (r == nullptr) return {false, 0};
  return {true, static_cast<uint16_t>(r->high - r->low)};
}

// R=(bike,trail,type,rating); an index beyond the scale stops the program.
void read_references(FILE* f, char* buf, int size, TrainingEntry& e, RatingBound bound) {
  unsigned short v[4];
  const int n = txt_sscanf(txt_tuple(f, buf, size), "%hu,%hu,%hu,%hu", &v[0], &v[1], &v[2], &v[3]);
  for (int i = 0; i < n && i < 3; ++i) e.refIds[i] = v[i];
  if (n >= 4) e.ratingIndex = v[3];
  if (bound.present && e.ratingIndex > bound.span) {
    if (txt_read_hooks != nullptr) {
      txt_read_hooks->ratingIndex(e.ratingIndex, e.id, bound.span);
      return;
    }
    txt_report(MSG_RATING_INDEX, ML_BEEP | ML_BLINK,
               {static_cast<int>(e.ratingIndex), static_cast<int>(e.id), txt_line_number()});
    fatal_exit(1);
  }
}

// z=(%d,%d) into two signed 16-bit values.
void scan_pair_z(const char* text, int16_t (&fields)[2]) {
  int v[2];
  const int n = txt_sscanf(text, "%d,%d", &v[0], &v[1]);
  for (int i = 0; i < n; ++i) fields[i] = static_cast<int16_t>(v[i]);
}

// r=(%hu,%hu,%d) into the entry's tripleR.
void scan_triple_r(const char* text, TrainingEntry& e) {
  unsigned short first;
  unsigned short second;
  int third;
  const int n = txt_sscanf(text, "%hu,%hu,%d", &first, &second, &third);
  if (n >= 1) e.tripleR.first = first;
  if (n >= 2) e.tripleR.second = second;
  if (n >= 3) e.tripleR.third = static_cast<int16_t>(third);
}

void read_entry_keys(FILE* f, TrainingEntry& e, RatingBound bound) {
  char buf[LOG_VALUE_SIZE];
  char key = 0;
  while (txt_next_key(f, &key)) {
    switch (key) {
      case 'I': txt_scan_u16(txt_plain(f, buf), e.id); break;
      case 'D': txt_scan_date(txt_tuple(f, buf), e.date); break;
      case 'R': read_references(f, buf, sizeof buf, e, bound); break;
      case 't': txt_scan_float(txt_plain(f, buf), e.time); break;
      case 'o': txt_scan_floats2(txt_tuple(f, buf), e.odometer); break;
      case 'l': txt_scan_float(txt_plain(f, buf), e.distance); break;
      case 'A': txt_scan_float(txt_plain(f, buf), e.valueA); break;
      case 'c': txt_scan_exp(txt_plain(f, buf), e.correction); break;
      case 'z': scan_pair_z(txt_tuple(f, buf), e.pairZ); break;
      case 'h': txt_scan_floats3(txt_tuple(f, buf), e.tripleH); break;
      case 'r': scan_triple_r(txt_tuple(f, buf), e); break;
      case 'T': txt_scan_floats2(txt_tuple(f, buf), e.pairT); break;
      case 'X': txt_scan_hex32(txt_plain(f, buf), e.flags); break;
      case 'd': e.descriptionLines = txt_read_description(f, e.description); break;
      default: txt_unknown_key(f, SECTION_ENTRY, key);
    }
  }
}

// r: up to four identifiers separated by commas, from a tuple or a plain
// value; those not given keep their 0, those after the fourth are ignored.
void scan_goal_refs(const char* text, uint16_t (&refIds)[GOAL_REF_COUNT]) {
  if (txt_read_hooks != nullptr) txt_read_hooks->goalRefs(text);
  passed_over_goal_refs(text);
  const ReadQuiet whole_value_checked;
  const PassedOverQuiet whole_value_counted;
  size_t k = 0;
  for (int j = 0; j < GOAL_REF_COUNT && text[k] != '\0'; ++j) {
    txt_scan_u16(text + k, refIds[j]);
    const char* comma = std::strchr(text + k, ',');
    k = comma != nullptr ? static_cast<size_t>(comma - text) + 1 : std::strlen(text);
  }
}

// D=(year,month,day,year,month,day): the goal's first and last day.
void scan_goal_dates(const char* text, Goal& g) {
  int v[6];
  const int n = txt_sscanf(text, "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  txt_store_date(v, n, g.period.dates.startDate);
  if (n > 3) txt_store_date(v + 3, n - 3, g.period.dates.endDate);
}

// P=(year,week,year,week): the goal's first and last week.
void scan_goal_weeks(const char* text, Goal& g) {
  int v[4];
  const int n = txt_sscanf(text, "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]);
  for (int i = 0; i < n; ++i) g.period.weekPeriod[i] = static_cast<int16_t>(v[i]);
}

void read_goal_keys(FILE* f, Goal& g) {
  char buf[LOG_VALUE_SIZE];
  char key = 0;
  while (txt_next_key(f, &key)) {
    switch (key) {
      case 'T': txt_scan_i16(txt_plain(f, buf), g.type); break;
      case 'n': txt_read_quoted(f, g.name); break;
      case 'l': txt_scan_float(txt_plain(f, buf), g.target); break;
      case 'r':
        txt_read_value(f, buf, sizeof buf, VALUE_PLAIN_OR_TUPLE);
        scan_goal_refs(buf, g.refIds);
        break;
      case 'c': txt_scan_i16(txt_plain(f, buf), g.valueC); break;
      case 'D': scan_goal_dates(txt_tuple(f, buf), g); break;
      case 'P': scan_goal_weeks(txt_tuple(f, buf), g); break;
      default: txt_unknown_key(f, SECTION_GOAL, key);
    }
  }
}

}  // namespace

int txt_read_entries(FILE* f, int count) {
  const RatingBound bound = rating_bound();
  const bool select = (current_database->setup->options & OPTION_SELECT_ENTRIES) != 0;
  int inserted = 0;
  RecordBatch<TrainingEntry> batch(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (!txt_find_record(f)) return 0;
    if (txt_read_hooks != nullptr) txt_read_hooks->recordBegin(SECTION_ENTRY);
    RecordPtr<TrainingEntry> e(new_training_entry());
    e->id = 0;
    e->correction = 1.0f;
    e->flags = 0;
    read_entry_keys(f, *e, bound);
    if (txt_read_hooks != nullptr) {
      txt_read_hooks->recordEnd(e->id != 0, e->id);
      if (e->id != 0) txt_read_hooks->entryRefs(e->id, e->refIds);
    }
    if (e->id != 0) {
      passed_over_entry(e->id, e->refIds);
      e->selected = select ? 1 : 0;
      batch.add(e.release());
      ++inserted;
    } else {
      txt_report(MSG_LOG_DROPPED, 0, {"log entry", txt_line_number()});
      free_training_entry(e.release());
    }
  }
  batch.link();
  current_database->entryCount = static_cast<uint16_t>(inserted);
  current_database->selectedCount = static_cast<uint16_t>(select ? inserted : 0);
  return 1;
}

// A goal needs a name and one of the four types whose period the writers
// know; any other type is dropped like a type of 0.
int txt_read_goals(FILE* f, int count) {
  int inserted = 0;
  RecordBatch<Goal> batch(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (!txt_find_record(f)) return 0;
    if (txt_read_hooks != nullptr) txt_read_hooks->recordBegin(SECTION_GOAL);
    RecordPtr<Goal> g(new_goal());
    read_goal_keys(f, *g);
    const bool keep = g->type > 0 && g->type <= MAX_GOAL_TYPE && g->name[0] != '\0';
    if (txt_read_hooks != nullptr && keep) txt_read_hooks->goalKept(g->type, g->period.weekPeriod);
    if (txt_read_hooks != nullptr) txt_read_hooks->recordEnd(keep, 0);
    if (keep) {
      batch.add(g.release());
      ++inserted;
    } else {
      txt_report(MSG_LOG_DROPPED, 0, {"goal", txt_line_number()});
      free_goal(g.release());
    }
  }
  batch.link();
  current_database->goalCount = static_cast<uint16_t>(inserted);
  return 1;
}
