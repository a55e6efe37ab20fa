// zrbdump: prints a training database, binary (NAME.zrb) or text (NAME.zr1),
// as JSON, as CSV tables, as totals per period or as a bar chart, or a
// binary one as a text log again; or the reports a rider reads (goals,
// bikes, records, years side by side, days ridden, one HTML page). A damaged
// file is reported on the standard error stream; only the JSON dump shows
// what was decoded before the fault.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bindb/decoder.h"
#include "cli/cli.h"
#include "port/replace.h"
#include "db/database.h"
#include "dump/cp865.h"
#include "dump/dump_out.h"
#include "dump/entry_filter.h"
#include "dump/exit_status.h"
#include "dump/zr1_input.h"
#include "dump/zrb_chart.h"
#include "dump/zrb_csv.h"
#include "dump/zrb_feed.h"
#include "dump/zrb_input.h"
#include "dump/zrb_json.h"
#include "dump/zrb_summary.h"
#include "dump/zrb_text.h"
#include "dump/zrb_to_zr1.h"
#include "dump/zrbdump_help.h"
#include "dump/zrb_bikes.h"
#include "dump/zrb_goals.h"
#include "dump/zrb_html.h"
#include "dump/zrb_records.h"
#include "dump/zrb_rides.h"
#include "util/calendar.h"

