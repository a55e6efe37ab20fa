// Saving the database as NAME.zr1 in the home directory: the header, the
// sections in their fixed order, and the safe replacement of the old file.
#include "textdb/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "db/database.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "msg/numbers.h"
#include "textdb/scanner.h"
#include "textdb/write_records.h"
#include "util/date.h"
#include "util/text.h"

namespace {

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

// The mode the new file gets: that of the file it replaces, or the mode an
// ordinary newly created file gets.
mode_t target_mode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// An existing log that cannot be opened for writing (read-only, a
// directory) is refused, as opening it in place would be.
bool writable_if_present(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0) return true;
  const int probe = open(path.c_str(), O_WRONLY);
  if (probe < 0) return false;
  close(probe);
  return true;
}

void write_header(TextOut& out, const Database& db) {
  if (db.setup->dateOutputFormat == nullptr || db.setup->timeOutputFormat == nullptr) {
    select_formats();
  }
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

void write_comment(TextOut& out, const char* label) { txt_out(out, "#\n# %s data\n#\n", label); }

template <typename Record>
void write_single(TextOut& out, const char* label, const Record* record,
                  void (*write)(TextOut&, const Record&)) {
  if (record == nullptr) return;
  write_comment(out, label);
  write(out, *record);
}

// Up to limit records along the list (all of them when limit is negative).
template <typename Record>
void write_list(TextOut& out, const char* label, const Record* head, int limit,
                void (*write)(TextOut&, const Record&)) {
  if (head == nullptr) return;
  write_comment(out, label);
  for (const Record* r = head; r != nullptr && limit != 0; r = r->next, --limit) write(out, *r);
}

void write_sections(TextOut& out, const Database& db) {
  write_single(out, "personal", db.personal, txt_write_personal);
  write_single(out, "HRM", db.heartRateMonitor, txt_write_hrm);
  write_list<Bike>(out, "Bike", db.bikeHead, db.bikeCount, txt_write_bike);
  write_list<Trail>(out, "Trail", db.trailHead, db.trailCount, txt_write_trail);
  write_list<TrainingType>(out, "Training types", db.typeHead, db.typeCount, txt_write_type);
  write_single(out, "Rating", db.rating, txt_write_rating);
  write_list<TrainingEntry>(out, "Training entry", db.entryHead, db.entryCount, txt_write_entry);
  write_list<Goal>(out, "Goal", db.goalHead, db.goalCount, txt_write_goal);
  write_list<CalendarEntry>(out, "Calendar", db.calendarHead, -1, txt_write_calendar);
}

// Writes the whole file to fd and closes it; 0, or the errno of the first
// failure (a write, the flush, the sync or the close).
int write_file(int fd, const Database& db) {
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  TextOut out{f};
  write_header(out, db);
  write_sections(out, db);
  int error = out.error;
  if (error == 0 && std::fflush(f) != 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && fsync(fileno(f)) != 0) error = errno;
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

// The old log becomes NAME.bak. A hard link keeps NAME.zr1 in place until
// the new file replaces it; where links are refused the log is moved.
// True when NAME.zr1 was moved away.
bool keep_backup(const std::string& log, const std::string& backup) {
  unlink(backup.c_str());
  if (link(log.c_str(), backup.c_str()) == 0 || errno == ENOENT) return false;
  return std::rename(log.c_str(), backup.c_str()) == 0;
}

// The directory entry of the renamed file is made durable as well.
void sync_directory(const std::string& path) {
  const int fd = open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int save_failed(const std::string& path, const std::string& temp, int error) {
  unlink(temp.c_str());
  txt_report(MSG_SAVE_FAILED, 0, {path.c_str(), std::strerror(error)});
  return 0;
}

}  // namespace

std::time_t (*txt_clock)() = system_clock;

void txt_backup() {
  const std::string name = base_name(*current_database);
  keep_backup(home_path(name + ".zr1"), home_path(name + ".bak"));
}

void txt_write_block(FILE* f, const void* text, int n, int mode) {
  TextOut out{f};
  txt_write_block_to(out, text, n, mode);
}

int txt_save() {
  Database* db = current_database;
  if (db == nullptr || db->setup == nullptr) fatal_exit(2);
  const std::string name = base_name(*db);
  const std::string path = home_path(name + ".zr1");
  std::string temp = home_path("." + name + ".zr1.XXXXXX");
  const int fd = writable_if_present(path) ? mkstemp(temp.data()) : -1;
  if (fd < 0) {
    txt_report(MSG_OPEN_FAILED, 0, {path.c_str()});
    return 0;
  }
  fchmod(fd, target_mode(path));

  const uint16_t old_revision = db->revision;
  ++db->revision;
  int error = write_file(fd, *db);
  if (error == 0) {
    const std::string backup = home_path(name + ".bak");
    const bool moved = (db->setup->options & OPTION_BACKUP) != 0 && keep_backup(path, backup);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
      error = errno;
      if (moved) std::rename(backup.c_str(), path.c_str());
    }
  }
  if (error != 0) {
    db->revision = old_revision;
    return save_failed(path, temp, error);
  }
  sync_directory(path);
  db->modified = 0;
  return 1;
}
