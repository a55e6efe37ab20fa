// zr1edit NAME merge OTHER: the bikes, trails, training types, entries and
// calendar notes of the log OTHER added to NAME. Bikes, trails and types
// are matched by name; one that NAME lacks is added, with its identifier
// when NAME has it free, else the next free one, and OTHER's entries are
// rewritten to the identifiers they get. Entries NAME already holds (by
// the rule of edit/duplicates.h) and notes NAME holds with the same day
// and text are left out. Goals and the single records (setup, personal
// data, heart-rate monitor, rating scale) stay NAME's own: a goal's list
// counts records of a kind its type decides, and one log has one setup.
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "edit/duplicates.h"
#include "edit/edit_batch.h"
#include "edit/record_fields.h"
#include "edit/ref_book.h"
#include "textdb/loader.h"

namespace {

bool load_other(const std::string& name, Database& other, std::string& shown,
                std::string& error) {
  const std::string file = txt_database_name(name.c_str()) + ".zr1";
  std::string path;
  std::unique_ptr<FILE, int (*)(FILE*)> f(txt_open(file.c_str(), path), &std::fclose);
  if (f == nullptr) {
    error = "the log " + name + " to merge cannot be found";
    return false;
  }
  shown = path;
  if (load_database_stream(other, f.get(), path.c_str()) != 1) {
    error = path + ": the log to merge does not load";
    return false;
  }
  return true;
}

void copy_description(HeapText& to, int16_t& to_lines, const HeapText& from, int16_t lines) {
  to_lines = lines;
  if (!from) return;
  const size_t n = std::strlen(from.get());
  to = new_heap_text(n + 1);
  std::memcpy(to.get(), from.get(), n);
}

template <size_t N>
void copy_text(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
}

RecordPtr<Bike> copy_of(const Bike& b) {
  RecordPtr<Bike> r(new_bike());
  r->flags = b.flags;
  copy_text(r->name, b.name);
  copy_text(r->brand, b.brand);
  copy_text(r->model, b.model);
  copy_text(r->serialNumber, b.serialNumber);
  r->valueS = b.valueS;
  std::memcpy(r->pairY, b.pairY, sizeof r->pairY);
  r->attributes = b.attributes;
  copy_description(r->description, r->descriptionLines, b.description, b.descriptionLines);
  if (b.computer) {
    r->computer.reset(new_bike_computer());
    *r->computer = *b.computer;
  }
  if (b.gears) {
    r->gears.reset(new_gear_table());
    *r->gears = *b.gears;
  }
  return r;
}

RecordPtr<Trail> copy_of(const Trail& t) {
  RecordPtr<Trail> r(new_trail());
  r->flags = t.flags;
  copy_text(r->name, t.name);
  copy_text(r->textM, t.textM);
  std::memcpy(r->pairA, t.pairA, sizeof r->pairA);
  r->valueA = t.valueA;
  r->length = t.length;
  r->valueS = t.valueS;
  r->flagM = t.flagM;
  copy_description(r->description, r->descriptionLines, t.description, t.descriptionLines);
  return r;
}

RecordPtr<TrainingType> copy_of(const TrainingType& t) {
  RecordPtr<TrainingType> r(new_training_type());
  r->flags = t.flags;
  copy_text(r->name, t.name);
  std::memcpy(r->tripleV, t.tripleV, sizeof r->tripleV);
  std::memcpy(r->pairZ, t.pairZ, sizeof r->pairZ);
  std::memcpy(r->pairH, t.pairH, sizeof r->pairH);
  copy_description(r->description, r->descriptionLines, t.description, t.descriptionLines);
  return r;
}

RecordPtr<TrainingEntry> copy_of(const TrainingEntry& e) {
  RecordPtr<TrainingEntry> r(new_training_entry());
  r->date = e.date;
  std::memcpy(r->refIds, e.refIds, sizeof r->refIds);
  r->ratingIndex = e.ratingIndex;
  r->time = e.time;
  std::memcpy(r->odometer, e.odometer, sizeof r->odometer);
  r->distance = e.distance;
  r->valueA = e.valueA;
  r->correction = e.correction;
  std::memcpy(r->pairZ, e.pairZ, sizeof r->pairZ);
  std::memcpy(r->tripleH, e.tripleH, sizeof r->tripleH);
  r->tripleR = e.tripleR;
  std::memcpy(r->pairT, e.pairT, sizeof r->pairT);
  r->flags = e.flags;
  copy_description(r->description, r->descriptionLines, e.description, e.descriptionLines);
  return r;
}

using IdMap = std::map<uint16_t, uint16_t>;

// OTHER's records of one list matched with NAME's by name, the rest added;
// map takes each of OTHER's identifiers to the one it has in NAME.
template <typename R>
bool merge_refs(Section s, const R* head, const Database& other, IdList& list,
                std::vector<RecordPtr<R>>& added, IdMap& map, std::string& error) {
  for (const R* r = head; r != nullptr; r = r->next) {
    if (map.count(r->id) != 0) continue;  // a second record with one identifier names nothing more
    const std::string name = edit_field_text(s, r, other, "name");
    if (const long found = ref_named(list, name); found >= 0) {
      map[r->id] = static_cast<uint16_t>(found);
      continue;
    }
    RecordPtr<R> copy = copy_of(*r);
    std::string why;
    if (!ref_take_id(list, r->id, copy->id, why)) {
      error = "the merge would pass a limit: " + why;
      return false;
    }
    list.named.push_back({name, copy->id});
    map[r->id] = copy->id;
    added.push_back(std::move(copy));
  }
  return true;
}

// OTHER's rating steps as steps of NAME's scale: by their texts when both
// scales have texts and they differ (a step keeps what it says), else each
// the same step; -1 for a text NAME's scale has not.
std::vector<int> rating_steps(const Database& db, const Database& other) {
  const RatingData* to = db.rating;
  const RatingData* from = other.rating;
  const bool texts = to != nullptr && from != nullptr && to->count > 0 && from->count > 0 &&
                     to->texts && from->texts;
  std::vector<int> steps;
  const int n = from != nullptr ? from->high - from->low + 1 : 0;
  bool same = true;
  for (int i = 0; i < n; ++i) {
    int found = i;
    if (texts) {
      const std::string text = i < from->count ? edit_trimmed(from->texts[i]) : std::string();
      found = -1;
      for (int j = 0; j < to->count && found < 0; ++j) {
        if (edit_trimmed(to->texts[j]) == text) found = j;
      }
    }
    same = same && found == i;
    steps.push_back(found);
  }
  if (same) steps.clear();  // each the same step
  return steps;
}

bool merge_entries(const EditRequest& req, const Database& db, const Database& other,
                   const std::string& shown, RefBook& book, const IdMap (&maps)[3],
                   EditBatch& batch, std::string& error) {
  const RideIndex known = dup_index_of(db);
  const int steps = db.rating != nullptr ? db.rating->high - db.rating->low + 1 : -1;
  for (const TrainingEntry* e = other.entryHead; e != nullptr; e = e->next) {
    if (steps >= 0 && e->ratingIndex >= steps) {
      error = shown + ": training entry " + std::to_string(e->id) + " has rating step " +
              std::to_string(e->ratingIndex + 1) + ", beyond the log's scale of " +
              std::to_string(steps);
      return false;
    }
  }
  const std::vector<int> step_of = rating_steps(db, other);
  for (const TrainingEntry* e = other.entryHead; e != nullptr; e = e->next) {
    const std::string where = shown + ": training entry " + std::to_string(e->id);
    if (!step_of.empty() && (e->ratingIndex >= step_of.size() || step_of[e->ratingIndex] < 0)) {
      error = where + " is rated '" + edit_field_text(Section::ENTRY, e, other, "rating_text") +
              "', a step the log's rating scale has not";
      return false;
    }
    if (!req.allowDuplicates) {
      if (const std::string same = dup_find(known, *e); !same.empty()) {
        batch.skips.push_back(where + ": skipped, the same ride as " + same + " (" +
                              dup_ride_text(*e) + ")");
        continue;
      }
    }
    RecordPtr<TrainingEntry> copy = copy_of(*e);
    if (!step_of.empty()) copy->ratingIndex = static_cast<uint16_t>(step_of[e->ratingIndex]);
    // A reference to a record OTHER lacks named nothing, and must not come
    // to name one of NAME's.
    for (int i = 0; i < 3; ++i) {
      const auto to = maps[i].find(e->refIds[i]);
      copy->refIds[i] = to != maps[i].end() ? to->second : 0;
    }
    if (!ref_take_id(book.entries, e->id, copy->id, error)) {
      error = "the merge would pass a limit: " + error;
      return false;
    }
    batch.entries.push_back(std::move(copy));
  }
  return true;
}

void merge_notes(const Database& db, const Database& other, EditBatch& batch) {
  for (const CalendarEntry* n = other.calendarHead; n != nullptr; n = n->next) {
    bool held = false;
    for (const CalendarEntry* m = db.calendarHead; m != nullptr && !held; m = m->next) {
      held = date_compare(m->date, n->date) == 0 && std::memcmp(m->text, n->text, sizeof m->text) == 0;
    }
    if (held) continue;
    RecordPtr<CalendarEntry> copy(new_calendar_entry());
    copy->date = n->date;
    copy->flags = n->flags;
    copy_text(copy->text, n->text);
    batch.notes.push_back(std::move(copy));
  }
}

}  // namespace

bool edit_plan_merge(const EditRequest& req, const Database& db, EditBatch& batch,
                     std::string& error) {
  Database other;
  std::string shown;
  if (!load_other(req.files.at(0), other, shown, error)) return false;
  RefBook book = ref_book_of(db);
  IdMap maps[3];
  if (!merge_refs(Section::BIKE, other.bikeHead, other, book.lists[0], batch.bikes, maps[0], error) ||
      !merge_refs(Section::TRAIL, other.trailHead, other, book.lists[1], batch.trails, maps[1], error) ||
      !merge_refs(Section::TYPE, other.typeHead, other, book.lists[2], batch.types, maps[2], error) ||
      !merge_entries(req, db, other, shown, book, maps, batch, error)) {
    return false;
  }
  merge_notes(db, other, batch);
  if (other.goalCount > 0) {
    batch.notices.push_back(shown + ": its " + std::to_string(other.goalCount) +
                            (other.goalCount == 1 ? " goal is" : " goals are") +
                            " not merged; the log keeps its own goals");
  }
  return true;
}