namespace {

enum class Mode { json, csv, summary, zr1, goals, bikes, records, cumulative, days, html };

// The rider's reports: each excludes every other output.
bool is_report(Mode m) { return m >= Mode::goals; }

struct Request {
  Mode mode = Mode::json;
  std::string section;  // --csv
  ZrbPeriod period = ZrbPeriod::month;
  std::optional<ZrbGroup> group;
  std::optional<std::string> svg;
  bool csvSafe = false;  // --csv-safe
  // A table for a spreadsheet of another locale, and the entries taken.
  std::optional<std::string> separator, decimal;  // --sep, --decimal
  bool decimalComma = false;                      // --decimal-comma
  bool bom = false;                               // --bom
  CsvDialect dialect;
  EntryFilterWords filter;
  std::string file;
  // The rider's reports.
  std::string html;                  // --html: the page's file
  std::optional<int64_t> today;      // --today: the goals' day, else the system's
  std::optional<int64_t> since;      // --since: the bikes' since_km from that day
};

struct UsageError {
  std::string why;
};

bool ends_with_zr1(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 'z' && (ext[2] | 0x20) == 'r' && ext[3] == '1';
}

// The value of an option given as "--opt VALUE" or "--opt=VALUE".
std::string option_value(const std::vector<std::string_view>& args, size_t& i,
                         std::string_view name) {
  std::string_view a = args[i];
  if (a.size() > name.size() && a[name.size()] == '=') return std::string(a.substr(name.size() + 1));
  if (i + 1 >= args.size()) throw UsageError{std::string(name) + " needs a value"};
  return std::string(args[++i]);
}

bool is_option(std::string_view a, std::string_view name) {
  return a == name || (a.size() > name.size() && a.substr(0, name.size()) == name &&
                       a[name.size()] == '=');
}

void set_mode(Request& r, Mode mode, bool& chosen) {
  if (chosen && r.mode != mode && (is_report(r.mode) || is_report(mode))) {
    throw UsageError{"--goals, --bikes, --records, --cumulative, --days and --html exclude each "
                     "other and every other output"};
  }
  if (chosen && r.mode != mode) {
    throw UsageError{r.mode == Mode::zr1 || mode == Mode::zr1
                         ? "--zr1 excludes --json, --csv and --summary"
                         : "--json, --csv and --summary exclude each other"};
  }
  r.mode = mode;
  chosen = true;
}

// --sep, --decimal, --decimal-comma, --bom and the filters; false for
// another option.
bool parse_table_option(Request& r, const std::vector<std::string_view>& args, size_t& i) {
  const std::string_view a = args[i];
  if (a == "--decimal-comma") {
    r.decimalComma = true;
  } else if (a == "--bom") {
    r.bom = true;
  } else if (is_option(a, "--sep")) {
    r.separator = option_value(args, i, "--sep");
  } else if (is_option(a, "--decimal")) {
    r.decimal = option_value(args, i, "--decimal");
  } else {
    const struct {
      const char* name;
      std::optional<std::string> EntryFilterWords::*word;
    } filters[] = {{"--from", &EntryFilterWords::from},
                   {"--to", &EntryFilterWords::to},
                   {"--bike", &EntryFilterWords::bike},
                   {"--trail", &EntryFilterWords::trail},
                   {"--type", &EntryFilterWords::type}};
    for (const auto& f : filters) {
      if (!is_option(a, f.name)) continue;
      r.filter.*f.word = option_value(args, i, f.name);
      return true;
    }
    return false;
  }
  return true;
}

int64_t day_option(const std::vector<std::string_view>& args, size_t& i, std::string_view name) {
  const std::string text = option_value(args, i, name);
  int64_t day;
  if (!zrb_day_from(text, day)) {
    throw UsageError{std::string(name) + " needs a date YYYY-MM-DD, not '" + text + "'"};
  }
  return day;
}

// The options of the rider's reports; false for another argument.
bool parse_report_option(const std::vector<std::string_view>& args, size_t& i, Request& r,
                         bool& chosen) {
  std::string_view a = args[i];
  if (a == "--goals") {
    set_mode(r, Mode::goals, chosen);
  } else if (a == "--bikes") {
    set_mode(r, Mode::bikes, chosen);
  } else if (a == "--records") {
    set_mode(r, Mode::records, chosen);
  } else if (a == "--cumulative") {
    set_mode(r, Mode::cumulative, chosen);
  } else if (a == "--days") {
    set_mode(r, Mode::days, chosen);
  } else if (is_option(a, "--html")) {
    set_mode(r, Mode::html, chosen);
    r.html = option_value(args, i, "--html");
    if (r.html.empty()) throw UsageError{"--html needs a file name"};
  } else if (is_option(a, "--today")) {
    r.today = day_option(args, i, "--today");
  } else if (is_option(a, "--since")) {
    r.since = day_option(args, i, "--since");
  } else {
    return false;
  }
  return true;
}

bool has_filter(const EntryFilterWords& w) { return w.from || w.to || w.bike || w.trail || w.type; }

// The checks of the options parse_table_option took, once the mode is known.
void check_table_options(Request& r) {
  // The reports write tables too, all but the page and the charts.
  const bool report_table = is_report(r.mode) && r.mode != Mode::html;
  const bool table = (r.mode == Mode::csv || r.mode == Mode::summary || report_table) && !r.svg;
  if ((r.separator || r.decimal || r.decimalComma || r.bom) && !table) {
    throw UsageError{"--sep, --decimal, --decimal-comma and --bom go with --csv, a --summary "
                     "table or a report's table"};
  }
  if (r.decimalComma && r.decimal) throw UsageError{"--decimal-comma sets the decimal mark"};
  std::string why;
  if (!csv_dialect_from(r.separator.value_or(r.decimalComma ? ";" : ","),
                        r.decimal.value_or(r.decimalComma ? "," : "."), r.dialect, why)) {
    throw UsageError{why};
  }
  if (has_filter(r.filter) &&
      (r.mode == Mode::zr1 || (r.mode == Mode::csv && r.section != "entries"))) {
    throw UsageError{"--from, --to, --bike, --trail and --type go with --json, --csv entries, "
                     "--summary and the reports"};
  }
  // The days are checked here; the names need the file.
  EntryFilterWords words;
  words.from = r.filter.from;
  words.to = r.filter.to;
  EntryFilter days;
  if (!entry_filter_make(words, ZrbNames{}, days, why)) {
    throw UsageError{why};
  }
}

void check_report_options(const Request& r) {
  if (r.today && r.mode != Mode::goals && r.mode != Mode::html) {
    throw UsageError{"--today goes with --goals or --html"};
  }
  if (r.since && r.mode != Mode::bikes && r.mode != Mode::html) {
    throw UsageError{"--since goes with --bikes or --html"};
  }
}

Request parse(const std::vector<std::string_view>& args) {
  Request r;
  bool chosen = false, have_file = false, options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (options_end || a == "-" || a.empty() || a[0] != '-') {
      if (have_file) throw UsageError{"one file name is needed"};
      r.file = std::string(a);
      have_file = true;
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--csv-safe") {
      r.csvSafe = true;
    } else if (a == "--zr1") {
      set_mode(r, Mode::zr1, chosen);
    } else if (a == "--json") {
      set_mode(r, Mode::json, chosen);
    } else if (is_option(a, "--csv")) {
      set_mode(r, Mode::csv, chosen);
      r.section = option_value(args, i, "--csv");
      if (!zrb_csv_known(r.section)) {
        throw UsageError{"unknown section '" + r.section + "' (" + zrb_csv_sections() + ")"};
      }
    } else if (is_option(a, "--summary")) {
      set_mode(r, Mode::summary, chosen);
      const std::string word = option_value(args, i, "--summary");
      if (!zrb_period_from(word, r.period)) {
        throw UsageError{"unknown period '" + word + "' (week, month, year)"};
      }
    } else if (is_option(a, "--by")) {
      const std::string word = option_value(args, i, "--by");
      ZrbGroup g;
      if (!zrb_group_from(word, g)) throw UsageError{"unknown kind '" + word + "' (bike, trail, type)"};
      r.group = g;
    } else if (parse_table_option(r, args, i)) {
    } else if (is_option(a, "--svg")) {
      r.svg = option_value(args, i, "--svg");
      if (r.svg->empty()) throw UsageError{"--svg needs a file name"};
    } else if (!parse_report_option(args, i, r, chosen)) {
      throw UsageError{"unknown option " + std::string(a)};
    }
  }
  if (r.group && r.mode != Mode::summary) throw UsageError{"--by goes with --summary"};
  if (r.svg && r.mode != Mode::summary && r.mode != Mode::cumulative && r.mode != Mode::days) {
    throw UsageError{"--svg goes with --summary, --cumulative or --days"};
  }
  if (r.csvSafe && (r.mode == Mode::json || r.mode == Mode::zr1 || r.svg ||
                    (is_report(r.mode) && r.mode != Mode::goals && r.mode != Mode::bikes))) {
    throw UsageError{"--csv-safe goes with --csv, --goals, --bikes or a --summary table"};
  }
  check_report_options(r);
  if (!have_file) throw UsageError{"one file name is needed"};
  check_table_options(r);
  return r;
}

