/*
 * Indexes the identifiers and names already in a log, then turns a reference typed by the user
 * into an identifier, making a new record when allowed. ref_book_of takes the snapshot from the
 * database; ref_resolve and ref_take_id then work on that snapshot and keep it current, so later
 * calls see identifiers and names handed out earlier. New records go into the batch, not into the
 * database.
 */
#include "edit/ref_book.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "edit/record_fields.h"

namespace {

template <typename R>
void fill(IdList& list, Section s, const R* head, uint16_t next, const Database& db) {
  list.section = s;
  list.next = next;
  for (const R* r = head; r != nullptr; r = r->next) {
    // Entries are known by identifier alone, so their named list stays empty.
    if constexpr (!std::is_same_v<R, TrainingEntry>) {
      list.named.push_back({edit_field_text(s, r, db, "name"), r->id});
    }
    list.used.insert(r->id);
    // Counted apart from the set: two records sharing an identifier add one to used but two to
    // count, and the limit is on records.
    ++list.count;
  }
}

// Taking the array by reference lets N be its real size: a char[5] gets four spaces and the
// terminator.
template <size_t N>
void blank(char (&field)[N]) {
  std::memset(field, ' ', N - 1);
  field[N - 1] = '\0';
}

// A new record named name, its texts blank-filled as the reader leaves
// every text it reads.
RecordPtr<Bike> named(Bike*, Section s, const std::string& name, const Database& db,
                      std::string& error) {
  RecordPtr<Bike> r(new_bike());
  blank(r->name);
  blank(r->brand);
  blank(r->model);
  blank(r->serialNumber);
  return edit_fields_set(s, r.get(), db, {{"name", name}}, error) ? std::move(r) : nullptr;
}
RecordPtr<Trail> named(Trail*, Section s, const std::string& name, const Database& db,
                       std::string& error) {
  RecordPtr<Trail> r(new_trail());
  blank(r->name);
  blank(r->textM);
  return edit_fields_set(s, r.get(), db, {{"name", name}}, error) ? std::move(r) : nullptr;
}
RecordPtr<TrainingType> named(TrainingType*, Section s, const std::string& name,
                              const Database& db, std::string& error) {
  RecordPtr<TrainingType> r(new_training_type());
  blank(r->name);
  return edit_fields_set(s, r.get(), db, {{"name", name}}, error) ? std::move(r) : nullptr;
}

// The null R* only selects the overload of named. The record is built before an identifier is
// taken, so a name that does not fit uses up neither an identifier nor a place in the count.
template <typename R>
bool create(IdList& list, const std::string& name, uint16_t wanted, const Database& db,
            std::vector<RecordPtr<R>>& made, uint16_t& id, std::string& error) {
  std::string why;
  RecordPtr<R> r = named(static_cast<R*>(nullptr), list.section, name, db, why);
  if (r == nullptr) {
    error = "a new " + std::string(section_info(list.section).noun) + " '" + name + "': " + why;
    return false;
  }
  if (!ref_take_id(list, wanted, id, error)) return false;
  r->id = id;
  list.named.push_back({name, id});
  made.push_back(std::move(r));
  return true;
}

}  // namespace

RefBook ref_book_of(const Database& db) {
  RefBook book;
  fill(book.lists[0], Section::BIKE, db.bikeHead, db.nextBikeId, db);
  fill(book.lists[1], Section::TRAIL, db.trailHead, db.nextTrailId, db);
  fill(book.lists[2], Section::TYPE, db.typeHead, db.nextTypeId, db);
  fill(book.entries, Section::ENTRY, db.entryHead, db.nextEntryId, db);
  return book;
}

// The slots must match the order ref_book_of fills; any section other than BIKE or TRAIL lands on
// the types.
int ref_slot(Section s) { return s == Section::BIKE ? 0 : s == Section::TRAIL ? 1 : 2; }

// Exact match, first in list order when names repeat. The long result keeps -1 distinct from every
// 16-bit identifier.
long ref_named(const IdList& list, const std::string& name) {
  for (const auto& [n, id] : list.named) {
    if (n == name) return id;
  }
  return -1;
}

bool ref_take_id(IdList& list, uint16_t wanted, uint16_t& id, std::string& error) {
  const std::string noun = section_info(list.section).noun;
  const int limit = list.section == Section::ENTRY ? ENTRY_LIMIT : REF_LIMIT;
  if (list.count >= limit) {
    error = "a log holds at most " + std::to_string(limit) + " " + noun + " records";
    return false;
  }
  // A wanted identifier is only a preference: 0 or one already in use falls back to a search from
  // next.
  if (wanted == 0 || list.used.count(wanted) != 0) {
    wanted = 0;
    uint32_t candidate = list.next;
    for (int tries = 0; tries < 65536 && wanted == 0; ++tries, ++candidate) {
      // The cast wraps the search round: with next at 65535 and that taken, 65536 becomes 0, which
      // is skipped, and 65537 becomes 1.
      const uint16_t c = static_cast<uint16_t>(candidate);
      if (c != 0 && list.used.count(c) == 0) wanted = c;
    }
    if (wanted == 0) {
      error = "every " + noun + " identifier is in use";
      return false;
    }
  }
  id = wanted;
  list.used.insert(id);
  ++list.count;
  return true;
}

bool ref_resolve(RefBook& book, Section s, const std::string& text, bool create_missing,
                 uint16_t wanted, const Database& db, EditBatch& batch, uint16_t& id,
                 std::string& error) {
  IdList& list = book.lists[ref_slot(s)];
  // Names go first, so a bike named "7" wins over the bike whose identifier is 7.
  if (const long found = ref_named(list, text); found >= 0) {
    id = static_cast<uint16_t>(found);
    return true;
  }
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  // The range test must precede the cast, or 65543 would narrow to 7. Empty text is excluded
  // because strtoul would read it as a complete 0.
  if (!text.empty() && *end == '\0' && n <= 65535 && list.used.count(static_cast<uint16_t>(n)) != 0) {
    id = static_cast<uint16_t>(n);
    return true;
  }
  const std::string noun = section_info(s).noun;
  if (!create_missing) {
    std::string names;
    for (const auto& [name, i] : list.named) names += (names.empty() ? "" : ", ") + name;
    error = "there is no " + noun + " '" + text + "'; expected one of: " +
            (names.empty() ? "(none)" : names) + ", or its identifier (--create makes a new one)";
    return false;
  }
  switch (s) {
    case Section::BIKE:
      return create(list, text, wanted, db, batch.bikes, id, error);
    case Section::TRAIL:
      return create(list, text, wanted, db, batch.trails, id, error);
    default:
      return create(list, text, wanted, db, batch.types, id, error);
  }
}
