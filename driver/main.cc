// The converter's entry: loads NAME.zr1, checks it and writes NAME.zrb.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bindb/binary_file.h"
#include "bindb/framing.h"
#include "db/database.h"
#include "db/integrity.h"
#include "cli/cli.h"
#include "driver/exit_status.h"
#include "driver/fix.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "msg/progress.h"
#include "port/err_prefix.h"
#include "check/check_across.h"
#include "check/check_print.h"
#include "textdb/loader.h"
#include "textdb/passed_over.h"

namespace {

const char USAGE[] = "Usage: ri2vod database-name\n";
const char CHECK_USAGE[] =
    "ri2vod: --brief, --format, --name, --checks and --check-all go with --check; --format "
    "takes human, brief or json; --dry-run goes with --fix\n";

const CliHelp HELP = {
    USAGE,
    "Converts the training log NAME.zr1 to its binary form NAME.zrb.\n"
    "\n"
    "Where the files are:\n"
    "  NAME.zr1  read from the home directory, or from the current directory when\n"
    "            the home directory has none; a NAME holding '/' is a path\n"
    "  NAME.zrb  written in the current directory (or at the path in NAME)\n"
    "  kv.err    the message catalogue: the current directory, the home directory,\n"
    "            then the installed share/ri2vod folder\n"
    "The home directory is $KVDIR, or else the folder of the ri2vod program.\n",
    "Exit status:\n"
    "  0    converted\n"
    "  1    wrong arguments, no home directory, NAME.zrb cannot be created, a fatal\n"
    "       error in the log, memory exhausted or a damaged record\n"
    "  2    no usable message catalogue kv.err was found\n"
    "  3    the log could not be read; nothing was written\n"
    "  4    with --strict: the reader passed over damage or dropped a record; nothing\n"
    "       was written, the previous NAME.zrb is kept (ri2vod --check NAME lists it)\n"
    "  255  writing NAME.zrb failed; the previous NAME.zrb is kept\n"
    "With --check: 0 nothing found, 1 something found, 3 NAME.zr1 cannot be opened.\n"
    "ri2vod --check - reads the log from the standard input.\n"
    "With --fix: 0 nothing left to find, 1 findings left that have no fix or a mend\n"
    "refused, 3 NAME.zr1 cannot be read or changed meanwhile, 255 it or NAME.bak\n"
    "cannot be written (the log is as it was).\n",
};

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// What a check prints and how it names the log.
struct CheckAsk {
  CheckForm form = CheckForm::HUMAN;
  const char* shown = nullptr;  // --name: the name findings give the log
  AcrossSet across = ACROSS_NONE;  // --checks, --check-all: the checks across records
};

// The standard input as a seekable stream: a copy in memory (an editor's
// buffer), or an empty temporary file for none.
std::unique_ptr<FILE, FileCloser> standard_input(std::string& bytes) {
  char chunk[64 * 1024];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) bytes.append(chunk, n);
  return std::unique_ptr<FILE, FileCloser>(
      bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "r"));
}

// ri2vod --check NAME: the findings on NAME.zr1 (or on the standard input
// for "-") and nothing else; no file is written.
int check(const std::string& name, const CheckAsk& ask) {
  static Database root;
  current_database = &root;
  init_database(current_database);
  std::string bytes;
  std::string text_name;
  std::unique_ptr<FILE, FileCloser> f;
  if (name == "-") {
    text_name = "-";
    f = standard_input(bytes);
    if (!f) out_of_memory();
  } else {
    text_name = name + ".zr1";
    std::string path;
    f.reset(txt_open(text_name.c_str(), path));
    if (!f) return EXIT_READ_ERROR;  // reported as a load reports it
  }
  const std::string shown = ask.shown != nullptr ? ask.shown : text_name;
  const int findings = check_print(f.get(), shown.c_str(), ask.form, ask.across);
  return findings == 0 ? EXIT_OK : EXIT_FINDINGS;
}

// Takes "OPTION VALUE" and "OPTION=VALUE" out of args (before any "--");
// false when OPTION ends the arguments without its value.
bool take_value(std::vector<char*>& args, const char* option, const char*& value) {
  const size_t len = std::strlen(option);
  for (size_t i = 1; i < args.size(); ++i) {
    char* arg = args[i];
    if (std::strcmp(arg, "--") == 0) break;
    if (std::strcmp(arg, option) == 0) {
      if (i + 1 >= args.size()) return false;
      value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      --i;
    } else if (std::strncmp(arg, option, len) == 0 && arg[len] == '=') {
      value = arg + len + 1;
      args.erase(args.begin() + static_cast<long>(i));
      --i;
    }
  }
  return true;
}