int usage_error(const std::string& why) {
  std::fprintf(stderr, "zrbdump: %s\n%s(zrbdump --help explains)\n", why.c_str(), ZRBDUMP_USAGE);
  return EXIT_USAGE;
}

bool write_all(FILE* f, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

int output_failed(const char* what) {
  std::fprintf(stderr, "zrbdump: %s: %s\n", what, std::strerror(errno));
  return EXIT_FAILED;
}

int finish_stdout() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return output_failed("standard output");
  return EXIT_DUMPED;
}

// The buffer every output of the dump goes through to the standard output.
DumpOut& stdout_buffer() {
  static DumpOut out;
  out.fd = STDOUT_FILENO;
  return out;
}

// Writes what out holds; the first write that failed is reported.
int finish_out(DumpOut& out) {
  dump_flush(out);
  if (out.error != 0) {
    errno = out.error;
    return output_failed("standard output");
  }
  return finish_stdout();
}

// Writes text whole on the standard output and flushes it.
int print_stdout(const std::string& text) {
  DumpOut& out = stdout_buffer();
  dump_put(out, text);
  return finish_out(out);
}

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// For a file that is not there: the names with the database extensions that
// are, as a hint after the reason ("; did you mean NAME.zrb?"), or "".
std::string suggestion(const std::string& file) {
  std::string names;
  for (const char* ext : {".zrb", ".zr1"}) {
    if (!is_file(file + ext)) continue;
    names += (names.empty() ? "" : " or ") + file + ext;
  }
  return names.empty() ? "" : "; did you mean " + names + "?";
}

// The line after the loader's reports when a text log could not be read.
int log_unread(const std::string& file) {
  std::fprintf(stderr, "zrbdump: %s: the log could not be read\n", file.c_str());
  return EXIT_FAILED;
}

// The input as the bytes of a binary database; on false the reason has been
// reported.
bool load(const std::string& file, std::vector<uint8_t>& bytes) {
  if (ends_with_zr1(file)) {
    if (zr1_to_binary(file, bytes)) return true;
    log_unread(file);
    return false;
  }
  switch (zrb_read_binary(file, bytes)) {
    case ZrbRead::ok:
      return true;
    case ZrbRead::failed: {
      const int error = errno;
      const std::string hint = error == ENOENT && file != "-" ? suggestion(file) : "";
      std::fprintf(stderr, "zrbdump: %s: %s%s\n", file.c_str(), std::strerror(error),
                   hint.c_str());
      return false;
    }
    case ZrbRead::too_large:
      std::fprintf(stderr,
                   "zrbdump: %s: larger than the largest binary database (%llu bytes)\n",
                   file.c_str(), static_cast<unsigned long long>(ZRB_MAX_FILE_SIZE));
      return false;
  }
  return false;
}

