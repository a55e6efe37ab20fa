// What the text reader tells a listener while it reads (the check of a
// hand-edited log, ri2vod --check): where it converts a value, drops a byte,
// begins, keeps or drops a record. The listener fills a ReadHooks and points
// txt_read_hooks at it for as long as it listens; the reader calls the hooks
// only while that pointer is set, one null test a site, so a conversion
// never reaches them and reads exactly as without them. The reader knows
// nothing of the listener beyond this header.
//
// A hook may end the read by throwing (the check does where a record proves
// to be of another section than the one being read, to read the log again
// with a corrected count); the hooks that may do so say it. Two let the
// reader go on where a conversion stops (an unknown key, a rating beyond the
// scale). Section arguments are the section codes of message 311.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "db/section_table.h"
#include "msg/format.h"

// How a value ended, for the value hook.
enum class ValueEnd { ENDED, CUT, END_OF_FILE };

struct ReadHooks {
  // The reader's own report (txt_report): true when the listener took it, so
  // nothing is printed. Message 315 at a record start may end the read.
  bool (*report)(int number, MsgArgs args);

  // Header line `step` (1-5) has just been read.
  void (*headerLine)(int step);

  // The count or presence value of each section (indexed by section_index)
  // to read the sections with, in place: the header's, or others.
  void (*sectionCounts)(SectionCounts& counts);

  // A record of the section was begun at the line being read; it ends with
  // recordEnd, kept (id 0 where it has none) or dropped. recordEnd may end
  // the read when the record's keys belong to another section.
  void (*recordBegin)(int section);
  void (*recordEnd)(bool kept, uint16_t id);

  // A training entry was kept, with its identifier and references.
  void (*entryRefs)(uint16_t id, const uint16_t (&refIds)[3]);

  // txt_read_key gave key (result: its return value).
  void (*key)(char key, int result);

  // txt_read_key and txt_find_record are the listener's while it listens:
  // it reads as they do (the same results, message 315 given through
  // txt_report) and judges what they pass over on the way, such as text
  // between two fields or fields outside any record. Null: the reader reads
  // them itself (a listener that only collects the reports).
  int (*readKey)(FILE* f, char* key);
  int (*findRecord)(FILE* f);

  // An unknown key in a record of the section: the listener reads past its
  // value, so that reading goes on.
  void (*unknownKey)(FILE* f, int section, char key);

  // txt_read_value read `stored` characters of a value of the form into text
  // (not terminated), after passing over `skipped` before its opening quote
  // or parenthesis (at most a piece of it). May end the read when the value
  // ran into the next record.
  void (*value)(int form, const char* text, int stored, ValueEnd how,
                const std::string& skipped);

  // A conversion of the value text with format gave `converted` values;
  // `whole`: the reader's own fast conversions took it whole, every value
  // in its field (txt_taken_whole, textdb/convert.h).
  void (*numbers)(const char* text, const char* format, int converted, bool whole);

  // Year, month and day (the first n of values) were stored as a date.
  void (*date)(const int* values, int n);

  // Conversions between these are not to be judged one by one: the caller
  // has the whole value judged itself (they nest; see ReadQuiet).
  void (*quietBegin)();
  void (*quietEnd)();

  // A goal's r value text (up to four identifiers).
  void (*goalRefs)(const char* text);

  // A goal kept with its type and its year-and-week period (the union's
  // other form for types that keep dates).
  void (*goalKept)(int type, const int16_t (&weeks)[4]);

  // A bike's G value text, and whether it gave a gear table.
  void (*gears)(const char* text, bool parsed);

  // A bike's computer sub-record begins (its '{' read); it ends kept or
  // not, with its first z value.
  void (*computerBegin)();
  void (*computerEnd)(bool kept, float z);

  // A rating index beyond the scale (0 to span) in the entry with id.
  void (*ratingIndex)(int index, int id, int span);

  // A byte that a description block cannot hold, dropped at line.
  void (*blockByte)(int byte, int line);

  // Characters of a block dropped at line: beyond the width of its line
  // (lines false) or beyond the number of lines it may hold (lines true;
  // line is that of the first character dropped).
  void (*blockCut)(int line, bool lines, int limit);
};

// The hooks of the listener, or null (always null during a conversion).
extern const ReadHooks* txt_read_hooks;

// While one of these lives, the listener (when there is one) does not judge
// conversions one by one.
struct ReadQuiet {
  ReadQuiet() : hooks(txt_read_hooks) {
    if (hooks != nullptr) hooks->quietBegin();
  }
  ~ReadQuiet() {
    if (hooks != nullptr) hooks->quietEnd();
  }
  ReadQuiet(const ReadQuiet&) = delete;
  ReadQuiet& operator=(const ReadQuiet&) = delete;

  const ReadHooks* hooks;
};
