// Saving the database back to the file it was loaded from: the header, the
// sections in their fixed order, and the safe replacement of the old file.
#include "textdb/writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "db/database.h"
#include "db/section_table.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "msg/numbers.h"
#include "port/replace.h"
#include "textdb/header_texts.h"
#include "textdb/save_check.h"
#include "textdb/scanner.h"
#include "textdb/write_records.h"
#include "util/date.h"
#include "util/text.h"

namespace {

// Not an errno: what was written does not read back as the database.
constexpr int NOT_READ_BACK = -100;

std::time_t system_clock() { return std::time(nullptr); }

// The root's name without its blank padding.
std::string base_name(const Database& db) {
  std::string name(db.name, strnlen(db.name, sizeof db.name));
  text_trim(name.data(), TRIM_BOTH);
  name.resize(std::strlen(name.c_str()));
  return name;
}

std::string home_path(const std::string& file) {
  return std::string(home_dir != nullptr ? home_dir : ".") + "/" + file;
}

}  // namespace

void txt_write_header(TextOut& out, const Database& db) {
  const SetupData& s = *db.setup;
  const std::time_t now = txt_clock();
  std::tm t{};
  localtime_r(&now, &t);
  const Date today{static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_mon + 1),
                   static_cast<int16_t>(t.tm_year + 1900)};
  char date[64];
  date_to_text(s, today, date, sizeof date);
  txt_out(out, "%s %s rev=%d\n", date, time_to_text(s, t.tm_hour, t.tm_min, t.tm_sec), db.revision);
  txt_out(out, "%d %c %d %c %d %d %d %d %d %lx\n", s.dateFormat, s.dateSeparator, s.timeFormat,
          s.timeSeparator, s.distanceUnit, s.lengthUnit1, s.lengthUnit2, s.speedUnit,
          s.temperatureUnit, static_cast<unsigned long>(s.options));
  txt_out(out, "%d %d %d %d %d\n", db.bikeCount, db.trailCount, db.typeCount, db.entryCount,
          db.goalCount);
  txt_out(out, "%hu %hu %hu %hu 0 0 0\n", db.nextBikeId, db.nextTrailId, db.nextTypeId,
          db.nextEntryId);
  txt_out(out, "%d %d %d %d 0 0\n", db.rating != nullptr, db.personal != nullptr,
          db.heartRateMonitor != nullptr, db.calendarCount);
}

void txt_write_comment(TextOut& out, const char* label) {
  txt_out(out, "#\n# %s data\n#\n", label);
}

namespace {

constexpr const char* label_of(Section s) { return section_info(s).label; }

template <typename Record>
void write_single(TextOut& out, const char* label, const Record* record,
                  void (*write)(TextOut&, const Record&)) {
  if (record == nullptr) return;
  txt_write_comment(out, label);
  write(out, *record);
}

// Up to limit records along the list (all of them when limit is negative).
template <typename Record>
void write_list(TextOut& out, const char* label, const Record* head, int limit,
                void (*write)(TextOut&, const Record&)) {
  if (head == nullptr) return;
  txt_write_comment(out, label);
  for (const Record* r = head; r != nullptr && limit != 0; r = r->next, --limit) write(out, *r);
}

// The sections in file order, each under its comment line.
void write_sections(TextOut& out, const Database& db) {
  write_single(out, label_of(Section::PERSONAL), db.personal, txt_write_personal);
  write_single(out, label_of(Section::HRM), db.heartRateMonitor, txt_write_hrm);
  write_list<Bike>(out, label_of(Section::BIKE), db.bikeHead, db.bikeCount, txt_write_bike);
  write_list<Trail>(out, label_of(Section::TRAIL), db.trailHead, db.trailCount, txt_write_trail);
  write_list<TrainingType>(out, label_of(Section::TYPE), db.typeHead, db.typeCount, txt_write_type);
  write_single(out, label_of(Section::RATING), db.rating, txt_write_rating);
  write_list<TrainingEntry>(out, label_of(Section::ENTRY), db.entryHead, db.entryCount,
                            txt_write_entry);
  write_list<Goal>(out, label_of(Section::GOAL), db.goalHead, db.goalCount, txt_write_goal);
  write_list<CalendarEntry>(out, label_of(Section::CALENDAR), db.calendarHead, -1,
                            txt_write_calendar);
}

// --- Writing the files.

// Writes the whole database into the temporary file, closes the stream and
// syncs the file; 0, or the errno of the first failure. No memory for the
// stream is exhausted memory, as anywhere else.
int write_file(Replacement& temp, const Database& db) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(replace_stream(temp), &std::fclose);
  if (!file) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return errno;
  }
  TextOut out{file.get()};
  txt_write_header(out, db);
  write_sections(out, db);
  return replace_finish(temp, file.release(), out.error);
}