// The summary table, written in pieces so that a long one is never held whole.
int print_summary_table(const ZrbSummary& s, const Request& r) {
  DumpOut& out = stdout_buffer();
  if (r.bom) dump_put(out, CSV_UTF8_BOM);
  std::string piece;
  int64_t next = s.first;
  do {
    piece.clear();
    next = zrb_summary_csv(s, next, 4096, piece, r.csvSafe, r.dialect);
    dump_put(out, piece);
  } while (next <= s.last && out.error == 0);
  return finish_out(out);
}

// Writes text to the file path, or to the standard output for "-".
int print_to(const std::string& svg, const std::string& path) {
  if (path == "-") {
    return print_stdout(svg);
  }
  // The chart replaces its file as every program replaces one: complete and
  // synced before it takes the name, so a failed run leaves the old chart.
  Replacement out;
  int error = replace_begin(out, path);
  if (error != 0) {
    std::fprintf(stderr, "zrbdump: cannot write %s: %s: %s\n", path.c_str(),
                 out.refused.c_str(), replace_reason(error));
    return EXIT_FAILED;
  }
  FILE* f = replace_stream(out);
  if (f == nullptr && errno == ENOMEM) throw std::bad_alloc();
  if (f == nullptr) return output_failed(path.c_str());
  error = replace_finish(out, f, write_all(f, svg) ? 0 : errno);
  if (error == 0) error = replace_place(out);
  if (error != 0) {
    errno = error;
    return output_failed(path.c_str());
  }
  return EXIT_DUMPED;
}

int print_chart(const ZrbSummary& s, const std::string& path) {
  return print_to(zrb_chart_svg(s), path);
}

// The day of the system's clock in local time.
int64_t system_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return cal_days(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                  static_cast<unsigned>(local.tm_mday));
}

bool too_many_years(const std::string& file, const ZrbRides& rides) {
  const int64_t years = zrb_year_span(rides);
  if (years <= ZRB_MAX_YEARS) return false;
  std::fprintf(stderr, "zrbdump: %s: the entries span %lld years, more than the %lld a report of "
               "years shows\n", file.c_str(), static_cast<long long>(years),
               static_cast<long long>(ZRB_MAX_YEARS));
  return true;
}

// The HTML report: every table and chart of the rider's reports on one page
// (its caller has refused a log of more years than it shows, which also
// bounds the months of its chart).
int print_html(const Request& r, const ZrbRides& rides, ZrbSummarizer& years, ZrbSummarizer& months,
               const ZrbNames& names, const Cp865Table& cp865) {
  ZrbReport report;
  report.title = r.file;
  report.years = zrb_summary_finish(years);
  report.months = zrb_summary_finish(months);
  report.cumulative = zrb_cumulative(rides);
  report.days = zrb_days(rides);
  report.today = r.today.value_or(system_today());
  report.goals = zrb_goals(rides, names, cp865, report.today);
  report.since = r.since;
  report.bikes = zrb_bikes(rides, names, r.since);
  report.records = zrb_records(rides);
  report.undated = rides.undated;
  return print_to(zrb_html(report), r.html);
}

// A report's table on the standard output, the byte-order mark first when
// asked for.
int print_report_table(const Request& r, const std::string& table) {
  DumpOut& out = stdout_buffer();
  if (r.bom) dump_put(out, CSV_UTF8_BOM);
  dump_put(out, table);
  return finish_out(out);
}

