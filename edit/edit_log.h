// One zr1edit command on a text log: adding, changing or removing a list
// record so that only its bytes and the header numbers that follow from it
// change, adding many records at once (an import, a merge), or showing and
// listing records. Every change is proved before it
// is written: the edited bytes must load, the loaded database must equal the
// original with the edit, and the checker must find nothing it did not find
// before. The log is locked from its read to its replacement; a log that
// changed on disk meanwhile is refused. Exit statuses: edit/exit_status.h.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "db/section_table.h"
#include "edit/record_fields.h"

// IMPORT and MERGE add many records in one edit (edit/edit_batch.h).
enum class EditAction { ADD, SET, REMOVE, SHOW, LIST, IMPORT, MERGE };

// What becomes of the entries and goals that refer to a bike, trail or
// training type being removed: the removal is refused, or the entries'
// references become 0 and the identifier leaves the goals' lists.
enum class EditReferences { REFUSE, CLEAR };

struct EditRequest {
  std::string name;  // the database name, as ri2vod takes it
  EditAction action = EditAction::SHOW;
  Section kind = Section::ENTRY;
  std::string record;  // set, remove, show: identifier (or name), or number of a goal or note
  std::vector<FieldValue> values;
  bool dryRun = false;
  bool odometerContinue = false;
  EditReferences references = EditReferences::REFUSE;
  std::string from, to, bike;  // list filters: ISO dates, a bike's name or identifier
  // import: the files; merge: the other log's name.
  std::vector<std::string> files;
  // import: the bike (above), trail and training type of every ride, by
  // name or identifier; empty: the CSV's columns, or none.
  std::string trail, type;
  bool create = false;           // import: a name that names no record makes one
  bool allowDuplicates = false;  // import, merge: take rides the log already holds
  bool elapsed = false;          // import of tracks: elapsed time, not moving time
};

// Carries out the request: results on out (show, list, the diff of a dry
// run), the reason of a refusal or failure on err. Returns an exit status.
int edit_run(const EditRequest& request, FILE* out, FILE* err);

// Called (when set) after the edit is proved and before the log is checked
// for changes and replaced, with the log's path; tests change the log here.
extern void (*edit_before_write)(const std::string& path);
