// The state of one import while it is planned: the log's records and
// those the import adds so far, the rides known for the duplicate check,
// and the references the options give every ride.
#pragma once

#include <string>

#include "db/database.h"
#include "db/lists.h"
#include "edit/csv_read.h"
#include "edit/duplicates.h"
#include "edit/edit_batch.h"
#include "edit/ref_book.h"

struct ImportPlan {
  const EditRequest& req;
  const Database& db;
  EditBatch& batch;
  RefBook book;
  RideIndex rides;
  bool fixed[3] = {false, false, false};  // --bike, --trail, --type given
  uint16_t fixedIds[3] = {0, 0, 0};
};

// Takes ride into the batch, its identifier wanted_id when that is free,
// unless it is the same ride as one of the log or of the import before it
// (then a line in the batch's skips says so, unless --allow-duplicates).
// where names the ride in messages ("FILE: line 4"). Returns false when
// no identifier is left (why in error).
bool import_take(ImportPlan& plan, RecordPtr<TrainingEntry> ride, uint16_t wanted_id,
                 const std::string& where, std::string& error);

// Whether ride would be skipped as a duplicate (the line added to the skips).
bool import_skip(ImportPlan& plan, const TrainingEntry& ride, const std::string& where);

// Plans the rows of an entries CSV (the text of path). False with
// "path: line N: why".
bool import_csv(ImportPlan& plan, const std::string& path, const std::string& text,
                std::string& error);
