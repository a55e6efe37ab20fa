// Saving the database as NAME.zr1 in the home directory: the header, the
// sections in their fixed order, and the safe replacement of the old file.
#include "textdb/writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "db/database.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "msg/numbers.h"
#include "port/file_io.h"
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

// --- The temporary files of a save: the new log until it is renamed into
// place, and the previous log staged as the backup. A signal that stops the
// save, or an exit before it is done, removes them.

constexpr int SLOT_LOG = 0;
constexpr int SLOT_BACKUP = 1;
constexpr int SLOT_COUNT = 2;
constexpr size_t HELD_PATH_SIZE = 4096;
constexpr int GUARDED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int GUARDED_COUNT = 3;

volatile sig_atomic_t held[SLOT_COUNT];
char held_paths[SLOT_COUNT][HELD_PATH_SIZE];
struct sigaction previous_actions[GUARDED_COUNT];
bool handlers_set = false;

void remove_held() {
  for (int i = 0; i < SLOT_COUNT; ++i) {
    if (held[i]) unlink(held_paths[i]);
    held[i] = 0;
  }
}

// The temporary files go, then the signal takes its former course.
void on_guarded_signal(int sig) {
  remove_held();
  for (int i = 0; i < GUARDED_COUNT; ++i) {
    if (GUARDED_SIGNALS[i] == sig) sigaction(sig, &previous_actions[i], nullptr);
  }
  raise(sig);
}

// A signal that is ignored (a background job's SIGINT) stays ignored.
void set_handlers() {
  if (handlers_set) return;
  struct sigaction action {};
  action.sa_handler = on_guarded_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : GUARDED_SIGNALS) sigaddset(&action.sa_mask, sig);
  for (int i = 0; i < GUARDED_COUNT; ++i) {
    sigaction(GUARDED_SIGNALS[i], nullptr, &previous_actions[i]);
    if (previous_actions[i].sa_handler != SIG_IGN) {
      sigaction(GUARDED_SIGNALS[i], &action, nullptr);
    }
  }
  handlers_set = true;
}

void restore_handlers() {
  if (!handlers_set || held[SLOT_LOG] || held[SLOT_BACKUP]) return;
  for (int i = 0; i < GUARDED_COUNT; ++i) {
    if (previous_actions[i].sa_handler != SIG_IGN) {
      sigaction(GUARDED_SIGNALS[i], &previous_actions[i], nullptr);
    }
  }
  handlers_set = false;
}

void hold(int slot, const std::string& path) {
  static bool at_exit = false;
  if (!at_exit) {
    std::atexit(remove_held);
    at_exit = true;
  }
  if (path.size() >= HELD_PATH_SIZE) return;  // no real path is this long
  held[slot] = 0;
  std::memcpy(held_paths[slot], path.c_str(), path.size() + 1);
  held[slot] = 1;
  set_handlers();
}

void release(int slot) {
  held[slot] = 0;
  restore_handlers();
}

// A temporary file beside its final name; removed at the end of its scope
// unless it was renamed into place.
struct TempFile {
  int slot;
  std::string path;
  int fd = -1;
  bool present = false;
  explicit TempFile(int s) : slot(s) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
};

// The unique name ".BASE.XXXXXX" beside final.
std::string temp_pattern(const std::string& final_path) {
  const size_t slash = final_path.rfind('/');
  return final_path.substr(0, slash + 1) + "." + final_path.substr(slash + 1) + ".XXXXXX";
}

bool temp_create(TempFile& t, const std::string& final_path) {
  t.path = temp_pattern(final_path);
  t.fd = mkstemp(t.path.data());
  if (t.fd < 0) return false;
  t.present = true;
  hold(t.slot, t.path);
  return true;
}

// Once renamed into place the file is no longer temporary.
void temp_placed(TempFile& t) {
  t.present = false;
  release(t.slot);
}

TempFile::~TempFile() {
  if (fd >= 0) close(fd);
  // Should the removal fail, the exit handler tries once more.
  if (present && io_remove(path.c_str()) == 0) release(slot);
}

// --- Writing a file through the file layer.

// The stream over fd, which it owns from now on (fd is closed when no
// stream can be made). Its writes and close go through the file layer. No
// memory for it is exhausted memory, as anywhere else.
FILE* open_stream(int fd, int& error) {
  FILE* f = io_open_write(fd);
  if (f == nullptr) {
    error = errno;
    close(fd);
    if (error == ENOMEM) throw std::bad_alloc();
  }
  return f;
}