// One of the rider's reports.
int run_report(const Request& r, ZrbFeed& feed, const ZrbNames& names, const Cp865Table& cp865,
               const EntryFilter* taken) {
  // One walk feeds every report, the page's summaries too.
  ZrbSummarizer years, months;
  zrb_summary_start(years, names, ZrbPeriod::year, ZrbGroup::none);
  zrb_summary_start(months, names, ZrbPeriod::month, ZrbGroup::bike);
  const bool html = r.mode == Mode::html;
  const ZrbRides rides = zrb_rides_walk(feed, [&](const DecodedEntry& e) {
    if (!html) return;
    zrb_summary_add(years, e);
    zrb_summary_add(months, e);
  }, taken);
  if (rides.undated > 0) {
    std::fprintf(stderr, "zrbdump: %s: %zu %s without a calendar date left out\n", r.file.c_str(),
                 rides.undated, rides.undated == 1 ? "entry" : "entries");
  }
  const bool of_years = r.mode == Mode::cumulative || r.mode == Mode::days || r.mode == Mode::html;
  if (of_years && too_many_years(r.file, rides)) return EXIT_FAILED;
  switch (r.mode) {
    case Mode::goals:
      return print_report_table(
          r, zrb_goals_csv(zrb_goals(rides, names, cp865, r.today.value_or(system_today())),
                           r.csvSafe, r.dialect));
    case Mode::bikes:
      return print_report_table(
          r, zrb_bikes_csv(zrb_bikes(rides, names, r.since), r.since, r.csvSafe, r.dialect));
    case Mode::records:
      return print_report_table(r, zrb_records_csv(zrb_records(rides), r.dialect));
    case Mode::cumulative:
      return r.svg ? print_to(zrb_chart_years_svg(zrb_cumulative(rides)), *r.svg)
                   : print_report_table(r, zrb_cumulative_csv(zrb_cumulative(rides), r.dialect));
    case Mode::days:
      return r.svg ? print_to(zrb_chart_calendar_svg(zrb_days(rides)), *r.svg)
                   : print_report_table(r, zrb_days_csv(zrb_days(rides), r.dialect));
    default:
      break;
  }
  return print_html(r, rides, years, months, names, cp865);
}

// The database as a text log on the standard output, and on the standard
// error one line naming what the binary file could not give back.
int print_zr1(const std::string& file, const std::vector<uint8_t>& bytes) {
  const DecodeResult decoded = bin_decode(bytes);
  if (decoded.fault) {
    std::fprintf(stderr, "zrbdump: %s: %s\n", file.c_str(),
                 bin_fault_text(*decoded.fault).c_str());
    return EXIT_FAILED;
  }
  Database db;
  zrb_to_database(decoded.database, db);
  if (const int error = zrb_write_zr1(stdout, db); error != 0) {
    errno = error;
    return output_failed("standard output");
  }
  const int status = finish_stdout();
  if (status == EXIT_DUMPED) {
    std::fprintf(stderr, "zrbdump: %s: %s\n", file.c_str(), ZRB_TO_ZR1_LOST);
  }
  return status;
}

// The calendar table of a text log; a binary database keeps no notes.
int print_calendar(const Request& r, const Cp865Table& cp865) {
  if (ends_with_zr1(r.file)) {
    if (!zr1_load(r.file)) return log_unread(r.file);
  } else {
    std::vector<uint8_t> bytes;
    if (!load(r.file, bytes)) return EXIT_FAILED;
    std::fprintf(stderr,
                 "zrbdump: %s: a binary database keeps no calendar notes; only its text log "
                 "(NAME.zr1) has them\n",
                 r.file.c_str());
    return EXIT_NOT_HELD;
  }
  DumpOut& out = stdout_buffer();
  if (r.bom) dump_put(out, CSV_UTF8_BOM);
  zrb_calendar_csv(zr1_calendar_notes(), cp865, out, r.csvSafe, r.dialect);
  return finish_out(out);
}