// A name as a shell takes it back: quoted unless it holds only characters
// that need no quoting.
std::string shell_word(const std::string& name) {
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789._/+-") == std::string::npos;
  if (plain && name[0] != '-') return name;
  std::string out = "'";
  for (char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One line when the reader passed over damage without a report: how much,
// of which kinds, and the command that lists it.
void tell_passed_over(const char* name) {
  const int total = passed_over_total();
  if (total == 0) return;
  const std::string line = std::string("ri2vod: ") + name + ".zr1: the reader passed over " +
                           std::to_string(total) + (total == 1 ? " fault" : " faults") +
                           " without a report (" + passed_over_summary() + "); ri2vod --check " +
                           shell_word(name) + " lists them\n";
  std::fputs(line.c_str(), stderr);
}

int convert(const char* name, bool strict) {
  static Database root;  // lives for the whole run, as every record does
  if (load_database(root, name, ".zr1", "Reading database file...") != 1) {
    progress_puts(" Error during read.\n");
    return EXIT_READ_ERROR;
  }
  check_integrity();
  progress_puts(" Done.\n");
  // The reader's reports (dropped records and the like) are already out.
  if (strict && (passed_over_total() > 0 || txt_passed.reports > 0)) {
    tell_passed_over(name);
    const std::string line =
        std::string("ri2vod: ") + name + ".zrb left as it was (--strict): the log is damaged\n";
    std::fputs(line.c_str(), stderr);
    return EXIT_DAMAGED;
  }

  const int status = write_binary_database(name) == 0 ? EXIT_OK : EXIT_WRITE_FAILED;
  if (status == EXIT_OK) tell_passed_over(name);
  return status;
}

int run(int argc, char** argv) {
  // A file size limit must make a write fail and be reported, not kill the run.
  signal(SIGXFSZ, SIG_IGN);
  msg_set_file("kv.err");  // named before anything can need message 300
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool checking = false;
  bool strict = false;
  bool brief = false;
  bool fixing = false;
  bool dry_run = false;
  bool check_all = false;
  bool listed = false;  // the rows of the options with a value, for --help only
  const CliOption options[] = {
      {nullptr, "--brief", &brief, "with --check: one line a finding, without excerpt or code"},
      {nullptr, "--check", &checking, "print what is wrong in NAME.zr1 (- for stdin); write nothing"},
      {nullptr, "--check-all", &check_all, "with --check: every check across records too"},
      {nullptr, "--checks LIST", &listed,
       "with --check: these checks across records too (names or codes, by commas)"},
      {nullptr, "--dry-run", &dry_run, "with --fix: print the edits as a unified diff; write nothing"},
      {nullptr, "--fix", &fixing, "mend the mechanical faults of NAME.zr1, keeping NAME.bak"},
      {nullptr, "--format FMT", &listed, "with --check: human (default), brief or json (stdout)"},
      {"-h", "--help", &help, "print this help and exit"},
      {nullptr, "--version", &version, "print the version and exit"},
      {nullptr, "--name SHOWN", &listed, "with --check: the name the findings give the log"},
      {"-q", "--quiet", &quiet, "print only problems, each line on stderr begun by NAME.zr1:"},
      {nullptr, "--strict", &strict,
       "write nothing when the reader passes over damage or drops a record (status 4)"},
  };
  std::vector<char*> args(argv, argv + argc);
  const char* format = nullptr;
  const char* checks = nullptr;
  CheckAsk ask;
  if (!take_value(args, "--format", format) || !take_value(args, "--name", ask.shown) ||
      !take_value(args, "--checks", checks)) {
    std::fputs(CHECK_USAGE, stderr);
    return EXIT_USAGE;
  }
  std::vector<const char*> names;
  if (!cli_parse("ri2vod", static_cast<int>(args.size()), args.data(), options, names)) {
    return EXIT_USAGE;
  }
  if (cli_print_asked("ri2vod", help, version, HELP, options)) return EXIT_OK;
  // A check prints its findings alone, each naming its file already.
  if (quiet && names.size() == 1 && !checking && !fixing) {
    // Problems only, each line naming its log; no terminal window either,
    // since parallel runs would share its bottom row.
    progress_set_quiet(true);
    msg_line_use_terminal(false);
    err_prefix_lines(std::string(names[0]) + ".zr1: ");
  }

  const std::string form = format != nullptr ? format : "human";
  ask.form = form == "json" ? CheckForm::JSON : form == "brief" || brief ? CheckForm::BRIEF
                                                                         : CheckForm::HUMAN;
  const bool known = form == "json" || form == "brief" || form == "human";
  if (checks != nullptr) {
    std::string why;
    if (!check_across_parse(checks, ask.across, why)) {
      std::fprintf(stderr, "ri2vod: --checks: %s\n", why.c_str());
      return EXIT_USAGE;
    }
  }
  if (check_all) ask.across = ACROSS_ALL;
  if (!known ||
      ((format != nullptr || brief || ask.shown != nullptr || checks != nullptr || check_all) &&
       !checking) ||
      (dry_run && !fixing) || (fixing && checking)) {
    std::fputs(CHECK_USAGE, stderr);
    return EXIT_USAGE;
  }

  home_init_with_catalogue(program_path(argv[0]));
  if (names.size() != 1) {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  // "mylog.zr1", as a shell completes it, names the log mylog.zr1 when
  // there is no mylog.zr1.zr1; the prefix of quiet lines follows.
  const std::string name = txt_database_name(names[0]);
  if (quiet && !checking && !fixing) {
    if (name != names[0]) err_prefix_lines(name + ".zr1: ");
    fatal_exit_prefix((name + ".zr1: ").c_str());
  }
  if (checking) return check(names[0] == std::string("-") ? std::string("-") : name, ask);
  if (fixing) return fix_log(name, dry_run);
  char banner[128];
  std::snprintf(banner, sizeof banner, "RI2VOD converter program version %s, revision %u\n",
                program_version, static_cast<unsigned>(binary_revision));
  progress_puts(banner);
  progress_puts("Converts a training log from its text form (.zr1) to its binary form (.zrb).\n");
  return convert(name.c_str(), strict);
}

}  // namespace

int main(int argc, char** argv) {
  // The builders report exhausted memory themselves; this catches the
  // allocations of the library (texts, paths, search aids) the same way.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}
