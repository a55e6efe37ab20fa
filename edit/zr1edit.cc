// zr1edit NAME COMMAND KIND ...: adds, changes, removes, shows and lists
// the records of the text log NAME.zr1 in place, changing no byte of the
// file but those of the record and its header numbers. Its exit statuses
// are in edit/exit_status.h.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "edit/edit_log.h"
#include "edit/exit_status.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "msg/message_line.h"

namespace {

// Goes to stderr when the words of the command line do not fit, and is also the first part of
// HELP, so a changed command line is edited here once and described there.
const char USAGE[] =
    "Usage: zr1edit NAME add KIND field=value...\n"
    "       zr1edit NAME set KIND RECORD field=value...\n"
    "       zr1edit NAME remove KIND RECORD [--references=clear]\n"
    "       zr1edit NAME show KIND RECORD\n"
    "       zr1edit NAME list KIND [--from DATE] [--to DATE] [--bike BIKE]\n"
    "       zr1edit NAME import FILE... [--bike BIKE] [--trail TRAIL] [--type TYPE] [--create]\n"
    "                               [--elapsed] [--allow-duplicates]\n"
    "       zr1edit NAME merge OTHER [--allow-duplicates]\n";

const CliHelp HELP = {
    USAGE,
    "Edits the training log NAME.zr1 in place: only the bytes of the record added,\n"
    "changed or removed and the numbers of header lines 3 to 5 change. KIND is entry,\n"
    "bike, trail, type, goal or note (or entries, bikes, ... calendar). RECORD is an\n"
    "identifier (a bike, trail or type also by name; a goal or note by its number\n"
    "from 1 in the list's order). Fields take the names of zrbdump's CSV columns\n"
    "(date, bike, trail, type, distance_km or km, time_hms or time, rating, ...;\n"
    "`zr1edit NAME show KIND RECORD` lists them). Dates as YYYY-MM-DD or in the\n"
    "log's own form; references by name or identifier. Every edit is loaded back\n"
    "and checked as ri2vod --check does before it is written; a refused edit\n"
    "changes nothing. NAME.zr1 is looked for as ri2vod looks for it; NAME.bak is\n"
    "kept when the log's option bit 0x04 asks for it.\n"
    "`import` adds a training entry for each row of an entries CSV as zrbdump\n"
    "--csv entries writes it (',' or ';' between fields) or each ride of a track\n"
    "file; `merge` adds the bikes, trails, types, entries and notes of the log\n"
    "OTHER. Rides the log holds already (same day, km within 0.01 or 0.5%, time\n"
    "within 5 s) are skipped and named.\n"
    "  --from DATE, --to DATE, --bike BIKE   list only those entries\n"
    "  --references=clear                   removing a bike, trail or type sets\n"
    "                                       the entries' references to it to 0\n"
    "                                       and takes it out of the goals' lists\n"
    "  --bike, --trail, --type NAME         import: every ride's, by name or identifier\n",
    "Exit status: 0 done; 1 wrong arguments, or a fatal error in the log (as for\n"
    "ri2vod); 2 the message catalogue cannot be opened; 3 the log cannot be found,\n"
    "read or loaded; 4 the edit is refused (nothing was changed); 5 the log changed\n"
    "on disk meanwhile; 6 writing failed.\n",
};

// Matches the whole word, case included, and leaves action alone when nothing fits. import and
// merge are not in the table because run sends them to run_batch first; a new command that takes a
// KIND belongs in WORDS.
bool action_of(const char* word, EditAction& action) {
  struct Word {
    const char* word;
    EditAction action;
  };
  static constexpr Word WORDS[] = {{"add", EditAction::ADD},       {"set", EditAction::SET},
                                   {"remove", EditAction::REMOVE}, {"show", EditAction::SHOW},
                                   {"list", EditAction::LIST}};
  for (const Word& w : WORDS) {
    if (std::strcmp(word, w.word) == 0) {
      action = w.action;
      return true;
    }
  }
  return false;
}

// Takes the options with a value (--from DATE or --from=DATE) out of argv.
bool take_values(int argc, char** argv, EditRequest& req, std::vector<char*>& rest) {
  struct ValueOption {
    const char* name;
    std::string* value;
  };
  std::string references;
  // Each name is paired with the string its value goes to. All but --references point straight
  // into req, so a repeated option leaves its last value; --references waits in a local because it
  // must become an EditReferences after the loop.
  const ValueOption options[] = {{"--from", &req.from},   {"--to", &req.to},
                                 {"--bike", &req.bike},   {"--trail", &req.trail},
                                 {"--type", &req.type},   {"--references", &references}};
  rest.push_back(argv[0]);
  bool names_only = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    bool taken = false;
    for (const ValueOption& o : options) {
      const size_t n = std::strlen(o.name);
      // A matching start is only a candidate: the character after the name decides.
      // "--from=2024-05-01" has '=' there and a lone "--from" the end of the word, while
      // "--fromage" has 'a' and is left for cli_parse.
      if (names_only || std::strncmp(arg, o.name, n) != 0) continue;
      if (arg[n] == '=') {
        *o.value = arg + n + 1;
      } else if (arg[n] == '\0' && i + 1 < argc) {
        *o.value = argv[++i];
      } else {
        // Either another word that starts alike, or an option whose value is missing because it is
        // the last word; it goes to rest as it stands.
        continue;
      }
      taken = true;
    }
    // After -- no more values are taken. The -- itself stays in rest, and one that served as an
    // option's value does not count, since arg still holds the option.
    if (std::strcmp(arg, "--") == 0) names_only = true;
    if (!taken) rest.push_back(argv[i]);
  }
  // An empty value counts as not given, and refuse is accepted but leaves req.references as it
  // came.
  if (references == "clear") {
    req.references = EditReferences::CLEAR;
  } else if (!references.empty() && references != "refuse") {
    std::fprintf(stderr, "zr1edit: --references takes clear or refuse\n");
    return false;
  }
  return true;
}