// Flushes, syncs and closes f (over fd); the first errno of these, or error
// when that is already set.
int finish_file(FILE* f, int fd, int error) {
  if (error == 0 && std::fflush(f) != 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  return error;
}

using Stream = std::unique_ptr<FILE, int (*)(FILE*)>;

// Writes the whole database into the temporary file and closes it; 0, or
// the errno of the first failure (a write, the flush, the sync or the close).
int write_file(TempFile& temp, const Database& db) {
  const int fd = temp.fd;
  temp.fd = -1;
  int error = 0;
  Stream file(open_stream(fd, error), &std::fclose);
  if (!file) return error;
  TextOut out{file.get()};
  write_header(out, db);
  write_sections(out, db);
  return finish_file(file.release(), fd, out.error);
}

// Copies the bytes of from into the file at to (emptied), with from's mode.
int copy_file(const std::string& from, const TempFile& to) {
  const int fd = open(to.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  fchmod(fd, target_mode(from));
  int error = 0;
  Stream file(open_stream(fd, error), &std::fclose);
  if (!file) return error;
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) error = errno;
  char buffer[1 << 16];
  while (in >= 0 && error == 0) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else if (std::fwrite(buffer, 1, static_cast<size_t>(n), file.get()) !=
               static_cast<size_t>(n)) {
      error = errno != 0 ? errno : EIO;
    }
  }
  if (in >= 0) close(in);
  return finish_file(file.release(), fd, error);
}

// --- Putting the files in place.

// The previous log under a temporary name, as a hard link or, where the file
// system refuses links, as a copy. 0 (nothing is staged when there is no
// previous log), or the errno of the failure.
int stage_backup(const std::string& log, const std::string& backup, TempFile& staged) {
  if (access(log.c_str(), F_OK) != 0) return 0;
  if (!temp_create(staged, backup)) return errno;
  close(staged.fd);
  staged.fd = -1;
  // The link takes over the name that mkstemp reserved.
  if (io_remove(staged.path.c_str()) == 0 && io_link(log.c_str(), staged.path.c_str()) == 0) {
    return 0;
  }
  return copy_file(log, staged);
}

// The new log goes in place, then the staged backup. Should the backup not
// go in place, the previous log is put back: a save happens with its backup
// or not at all. 0, or the errno of the failure.
int put_in_place(TempFile& temp, const std::string& log, TempFile& staged,
                 const std::string& backup) {
  if (io_rename(temp.path.c_str(), log.c_str()) != 0) return errno;
  temp_placed(temp);
  if (!staged.present) return 0;
  if (io_rename(staged.path.c_str(), backup.c_str()) == 0) {
    temp_placed(staged);
    return 0;
  }
  const int error = errno;
  // If not even that works, the new log stays: the save is done, though the
  // backup is not kept and NAME.bak is as it was.
  if (io_rename(staged.path.c_str(), log.c_str()) != 0) return 0;
  temp_placed(staged);
  return error;
}

// The directory entry of the renamed file is made durable as well.
void sync_directory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Writes the new log and puts it (and the backup) in place. False after
// reporting why, with NAME.zr1 and NAME.bak as they were; db.revision is then
// one higher, which the caller undoes.
bool save_files(Database& db) {
  const std::string name = base_name(db);
  const std::string log = home_path(name + ".zr1");
  const std::string backup = home_path(name + ".bak");
  // Made now: once the new log is in place, nothing may fail for want of memory.
  const std::string dir = log.substr(0, log.rfind('/'));
  TempFile temp(SLOT_LOG);
  if (!writable_if_present(log) || !temp_create(temp, log)) {
    txt_report(MSG_OPEN_FAILED, 0, {log.c_str()});
    return false;
  }
  fchmod(temp.fd, target_mode(log));
  ++db.revision;
  int error = write_file(temp, db);
  TempFile staged(SLOT_BACKUP);
  if (error == 0 && (db.setup->options & OPTION_BACKUP) != 0) {
    error = stage_backup(log, backup, staged);
  }
  if (error == 0) error = put_in_place(temp, log, staged, backup);
  if (error != 0) {
    txt_report(MSG_SAVE_FAILED, 0, {log.c_str(), std::strerror(error)});
    return false;
  }
  sync_directory(dir);
  return true;
}

}  // namespace

std::time_t (*txt_clock)() = system_clock;

void txt_backup() {
  const std::string name = base_name(*current_database);
  const std::string backup = home_path(name + ".bak");
  TempFile staged(SLOT_BACKUP);
  if (stage_backup(home_path(name + ".zr1"), backup, staged) == 0 && staged.present &&
      io_rename(staged.path.c_str(), backup.c_str()) == 0) {
    temp_placed(staged);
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