int run(const Request& r) {
  if (r.mode == Mode::zr1) {
    std::vector<uint8_t> bytes;
    if (!load(r.file, bytes)) return EXIT_FAILED;
    return print_zr1(r.file, bytes);
  }
  const Cp865Table& cp865 = cp865_shared_table();
  if (r.mode == Mode::csv && r.section == ZRB_CSV_CALENDAR) return print_calendar(r, cp865);
  // A first walk finds the names that entries refer to, which the file keeps
  // after them, and any fault; the second prints as it decodes. A text log
  // is converted as it is printed, its names found before the entries.
  std::vector<uint8_t> bytes;
  ZrbFeed feed;
  ZrbNames names;
  std::optional<DecodeFault> fault;
  if (ends_with_zr1(r.file)) {
    if (!zr1_to_feed(r.file, cp865, feed, names, fault)) return log_unread(r.file);
  } else {
    if (!load(r.file, bytes)) return EXIT_FAILED;
    names = zrb_names_scan(bytes, cp865, fault);
    feed = zrb_feed_whole(bytes);
  }
  EntryFilter filter;
  if (std::string why; !entry_filter_make(r.filter, names, filter, why)) {
    std::fprintf(stderr, "zrbdump: %s: %s\n", r.file.c_str(), why.c_str());
    return EXIT_USAGE;
  }
  const EntryFilter* taken = entry_filter_active(filter) ? &filter : nullptr;
  DumpOut& out = stdout_buffer();
  if (r.mode == Mode::json) {
    std::optional<std::vector<ZrbNote>> notes;
    if (ends_with_zr1(r.file)) notes = zr1_calendar_notes();
    zrb_json_walk(feed, names, cp865, out, taken, notes ? &*notes : nullptr);
    const int status = finish_out(out);
    if (status != EXIT_DUMPED) return status;
  }
  if (fault) {
    std::fprintf(stderr, "zrbdump: %s: %s\n", r.file.c_str(), bin_fault_text(*fault).c_str());
    return EXIT_FAILED;
  }
  if (r.mode == Mode::csv) {
    if (r.bom) dump_put(out, CSV_UTF8_BOM);
    zrb_csv_walk(feed, r.section, names, cp865, out, r.csvSafe, r.dialect, taken);
    return finish_out(out);
  }
  if (is_report(r.mode)) return run_report(r, feed, names, cp865, taken);
  if (r.mode != Mode::summary) return EXIT_DUMPED;
  const ZrbSummary s =
      zrb_summarize_walk(feed, names, r.period, r.group.value_or(ZrbGroup::none), taken);
  std::vector<uint8_t>().swap(bytes);
  std::vector<uint8_t>().swap(feed.window);
  if (s.undated > 0) {
    std::fprintf(stderr, "zrbdump: %s: %zu %s without a calendar date left out\n", r.file.c_str(),
                 s.undated, s.undated == 1 ? "entry" : "entries");
  }
  const int64_t periods = zrb_period_count(s);
  if (periods > ZRB_MAX_PERIODS) {
    std::fprintf(stderr,
                 "zrbdump: %s: the entries span %lld %ss, more than the %lld a summary or chart "
                 "shows\n",
                 r.file.c_str(), static_cast<long long>(periods), zrb_period_word(s.period),
                 static_cast<long long>(ZRB_MAX_PERIODS));
    return EXIT_FAILED;
  }
  return r.svg ? print_chart(s, *r.svg) : print_summary_table(s, r);
}

// --help or --version anywhere before "--": the text on the standard
// output; -1 when neither was asked for.
int help_or_version(const std::vector<std::string_view>& args) {
  for (std::string_view a : args) {
    if (a == "--") break;
    if (a != "--help" && a != "-h" && a != "--version") continue;
    if (args.size() > 1) return usage_error(std::string(a) + " takes no other argument");
    if (a == "--version") {
      cli_print_version("zrbdump", stdout);
    } else {
      std::fputs(ZRBDUMP_USAGE, stdout);
      std::fputs("\n", stdout);
      std::fputs(ZRBDUMP_HELP, stdout);
    }
    return finish_stdout();
  }
  return -1;
}

// The end of a run that cannot go on. Without an exception in flight, the
// runtime found no memory even for the std::bad_alloc it was to throw; that
// is exhausted memory as much as the exception itself. Anything else is a
// fault of the program, which aborts as it would without this handler.
[[noreturn]] void terminate_run() {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      std::abort();
    }
  }
  static const char text[] = "zrbdump: out of memory\n";
  const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
  static_cast<void>(written);
  _exit(EXIT_FAILED);
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit must make a write fail and be reported, not kill the run.
  std::signal(SIGXFSZ, SIG_IGN);
  std::set_terminate(terminate_run);
  // Every allocation, the very first included, may fail: then a message and
  // status 1, never an abort.
  try {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const int status = help_or_version(args);
    return status >= 0 ? status : run(parse(args));
  } catch (const UsageError& e) {
    return usage_error(e.why);
  } catch (const std::bad_alloc&) {
    std::fputs("zrbdump: out of memory\n", stderr);
    return EXIT_FAILED;
  }
}
