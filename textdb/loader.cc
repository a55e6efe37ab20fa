// The loader of the text database: the path, the five header lines into the
// root and its setup, then the announced sections in their fixed order
// (the order and the header places of the section table).
#include "textdb/loader.h"

#include <errno.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "db/database.h"
#include "db/section_table.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "msg/numbers.h"
#include "msg/progress.h"
#include "textdb/passed_over.h"
#include "textdb/read_hooks.h"
#include "textdb/scanner.h"
#include "textdb/sections.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr int HEADER_LINE_SIZE = 80;  // a header line holds at most 79 characters
constexpr int MAX_COUNT = 65535;      // the root's counts are 16 bits wide
constexpr int COUNT_LINE = 3;         // the counts of the lists
constexpr int ID_LINE = 4;            // the next identifiers
constexpr int PRESENCE_LINE = 5;      // the presence values, then the calendar count

// What the header announces, kept until the sections are read; both indexed
// by section_index.
struct Header {
  SectionCounts counts{};                         // count or presence value
  std::array<uint16_t, SECTION_TOTAL> nextIds{};  // 0 for a section without one
};

// The number of values on header line 3 or 5, or on line 4 (ids true).
constexpr int values_on_line(int line, bool ids) {
  int n = 0;
  for (const SectionInfo& info : SECTIONS) {
    n += (ids ? info.idPlace > 0 : info.headerLine == line) ? 1 : 0;
  }
  return n;
}

// The place of a section's value on its line, 0 when it has none there.
constexpr int place_on_line(const SectionInfo& info, int line, bool ids) {
  if (ids) return info.idPlace;
  return info.headerLine == line ? info.headerPlace : 0;
}

// Every place from 1 to the number of values is taken by one section.
constexpr bool places_complete(int line, bool ids) {
  const int n = values_on_line(line, ids);
  for (int place = 1; place <= n; ++place) {
    int taken = 0;
    for (const SectionInfo& info : SECTIONS) taken += place_on_line(info, line, ids) == place;
    if (taken != 1) return false;
  }
  return true;
}
static_assert(places_complete(COUNT_LINE, false) && places_complete(PRESENCE_LINE, false) &&
              places_complete(ID_LINE, true));

// A count the root cannot hold is refused rather than cut to 16 bits, as a
// header line that does not convert.
bool count_fits(int count) { return count <= MAX_COUNT; }

int scan_number(const char* p, int& value, int& used) {
  return std::sscanf(p, "%d%n", &value, &used);
}

int scan_number(const char* p, unsigned short& value, int& used) {
  return std::sscanf(p, "%hu%n", &value, &used);
}

// The first n numbers of line into values, each converted as sscanf
// converts it: true when all n converted.
template <typename T>
bool header_numbers(const char* line, T* values, int n) {
  const char* p = line;
  for (int i = 0; i < n; ++i) {
    int used = 0;
    if (scan_number(p, values[i], used) != 1) return false;
    p += used;
  }
  return true;
}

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

// Line 3 or 5: a value for each section that has its place there. A list's
// count must fit the root; a presence value is taken as it stands.
bool header_section_values(const char* line, int line_number, Header& h) {
  int values[SECTION_TOTAL]{};
  if (!header_numbers(line, values, values_on_line(line_number, false))) return false;
  bool fits = true;
  for (const SectionInfo& info : SECTIONS) {
    const int place = place_on_line(info, line_number, false);
    if (place == 0) continue;
    const int value = values[place - 1];
    h.counts[section_index(info.section)] = value;
    fits = fits && (!info.list || count_fits(value));
  }
  return fits;
}

// Line 4: the next identifier of each section that has one.
bool header_ids(const char* line, Header& h) {
  unsigned short ids[SECTION_TOTAL]{};
  if (!header_numbers(line, ids, values_on_line(ID_LINE, true))) return false;
  for (const SectionInfo& info : SECTIONS) {
    if (info.idPlace > 0) h.nextIds[section_index(info.section)] = ids[info.idPlace - 1];
  }
  return true;
}

