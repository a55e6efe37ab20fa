// The loader of the text database: the path, the five header lines into the
// root and its setup, then the announced sections in their fixed order.
#include "textdb/loader.h"

#include <errno.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "db/database.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "msg/numbers.h"
#include "textdb/check.h"
#include "msg/progress.h"
#include "textdb/scanner.h"
#include "textdb/sections.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr int HEADER_LINE_SIZE = 80;  // a header line holds at most 79 characters
constexpr int MAX_COUNT = 65535;      // the root's counts are 16 bits wide

// What the header announces, kept until the sections are read.
struct Header {
  int counts[5]{};               // bikes, trails, training types, entries, goals
  unsigned short nextIds[4]{};   // bike, trail, training type, entry
  int present[4]{};              // rating, personal, heart-rate monitor, calendar count
};

// A count the root cannot hold is refused rather than cut to 16 bits, as a
// header line that does not convert.
bool count_fits(int count) { return count <= MAX_COUNT; }

// Line 1: any text holding "rev=" and the revision after it.
bool header_revision(const char* line, Database& db) {
  const char* rev = std::strstr(line, "rev=");
  if (rev == nullptr) return false;
  int value = 0;
  std::sscanf(rev + 4, "%d", &value);
  db.revision = static_cast<uint16_t>(value);
  return true;
}

// Line 2: the ten setup values; those that converted stay even when the
// line fails.
bool header_setup(const char* line, SetupData& s) {
  int dateFormat = 0, timeFormat = 0, distance = 0, length1 = 0, length2 = 0, speed = 0,
      temperature = 0;
  char dateSeparator = 0, timeSeparator = 0;
  unsigned long options = 0;
  const int n = std::sscanf(line, "%d %c %d %c %d %d %d %d %d %lx", &dateFormat,
                            &dateSeparator, &timeFormat, &timeSeparator, &distance, &length1,
                            &length2, &speed, &temperature, &options);
  if (n > 0) s.dateFormat = static_cast<int16_t>(dateFormat);
  if (n > 1) s.dateSeparator = dateSeparator;
  if (n > 2) s.timeFormat = static_cast<int16_t>(timeFormat);
  if (n > 3) s.timeSeparator = timeSeparator;
  if (n > 4) s.distanceUnit = static_cast<int16_t>(distance);
  if (n > 5) s.lengthUnit1 = static_cast<int16_t>(length1);
  if (n > 6) s.lengthUnit2 = static_cast<int16_t>(length2);
  if (n > 7) s.speedUnit = static_cast<int16_t>(speed);
  if (n > 8) s.temperatureUnit = static_cast<int16_t>(temperature);
  if (n > 9) s.options = static_cast<uint32_t>(options);
  return n == 10;
}

bool header_counts(const char* line, Header& h) {
  int* c = h.counts;
  return std::sscanf(line, "%d %d %d %d %d", &c[0], &c[1], &c[2], &c[3], &c[4]) == 5;
}

bool header_ids(const char* line, Header& h) {
  unsigned short* id = h.nextIds;
  return std::sscanf(line, "%hu %hu %hu %hu", &id[0], &id[1], &id[2], &id[3]) == 4;
}

bool header_presence(const char* line, Header& h) {
  int* p = h.present;
  return std::sscanf(line, "%d %d %d %d", &p[0], &p[1], &p[2], &p[3]) == 4;
}

// The next header line, for the given step.
const char* header_line(FILE* f, char (&line)[HEADER_LINE_SIZE], int step) {
  txt_read_line(f, line, HEADER_LINE_SIZE);
  if (txt_check != nullptr) check_header_line(step);
  return line;
}

// Reads the five header lines; false after the failure has been reported.
bool read_header(FILE* f, Database& db, Header& h) {
  char line[HEADER_LINE_SIZE];
  int step = 1;
  bool ok = header_revision(header_line(f, line, step), db);
  if (ok) {
    ++step;
    ok = header_setup(header_line(f, line, step), *db.setup);
  }
  if (ok) {
    ++step;
    ok = header_counts(header_line(f, line, step), h);
    for (int i = 0; ok && i < 5; ++i) ok = count_fits(h.counts[i]);
  }
  if (ok) {
    ++step;
    ok = header_ids(header_line(f, line, step), h);
  }
  if (ok) {
    ++step;
    ok = header_presence(header_line(f, line, step), h) && count_fits(h.present[3]);
  }
  // A file that ends early gives empty lines, which fail like any other.
  if (!ok) txt_report(MSG_HEADER, 0, {step, txt_line_number()});
  return ok;
}

