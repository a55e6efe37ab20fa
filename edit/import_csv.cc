// The entries CSV that zrbdump writes, read back into training entries: the
// columns are those of its entries table, each read as zr1edit reads the
// field of the same name; what the table derives (corrected_km, avg_kmh,
// and time_hms or rating_text beside time_s or rating) is not read again.
#include <array>
#include <cstdlib>
#include <map>

#include "edit/import_plan.h"
#include "edit/record_fields.h"

namespace {

constexpr std::array<const char*, 30> COLUMNS = {
    "date",    "id",         "bike_id",           "bike",            "trail_id", "trail",
    "type_id", "type",       "rating",            "rating_text",     "distance_km",
    "correction", "corrected_km", "time_s",      "time_hms",        "avg_kmh",
    "odometer_start_km", "odometer_end_km", "value_a", "t1", "t2", "z1", "z2", "h1", "h2", "h3",
    "r1",      "r2",         "r3",                "description"};

// The columns read as numbers of the table's dialect, under the field's name.
constexpr const char* NUMBERS[] = {"distance_km", "correction", "odometer_start_km",
                                   "odometer_end_km", "value_a", "t1", "t2", "z1", "z2",
                                   "h1", "h2", "h3", "r1", "r2", "r3"};

constexpr size_t DESCRIPTION_WIDTH = 60;
constexpr size_t DESCRIPTION_LINES = 20;

struct Columns {
  std::map<std::string, size_t> at;
  bool has(const char* name) const { return at.count(name) != 0; }
  const std::string& cell(const CsvRow& row, const char* name) const {
    static const std::string none;
    const auto i = at.find(name);
    return i == at.end() ? none : row.fields[i->second];
  }
};

bool header_columns(const CsvTable& t, Columns& c, std::string& error) {
  for (size_t i = 0; i < t.header.size(); ++i) {
    bool known = false;
    for (const char* name : COLUMNS) known = known || t.header[i] == name;
    if (!known) {
      error = "line 1: '" + t.header[i] + "' is no column of the entries table";
      return false;
    }
    c.at[t.header[i]] = i;
  }
  for (const char* needed : {"date", "distance_km"}) {
    if (!c.has(needed)) {
      error = std::string("line 1: the column '") + needed + "' is missing";
      return false;
    }
  }
  if (!c.has("time_s") && !c.has("time_hms")) {
    error = "line 1: the column 'time_s' (or 'time_hms') is missing";
    return false;
  }
  return true;
}

// The characters of a UTF-8 text as the log counts them (one a letter).
size_t letters(const std::string& s, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  return n;
}

// The description the binary file holds joined by blanks, in lines again:
// broken at blanks, each line as long as fits, so that joining them by
// blanks gives the same text. A line never begins or ends with a blank
// (the log drops those); where the text has two blanks, the line between
// them is empty.
bool wrap_description(const std::string& text, std::string& out, std::string& error) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    const size_t blank = text.find(' ', start);
    words.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  std::vector<std::string> lines;
  size_t w = 0;
  while (w < words.size()) {
    if (words[w].empty()) {
      lines.emplace_back();
      ++w;
      continue;
    }
    std::string line = words[w++];
    size_t last = w;  // the words up to here make the longest line that fits
    std::string candidate = line;
    while (w < words.size()) {
      candidate += " " + words[w];
      if (letters(candidate, 0, candidate.size()) > DESCRIPTION_WIDTH) break;
      ++w;
      if (!words[w - 1].empty()) {
        line = candidate;
        last = w;
      }
    }
    w = last;
    if (letters(line, 0, line.size()) > DESCRIPTION_WIDTH) {
      error = "a word of the description is longer than a line of " +
              std::to_string(DESCRIPTION_WIDTH) + " characters";
      return false;
    }
    lines.push_back(line);
  }
  if (lines.size() > DESCRIPTION_LINES) {
    error = "the description does not fit in " + std::to_string(DESCRIPTION_LINES) + " lines of " +
            std::to_string(DESCRIPTION_WIDTH) + " characters";
    return false;
  }
  out.clear();
  for (size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n") + lines[i];
  return true;
}

uint16_t id_cell(const std::string& cell) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(cell.c_str(), &end, 10);
  return !cell.empty() && *end == '\0' && n <= 65535 ? static_cast<uint16_t>(n) : 0;
}