// The next header line, for the given step.
const char* header_line(FILE* f, char (&line)[HEADER_LINE_SIZE], int step) {
  txt_read_line(f, line, HEADER_LINE_SIZE);
  if (txt_read_hooks != nullptr) txt_read_hooks->headerLine(step);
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
    ok = header_section_values(header_line(f, line, step), COUNT_LINE, h);
  }
  if (ok) {
    ++step;
    ok = header_ids(header_line(f, line, step), h);
  }
  if (ok) {
    ++step;
    ok = header_section_values(header_line(f, line, step), PRESENCE_LINE, h);
  }
  // A file that ends early gives empty lines, which fail like any other.
  if (!ok) txt_report(MSG_HEADER, 0, {step, txt_line_number()});
  return ok;
}

int read_section(FILE* f, Section section, int count) {
  switch (section) {
    case Section::PERSONAL: return txt_read_personal(f);
    case Section::HRM: return txt_read_hrm(f);
    case Section::BIKE: return txt_read_bikes(f, count);
    case Section::TRAIL: return txt_read_trails(f, count);
    case Section::TYPE: return txt_read_types(f, count);
    case Section::RATING: return txt_read_rating(f);
    case Section::ENTRY: return txt_read_entries(f, count);
    case Section::GOAL: return txt_read_goals(f, count);
    case Section::CALENDAR: return txt_read_calendar(f, count);
  }
  return 0;
}

// The announced sections in their fixed order; the first failure ends it.
// A list is announced by a count above 0, a single record by a presence
// value other than 0. A listener may have them read with other counts.
bool read_sections(FILE* f, const Header& header) {
  SectionCounts counts = header.counts;
  if (txt_read_hooks != nullptr) txt_read_hooks->sectionCounts(counts);
  for (const SectionInfo& info : SECTIONS) {
    const int count = counts[section_index(info.section)];
    const bool announced = info.list ? count > 0 : count != 0;
    if (announced && !read_section(f, info.section, count)) return false;
  }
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

// Records after the last section: the header's counts leave them unread.
// The file is read to its end, so that its every byte has been seen.
void count_unread(FILE* f) {
  bool record = false;
  char ch = 0;
  while (txt_getc(f, &ch) == 1) record = record || ch == '{';
  if (record) passed_over_note(Passed::UNREAD);
}

}  // namespace

int txt_load_stream(FILE* f, const char* file_name) {
  passed_over_reset();
  txt_reset();
  Database* db = current_database;
  if (db == nullptr || db->setup == nullptr) fatal_exit(2);

  Header h;
  int result = 0;
  if (read_header(f, *db, h) && read_sections(f, h)) {
    set_name(*db, file_name);
    db->nextBikeId = h.nextIds[section_index(Section::BIKE)];
    db->nextTrailId = h.nextIds[section_index(Section::TRAIL)];
    db->nextTypeId = h.nextIds[section_index(Section::TYPE)];
    db->nextEntryId = h.nextIds[section_index(Section::ENTRY)];
    result = 1;
    // A check reads past the last section itself.
    if (txt_read_hooks == nullptr) count_unread(f);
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

namespace {

// Whether a file of that name stands at one of the places txt_open looks.
bool log_present(const std::string& file_name) {
  struct stat st;
  if (file_name.find('/') != std::string::npos || home_dir == nullptr) {
    return stat(file_name.c_str(), &st) == 0;
  }
  return stat((std::string(home_dir) + "/" + file_name).c_str(), &st) == 0 ||
         stat(("./" + file_name).c_str(), &st) == 0;
}

}  // namespace

std::string txt_database_name(const char* name) {
  const std::string n = name;
  const std::string ext = ".zr1";
  const size_t base = n.rfind('/') == std::string::npos ? 0 : n.rfind('/') + 1;
  if (n.size() <= base + ext.size() || n.compare(n.size() - ext.size(), ext.size(), ext) != 0 ||
      log_present(n + ext)) {
    return n;
  }
  return n.substr(0, n.size() - ext.size());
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
