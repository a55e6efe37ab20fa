// Readers of the single-record sections (personal data, heart-rate monitor,
// rating scale) and of the calendar notes. Each record is owned by a
// unique_ptr while it is read, so a stop in the middle of it leaks nothing.
#include <cstdio>
#include <memory>
#include <utility>

#include "db/lists.h"
#include "msg/numbers.h"
#include "textdb/read_hooks.h"
#include "textdb/record_loop.h"
#include "textdb/sections.h"

namespace {

constexpr int PERSONAL_VALUE_SIZE = 16;
constexpr int SMALL_VALUE_SIZE = 12;  // heart-rate monitor, rating, calendar
constexpr int RATING_TEXT_WIDTH = 20;

// l adds 2 and h adds 1, so one of each makes the tally 3; two l keys, or an
// l missing, do not.
constexpr int TALLY_LOW = 2;
constexpr int TALLY_HIGH = 1;
constexpr int TALLY_BOTH = TALLY_LOW + TALLY_HIGH;

// Replaces the root's single record of one kind; the old one is released.
template <typename Record>
void attach(Record*& slot, std::unique_ptr<Record> record) {
  delete slot;
  slot = record.release();
}

// The texts of a rating block, or false (message 104 given) when the block
// does not come after exactly one l and one h of a scale with steps.
bool read_rating_texts(FILE* f, RatingData& r, int tally) {
  if (tally == TALLY_BOTH) {
    const auto count = static_cast<int16_t>(r.high - r.low + 1);
    if (count > 0) {
      BlockText block;
      txt_read_block(f, block, count, RATING_TEXT_WIDTH, BLOCK_LINES);
      r.count = count;
      r.texts = std::move(block.lines);
      r.textBlock = std::move(block.block);
      return true;
    }
  }
  txt_report(MSG_RATING_BLOCK, 0, {txt_line_number()});
  return false;
}

}  // namespace

int txt_read_personal(FILE* f) {
  if (!txt_find_record(f)) return 0;
  if (txt_read_hooks != nullptr) txt_read_hooks->recordBegin(SECTION_PERSONAL);
  std::unique_ptr<PersonalInfo> p(new_personal_info());
  char buf[PERSONAL_VALUE_SIZE];
  char key = 0;
  while (txt_next_key(f, &key)) {
    switch (key) {
      case 'n': txt_read_quoted(f, p->name); break;
      case 'a': txt_read_quoted(f, p->address); break;
      case 'p': txt_read_quoted(f, p->phone); break;
      case 'y': txt_scan_u16(txt_plain(f, buf), p->birthYear); break;
      case 's': txt_scan_i16(txt_plain(f, buf), p->sex); break;
      case 'h': txt_scan_float(txt_plain(f, buf), p->height); break;
      default: txt_unknown_key(f, SECTION_PERSONAL, key);
    }
  }
  if (txt_read_hooks != nullptr) txt_read_hooks->recordEnd(true, 0);
  attach(current_database->personal, std::move(p));
  return 1;
}

int txt_read_hrm(FILE* f) {
  if (!txt_find_record(f)) return 0;
  if (txt_read_hooks != nullptr) txt_read_hooks->recordBegin(SECTION_HRM);
  std::unique_ptr<HeartRateMonitor> m(new_heart_rate_monitor());
  char buf[SMALL_VALUE_SIZE];
  char key = 0;
  while (txt_next_key(f, &key)) {
    switch (key) {
      case 'n': txt_read_quoted(f, m->name); break;
      case 's': txt_read_quoted(f, m->serialNumber); break;
      case 'f': txt_scan_hex32(txt_plain(f, buf), m->features); break;
      case 'l': txt_scan_i16(txt_plain(f, buf), m->valueL); break;
      default: txt_unknown_key(f, SECTION_HRM, key);
    }
  }
  if (txt_read_hooks != nullptr) txt_read_hooks->recordEnd(true, 0);
  attach(current_database->heartRateMonitor, std::move(m));
  return 1;
}

int txt_read_rating(FILE* f) {
  if (!txt_find_record(f)) return 0;
  if (txt_read_hooks != nullptr) txt_read_hooks->recordBegin(SECTION_RATING);
  std::unique_ptr<RatingData> r(new_rating());
  char buf[SMALL_VALUE_SIZE];
  int tally = 0;
  char key = 0;
  while (txt_next_key(f, &key)) {
    switch (key) {
      case 'l':
        txt_scan_i16(txt_plain(f, buf), r->low);
        tally += TALLY_LOW;
        break;
      case 'h':
        txt_scan_i16(txt_plain(f, buf), r->high);
        tally += TALLY_HIGH;
        break;
      case 'd':
        if (!read_rating_texts(f, *r, tally)) return 0;
        break;
      default: txt_unknown_key(f, SECTION_RATING, key);
    }
  }
  if (txt_read_hooks != nullptr) txt_read_hooks->recordEnd(true, 0);
  attach(current_database->rating, std::move(r));
  return 1;
}

namespace {

// One calendar note; a note with neither a date nor a text is dropped.
void read_calendar_entry(FILE* f, RecordBatch<CalendarEntry>& batch, int& inserted) {
  if (txt_read_hooks != nullptr) txt_read_hooks->recordBegin(SECTION_CALENDAR);
  RecordPtr<CalendarEntry> e(new_calendar_entry());
  char buf[SMALL_VALUE_SIZE];
  bool dated = false;
  bool texted = false;
  char key = 0;
  while (txt_next_key(f, &key)) {
    switch (key) {
      case 'D':
        txt_scan_date(txt_tuple(f, buf), e->date);
        dated = true;
        break;
      case 'X': txt_scan_hex8(txt_plain(f, buf), e->flags); break;
      case 'd':
        txt_read_quoted(f, e->text);
        texted = true;
        break;
      default: txt_unknown_key(f, SECTION_CALENDAR, key);
    }
  }
  if (txt_read_hooks != nullptr) txt_read_hooks->recordEnd(dated || texted, 0);
  if (dated || texted) {
    batch.add(e.release());
    ++inserted;
  } else {
    txt_report(MSG_NOTE_DROPPED, 0, {txt_line_number()});
    free_calendar_entry(e.release());
  }
}

}  // namespace

int txt_read_calendar(FILE* f, int count) {
  int inserted = 0;
  RecordBatch<CalendarEntry> batch(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (!txt_find_record(f)) return 0;
    read_calendar_entry(f, batch, inserted);
  }
  batch.link();
  current_database->calendarCount = static_cast<uint16_t>(inserted);
  return 1;
}