// The fields of the row, as zr1edit's field names take them.
bool row_values(const CsvTable& t, const Columns& c, const CsvRow& row,
                std::vector<FieldValue>& values, std::string& error) {
  values.push_back({"date", c.cell(row, "date")});
  for (const char* name : NUMBERS) {
    const std::string& v = c.cell(row, name);
    if (!v.empty() || std::string(name) == "distance_km") values.push_back({name, csv_number(t, v)});
  }
  const std::string& seconds = c.cell(row, "time_s");
  if (!seconds.empty()) {
    values.push_back({"time_s", csv_number(t, seconds)});
  } else {
    values.push_back({"time_hms", c.cell(row, "time_hms")});
  }
  const std::string& rating = c.cell(row, "rating");
  const std::string& rating_text = c.cell(row, "rating_text");
  if (!rating.empty() || !rating_text.empty()) {
    values.push_back({"rating", rating.empty() ? rating_text : rating});
  }
  const std::string& description = c.cell(row, "description");
  if (!description.empty()) {
    std::string lines;
    if (!wrap_description(description, lines, error)) {
      error = "description: " + error;
      return false;
    }
    values.push_back({"description", lines});
  }
  return true;
}

// The row's bike, trail and type: the option's, else by the name column
// (an empty name with an identifier names a record without a name), else
// by the identifier column, else 0.
bool row_refs(ImportPlan& p, const Columns& c, const CsvRow& row, TrainingEntry& e,
              std::string& error) {
  static constexpr Section KINDS[] = {Section::BIKE, Section::TRAIL, Section::TYPE};
  static constexpr const char* NAMES[] = {"bike", "trail", "type"};
  static constexpr const char* IDS[] = {"bike_id", "trail_id", "type_id"};
  for (int i = 0; i < 3; ++i) {
    if (p.fixed[i]) {
      e.refIds[i] = p.fixedIds[i];
      continue;
    }
    const uint16_t id = id_cell(c.cell(row, IDS[i]));
    std::string text;
    if (c.has(NAMES[i])) {
      text = c.cell(row, NAMES[i]);
      if (text.empty() && id == 0) continue;
    } else {
      if (id == 0) continue;
      text = c.cell(row, IDS[i]);
    }
    std::string why;
    if (!ref_resolve(p.book, KINDS[i], text, p.req.create && c.has(NAMES[i]), id, p.db, p.batch,
                     e.refIds[i], why)) {
      error = std::string(NAMES[i]) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace

bool import_csv(ImportPlan& p, const std::string& path, const std::string& text,
                std::string& error) {
  CsvTable t;
  Columns c;
  std::string why;
  if (!csv_read(text, t, why) || !header_columns(t, c, why)) {
    error = path + ": " + why;
    return false;
  }
  for (const CsvRow& row : t.rows) {
    const std::string where = path + ": line " + std::to_string(row.line);
    std::vector<FieldValue> values;
    RecordPtr<TrainingEntry> e(new_training_entry());
    if (!row_values(t, c, row, values, why) || !edit_fields_set(Section::ENTRY, e.get(), p.db, values, why)) {
      error = where + ": " + why;
      return false;
    }
    if (import_skip(p, *e, where)) continue;
    if (!row_refs(p, c, row, *e, why) ||
        !import_take(p, std::move(e), id_cell(c.cell(row, "id")), where, why)) {
      error = where + ": " + why;
      return false;
    }
  }
  return true;
}