// The previous log copied under a temporary name beside the backup, synced.
// 0, or the errno of the failure (a refusal of the backup's name reported
// through reason).
int stage_backup(const std::string& log, const std::string& backup, Replacement& staged,
                 std::string& reason) {
  if (const int error = replace_begin(staged, backup, false); error != 0) {
    reason = staged.refused + ": " + replace_reason(error);
    return error;
  }
  int error = replace_fill_from(staged, log);
  // No memory for the copy's stream is exhausted memory, as anywhere else.
  if (error == ENOMEM) throw std::bad_alloc();
  if (error == 0) error = replace_sync(staged);
  return error;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Writes the new log and puts it (and the backup) in place. False after
// reporting why, with NAME.zr1 and NAME.bak as they were; db.revision is then
// one higher, which the caller undoes.
bool save_files(Database& db) {
  const std::string log = txt_log_path();
  const std::string backup = txt_backup_path();
  Replacement temp;
  Replacement staged;
  std::string reason;
  int error = replace_begin(temp, log);
  if (error != 0) {
    reason = temp.refused == log ? replace_reason(error)
                                 : "no new file can be made in " + temp.refused + " (" +
                                       replace_reason(error) + ")";
  } else {
    ++db.revision;
    error = write_file(temp, db);
    if (error == 0) {
      // What goes in place must read back as the database saved.
      Database back;
      reason = txt_read_back(temp.temp, db, back);
      current_database = &db;
      if (!reason.empty()) {
        reason = "the text written " + reason;
        error = NOT_READ_BACK;
      }
    }
    if (error == 0 && (db.setup->options & OPTION_BACKUP) != 0 && exists(temp.target)) {
      error = stage_backup(temp.target, backup, staged, reason);
    }
    bool backup_failed = false;
    if (error == 0) error = replace_place_with_backup(temp, staged, backup_failed);
  }
  if (error != 0) {
    if (reason.empty()) reason = replace_reason(error);
    txt_report(MSG_SAVE_FAILED, 0, {log.c_str(), reason.c_str()});
    return false;
  }
  return true;
}

}  // namespace

std::time_t (*txt_clock)() = system_clock;

std::string txt_log_path() {
  if (!current_database->path.empty()) return current_database->path;
  return home_path(base_name(*current_database) + ".zr1");
}

std::string txt_backup_path() { return txt_backup_path_of(txt_log_path()); }

std::string txt_backup_path_of(const std::string& log) {
  const std::string ext = ".zr1";
  const size_t base = log.rfind('/') == std::string::npos ? 0 : log.rfind('/') + 1;
  if (log.size() > base + ext.size() &&
      log.compare(log.size() - ext.size(), ext.size(), ext) == 0) {
    return log.substr(0, log.size() - ext.size()) + ".bak";
  }
  return log + ".bak";
}

void txt_backup() {
  const std::string log = txt_log_path();
  Replacement staged;
  std::string reason;
  if (exists(log) && stage_backup(log, txt_backup_path(), staged, reason) == 0) {
    replace_place(staged);
  }
}

void txt_write_block(FILE* f, const void* text, int n, int mode) {
  TextOut out{f};
  txt_write_block_to(out, text, n, mode);
}

int txt_save() {
  Database* db = current_database;
  if (db == nullptr || db->setup == nullptr) fatal_exit(2);
  const uint16_t old_revision = db->revision;
  try {
    if (save_files(*db)) {
      db->modified = 0;
      return 1;
    }
  } catch (const std::bad_alloc&) {
    // The temporary files are gone by now; the stop is the usual one.
    db->revision = old_revision;
    out_of_memory();
  }
  db->revision = old_revision;
  return 0;
}