// The announced sections in their fixed order; the first failure ends it.
// A check may read them with corrected counts.
bool read_sections(FILE* f, const Header& header) {
  Header h = header;
  if (txt_check != nullptr) check_section_counts(h.counts, h.present);
  const int* count = h.counts;
  const int* present = h.present;
  if (present[1] != 0 && !txt_read_personal(f)) return false;
  if (present[2] != 0 && !txt_read_hrm(f)) return false;
  if (count[0] > 0 && !txt_read_bikes(f, count[0])) return false;
  if (count[1] > 0 && !txt_read_trails(f, count[1])) return false;
  if (count[2] > 0 && !txt_read_types(f, count[2])) return false;
  if (present[0] != 0 && !txt_read_rating(f)) return false;
  if (count[3] > 0 && !txt_read_entries(f, count[3])) return false;
  if (count[4] > 0 && !txt_read_goals(f, count[4])) return false;
  if (present[3] > 0 && !txt_read_calendar(f, present[3])) return false;
  return true;
}

// The root's name: the file's base name up to its first '.', at most 8
// characters, blank-padded to 8.
void set_name(Database& db, const char* file_name) {
  const char* slash = std::strrchr(file_name, '/');
  const char* base = slash != nullptr ? slash + 1 : file_name;
  int i = 0;
  for (; i < 8 && base[i] != '\0' && base[i] != '.'; ++i) db.name[i] = base[i];
  for (; i < 8; ++i) db.name[i] = ' ';
  db.name[8] = '\0';
}

}  // namespace

int txt_load_stream(FILE* f, const char* file_name) {
  txt_reset();
  Database* db = current_database;
  if (db == nullptr || db->setup == nullptr) fatal_exit(2);

  Header h;
  int result = 0;
  if (read_header(f, *db, h) && read_sections(f, h)) {
    set_name(*db, file_name);
    db->nextBikeId = h.nextIds[0];
    db->nextTrailId = h.nextIds[1];
    db->nextTypeId = h.nextIds[2];
    db->nextEntryId = h.nextIds[3];
    result = 1;
  }
  db->modified = 0;
  return result;
}

// Opens the text database and sets path to the file opened. A name holding
// '/' is a path as it stands. A bare name is looked for in the home
// directory and, when that holds no such file, in the current directory, so
// that a log beside the user is found as well. On failure message 303
// names every place tried, and null is returned.
FILE* txt_open(const char* file_name, std::string& path) {
  if (std::strchr(file_name, '/') != nullptr || home_dir == nullptr) {
    path = file_name;
  } else {
    path = std::string(home_dir) + "/" + file_name;
  }
  File f(std::fopen(path.c_str(), "r"));
  if (f || path == file_name || (errno != ENOENT && errno != ENOTDIR)) {
    if (!f) txt_report(MSG_OPEN_FAILED, 0, {path.c_str()});
    return f.release();
  }
  const std::string home_path = path;
  path = std::string("./") + file_name;
  f.reset(std::fopen(path.c_str(), "r"));
  if (!f) txt_report(MSG_OPEN_FAILED, 0, {(home_path + " or " + path).c_str()});
  return f.release();
}

int txt_load(const char* file_name) {
  Database* db = current_database;
  if (db != nullptr) db->path.clear();
  std::string path;
  File f(txt_open(file_name, path));
  if (!f) return 0;
  if (db != nullptr) db->path = path;
  return txt_load_stream(f.get(), file_name);
}

namespace {

// What follows every load that succeeded: the setup's formats, separators
// and units chosen for the database's texts.
int apply_setup(Database& db, int loaded) {
  if (loaded == 1) {
    select_formats();
    apply_separators(db.setup->dateSeparator, db.setup->timeSeparator);
    select_units();
  }
  return loaded;
}

}  // namespace

int load_database(Database& db, const char* name, const char* suffix, const char* announce) {
  current_database = &db;
  init_database(&db);
  const std::string file_name = std::string(name) + suffix;
  if (announce != nullptr) progress_puts(announce);
  return apply_setup(db, txt_load(file_name.c_str()));
}

int load_database_stream(Database& db, FILE* f, const char* file_name) {
  current_database = &db;
  init_database(&db);
  return apply_setup(db, txt_load_stream(f, file_name));
}
