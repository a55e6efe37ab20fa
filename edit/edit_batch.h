// The records one import or merge adds to a log, planned against the log
// as loaded: their identifiers are chosen and their references point at
// the log's records or at records of the batch. zr1edit adds them all in
// one edit (edit/edit_log.h), proved and written once.
#pragma once

#include <string>
#include <vector>

#include "db/database.h"
#include "db/lists.h"
#include "edit/edit_log.h"

struct EditBatch {
  std::vector<RecordPtr<Bike>> bikes;
  std::vector<RecordPtr<Trail>> trails;
  std::vector<RecordPtr<TrainingType>> types;
  std::vector<RecordPtr<TrainingEntry>> entries;
  std::vector<RecordPtr<CalendarEntry>> notes;
  std::vector<std::string> skips;  // one line for each ride or note left out, and why
  std::vector<std::string> notices;  // what else the user should know (merge: what stays)
};

// Plans the import of req.files into db. False with the reason in error
// ("FILE: line 4: ..."), the batch then of no use.
bool edit_plan_import(const EditRequest& req, const Database& db, EditBatch& batch,
                      std::string& error);

// Plans the merge of the log req.files[0] into db. False with the reason in error.
bool edit_plan_merge(const EditRequest& req, const Database& db, EditBatch& batch,
                     std::string& error);
