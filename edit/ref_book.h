// The identifiers and names of a log's bikes, trails and training types
// (and its entries' identifiers), with those a batch adds: which name has
// which identifier, which identifiers are taken, and the choice of one for
// a new record. A list of bikes, trails or types holds at most 255 records.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/section_table.h"
#include "edit/edit_batch.h"

inline constexpr int REF_LIMIT = 255;      // records in a list of bikes, trails or types
inline constexpr int ENTRY_LIMIT = 65535;  // training entries in a log

struct IdList {
  Section section = Section::ENTRY;
  std::vector<std::pair<std::string, uint16_t>> named;  // trimmed UTF-8 names, in list order
  std::set<uint16_t> used;
  uint16_t next = 1;  // where the search for a free identifier starts (header line 4)
  int count = 0;
};

struct RefBook {
  IdList lists[3];  // bikes, trails, training types: the order of an entry's references
  IdList entries;
};

// The book of db's records.
RefBook ref_book_of(const Database& db);

// Which of an entry's references names records of s (bike 0, trail 1, type 2).
int ref_slot(Section s);

// The identifier of the first record named name, or -1.
long ref_named(const IdList& list, const std::string& name);

// Takes an identifier for a new record: wanted when it is not 0 and free,
// else the first free one from next on. False when the list is full (why in
// error: the limit, or no identifier left).
bool ref_take_id(IdList& list, uint16_t wanted, uint16_t& id, std::string& error);

// The reference text of an option or a CSV cell (a name, or an identifier
// when no record has that name) as an identifier of the list. A name that
// names nothing is refused unless create, which adds a record of that name
// to the batch (the identifier wanted when that is free). False with why.
bool ref_resolve(RefBook& book, Section s, const std::string& text, bool create, uint16_t wanted,
                 const Database& db, EditBatch& batch, uint16_t& id, std::string& error);