// zr1edit NAME import FILE... and zr1edit NAME merge OTHER.
int run_batch(EditRequest& req, const std::vector<const char*>& names) {
  // run calls this only with two names or more, so names[1] exists. After the command, import
  // takes one or more files and merge exactly one: "LOG merge A B" has four names and ends in the
  // usage text.
  const bool merge = std::strcmp(names[1], "merge") == 0;
  if (names.size() < 3 || (merge && names.size() != 3)) {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  req.name = names[0];
  req.action = merge ? EditAction::MERGE : EditAction::IMPORT;
  req.files.assign(names.begin() + 2, names.end());
  return edit_run(req, stdout, stderr);
}

// Takes the command line apart in stages: options with values, then flags, then the command, which
// decides how the remaining names are read. The filled request goes to edit_run, whose result
// becomes the exit status.
int run(int argc, char** argv) {
  // A file size limit must make a write fail and be reported, not kill the run.
  signal(SIGXFSZ, SIG_IGN);
  msg_set_file("kv.err");
  EditRequest req;
  std::vector<char*> rest;
  if (!take_values(argc, argv, req, rest)) return EXIT_USAGE;
  bool help = false;
  bool version = false;
  const CliOption options[] = {
      {"-h", "--help", &help, "print this help and exit"},
      {nullptr, "--version", &version, "print the version and exit"},
      {"-n", "--dry-run", &req.dryRun, "print the change as a unified diff; write nothing"},
      {nullptr, "--odometer-continue", &req.odometerContinue,
       "start an entry's odometer at the end of the bike's latest ride"},
      {nullptr, "--create", &req.create, "import: a bike, trail or type named but missing is made"},
      {nullptr, "--allow-duplicates", &req.allowDuplicates,
       "import, merge: take rides the log holds already"},
      {nullptr, "--elapsed", &req.elapsed, "import of tracks: the elapsed time, not the moving time"},
  };
  std::vector<const char*> names;
  if (!cli_parse("zr1edit", static_cast<int>(rest.size()), rest.data(), options, names)) {
    return EXIT_USAGE;
  }
  // Help and version are answered before the home and the catalogue are looked for, so they need
  // neither.
  if (cli_print_asked("zr1edit", help, version, HELP, options)) return EXIT_OK;
  home_init_with_catalogue(program_path(argv[0]));
  // Must come before the KIND is read: in "LOG import rides.csv" the third word is a file, not a
  // kind.
  if (names.size() >= 2 && (std::strcmp(names[1], "import") == 0 || std::strcmp(names[1], "merge") == 0)) {
    return run_batch(req, names);
  }
  const bool needs_record = names.size() >= 2 && std::strcmp(names[1], "add") != 0 &&
                            std::strcmp(names[1], "list") != 0;
  if (names.size() < 3 || !action_of(names[1], req.action) || !edit_kind_of(names[2], req.kind) ||
      (needs_record && names.size() < 4)) {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  req.name = names[0];
  // The fields start after the KIND, or after the RECORD where there is one: for "LOG set bike 2
  // name=Red" next goes from 3 to 4, and names[4] is the first field.
  size_t next = 3;
  if (needs_record) req.record = names[next++];
  for (; next < names.size(); ++next) {
    FieldValue v;
    // Only add and set take fields; for the other commands a word left over is refused. An add or
    // set without a single field passes here with req.values empty.
    if (!edit_field_split(names[next], v) || req.action == EditAction::SHOW ||
        req.action == EditAction::LIST || req.action == EditAction::REMOVE) {
      std::fprintf(stderr, "zr1edit: '%s' is not wanted here\n", names[next]);
      std::fputs(USAGE, stderr);
      return EXIT_USAGE;
    }
    req.values.push_back(v);
  }
  return edit_run(req, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Exhausted memory anywhere stops the run as the builders do.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}
