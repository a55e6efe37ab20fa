// zr1edit NAME import FILE...: one training entry for each ride of the
// files, an entries CSV or a track file each (told by its content), with
// the rides the log already holds left out.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "edit/import_plan.h"
#include "edit/record_fields.h"
#include "import/track_file.h"

namespace {

bool read_whole(const std::string& path, std::string& bytes, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (f == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
  if (std::ferror(f.get())) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// A track file is XML (GPX, TCX) or FIT (".FIT" at bytes 8 to 11), or is
// named as one (so that a FIT file cut short is refused as a track, not
// read as a table); any other file is read as a CSV table.
bool is_track(const std::string& path, const std::string& bytes) {
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "fit" || ext == "gpx" || ext == "tcx") return true;
  }
  if (bytes.size() >= 12 && bytes.compare(8, 4, ".FIT") == 0) return true;
  size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < bytes.size() && std::strchr(" \t\r\n", bytes[at]) != nullptr) ++at;
  return at < bytes.size() && bytes[at] == '<';
}

// The entry of a ride read from a track file: its day, distance, time and
// heart rates (the average as an entry's second h value, the highest as
// its third, as the log keeps them).
bool ride_entry(const ImportPlan& p, const ImportedRide& ride, TrainingEntry& e,
                std::string& error) {
  char date[32];
  char km[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", ride.year, ride.month, ride.day);
  std::snprintf(km, sizeof km, "%.2f", ride.distanceKm);
  std::vector<FieldValue> values = {
      {"date", date}, {"distance_km", km}, {"time_s", std::to_string(ride.seconds)}};
  if (ride.heartAverage > 0) values.push_back({"h2", std::to_string(ride.heartAverage)});
  if (ride.heartMax > 0) values.push_back({"h3", std::to_string(ride.heartMax)});
  return edit_fields_set(Section::ENTRY, &e, p.db, values, error);
}

bool import_track(ImportPlan& p, const std::string& path, std::string& error) {
  TrackOptions options;
  options.time = p.req.elapsed ? TrackTime::ELAPSED : TrackTime::MOVING;
  const TrackRead read = import_read_track(path.c_str(), options);
  if (!read.error.empty()) {
    error = read.error;
    return false;
  }
  for (const ImportedRide& ride : read.rides) {
    RecordPtr<TrainingEntry> e(new_training_entry());
    std::string why;
    if (!ride_entry(p, ride, *e, why)) {
      error = ride.where + ": " + why;
      return false;
    }
    if (import_skip(p, *e, ride.where)) continue;
    for (int i = 0; i < 3; ++i) e->refIds[i] = p.fixedIds[i];
    if (!import_take(p, std::move(e), 0, ride.where, why)) {
      error = ride.where + ": " + why;
      return false;
    }
  }
  return true;
}

// The records --bike, --trail and --type name, for every ride.
bool fixed_refs(ImportPlan& p, std::string& error) {
  const std::string* given[] = {&p.req.bike, &p.req.trail, &p.req.type};
  static constexpr Section KINDS[] = {Section::BIKE, Section::TRAIL, Section::TYPE};
  static constexpr const char* OPTIONS[] = {"--bike", "--trail", "--type"};
  for (int i = 0; i < 3; ++i) {
    if (given[i]->empty()) continue;
    p.fixed[i] = true;
    std::string why;
    if (!ref_resolve(p.book, KINDS[i], *given[i], p.req.create, 0, p.db, p.batch, p.fixedIds[i],
                     why)) {
      error = std::string(OPTIONS[i]) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace

bool import_skip(ImportPlan& p, const TrainingEntry& ride, const std::string& where) {
  if (p.req.allowDuplicates) return false;
  const std::string same = dup_find(p.rides, ride);
  if (same.empty()) return false;
  p.batch.skips.push_back(where + ": skipped, the same ride as " + same + " (" +
                          dup_ride_text(ride) + ")");
  return true;
}

bool import_take(ImportPlan& p, RecordPtr<TrainingEntry> ride, uint16_t wanted_id,
                 const std::string& where, std::string& error) {
  if (!ref_take_id(p.book.entries, wanted_id, ride->id, error)) return false;
  dup_add(p.rides, *ride, where);
  p.batch.entries.push_back(std::move(ride));
  return true;
}

bool edit_plan_import(const EditRequest& req, const Database& db, EditBatch& batch,
                      std::string& error) {
  ImportPlan p{req, db, batch, ref_book_of(db), dup_index_of(db)};
  if (!fixed_refs(p, error)) return false;
  for (const std::string& path : req.files) {
    std::string bytes;
    if (!read_whole(path, bytes, error)) return false;
    if (!(is_track(path, bytes) ? import_track(p, path, error) : import_csv(p, path, bytes, error))) {
      return false;
    }
  }
  // Records an option would make are not made for rides that are all left out.
  if (batch.entries.empty()) {
    batch.bikes.clear();
    batch.trails.clear();
    batch.types.clear();
  }
  return true;
}
