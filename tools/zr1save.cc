// zr1save NAME: loads NAME.zr1 as the converter does and saves it back in
// canonical form into the file it was loaded from (keeping NAME.bak beside
// it when the log's option bit 0x04 asks for it). Its exit statuses are in
// tools/zr1save_status.h.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "db/database.h"
#include "cli/cli.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "msg/numbers.h"
#include "port/log_lock.h"
#include "db/section_table.h"
#include "textdb/loader.h"
#include "textdb/record_spans.h"
#include "textdb/scanner.h"
#include "textdb/writer.h"
#include "tools/zr1save_status.h"

namespace {

const char USAGE[] = "Usage: zr1save database-name\n";

const CliHelp HELP = {
    USAGE,
    "Loads the training log NAME.zr1 as ri2vod does and saves it back in canonical\n"
    "form, keeping NAME.bak when the log's option bit 0x04 asks for it.\n"
    "NAME.zr1 is looked for in the home directory ($KVDIR, or else the folder of\n"
    "this program), then in the current directory; a NAME holding '/' is a path.\n"
    "The message catalogue kv.err is looked for as ri2vod looks for it.\n",
    "Exit status: 0 saved; 1 wrong arguments, or the log could not be loaded or\n"
    "saved (then nothing was changed); 2 the message catalogue cannot be opened.\n",
};

// How long a run waits for another run on the same log to finish.
constexpr long LOCK_WAIT_MS = 60 * 1000;

// Loads the log with the lock on its file held, so that no other run saves
// it between this load and this save. False after the reason was reported.
bool load_locked(Database& root, LogLock& lock, const char* name) {
  // "mylog.zr1", as a shell completes it, names mylog.zr1 unless there is a mylog.zr1.zr1.
  const std::string base = txt_database_name(name);
  const std::string file_name = base + ".zr1";
  std::string path;
  // The file found can change only while files are made and removed around
  // the run; a few tries then suffice, the last load standing.
  for (int attempt = 1;; ++attempt) {
    FILE* f = txt_open(file_name.c_str(), path);
    if (f == nullptr) return false;
    std::fclose(f);
    if (const int error = log_lock(lock, path, LOCK_WAIT_MS); error != 0) {
      const std::string reason = error == ETIMEDOUT
                                     ? "another run kept it locked for " +
                                           std::to_string(LOCK_WAIT_MS / 1000) + " seconds"
                                     : std::string("it cannot be locked (") +
                                           std::strerror(error) + ")";
      txt_report(MSG_SAVE_FAILED, 0, {path.c_str(), reason.c_str()});
      return false;
    }
    if (load_database(root, base.c_str(), ".zr1") != 1) return false;
    // The load looks the file up again; should it have found another one
    // meanwhile, that one is locked and loaded.
    if (root.path == path || attempt == 3) return true;
  }
}

// A comment line as the writer writes its own: "#" or "# <label> data".
bool writer_comment(std::string_view line) {
  if (line == "#") return true;
  for (const SectionInfo& info : SECTIONS) {
    if (line == std::string("# ") + info.label + " data") return true;
  }
  return false;
}

// The lines of the log at path that hold something outside its header and
// its records (a hand-written comment, a note between records), which a
// save in canonical form does not keep; blank lines and the writer's own
// comment lines aside. 0 when the log's records cannot be placed.
int lines_not_kept(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LogSpans spans;
  std::string error;
  if (!in.good() && !in.eof()) return 0;
  if (!txt_record_spans(bytes, spans, error)) return 0;
  std::vector<bool> covered(bytes.size(), false);
  auto cover = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end && i < covered.size(); ++i) covered[i] = true;
  };
  cover(0, spans.header[4].end);
  for (const auto& section : spans.records) {
    for (const RecordSpan& r : section) cover(r.begin, r.end);
  }
  int count = 0;
  for (size_t begin = 0; begin < bytes.size();) {
    const size_t end = span_line_end(bytes, begin);
    std::string outside;
    for (size_t i = begin; i < end; ++i) {
      const char c = bytes[i];
      if (!covered[i] && c != '\r' && c != '\n') outside += c;
    }
    const size_t first = outside.find_first_not_of(" \t");
    if (first != std::string::npos) {
      const size_t last = outside.find_last_not_of(" \t");
      if (!writer_comment(std::string_view(outside).substr(first, last - first + 1))) ++count;
    }
    begin = end;
  }
  return count;
}

int run(int argc, char** argv) {
  // A file size limit must make a write fail and be reported, not kill the run.
  signal(SIGXFSZ, SIG_IGN);
  msg_set_file("kv.err");  // named before anything can need message 300
  bool help = false;
  bool version = false;
  const CliOption options[] = {
      {"-h", "--help", &help, "print this help and exit"},
      {nullptr, "--version", &version, "print the version and exit"},
  };
  std::vector<const char*> names;
  if (!cli_parse("zr1save", argc, argv, options, names)) return EXIT_USAGE;
  if (cli_print_asked("zr1save", help, version, HELP, options)) return EXIT_OK;
  home_init_with_catalogue(program_path(argv[0]));
  if (names.size() != 1) {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }

  static Database root;
  LogLock lock;
  if (!load_locked(root, lock, names[0])) return EXIT_FAILED;

  // Made now: once the log is saved, nothing may fail for want of memory.
  const std::string saved = txt_log_path();
  const std::string kept = txt_backup_path();
  const bool backup =
      (root.setup->options & OPTION_BACKUP) != 0 && access(saved.c_str(), F_OK) == 0;
  const int unkept = lines_not_kept(saved);
  // The canonical form holds records only: what went, and where it is.
  const std::string unkept_line =
      "zr1save: " + std::to_string(unkept) + (unkept == 1 ? " line" : " lines") +
      " outside the records (comments and the like) not kept; " +
      (backup ? "they are in " + kept
              : std::string("they are gone: option bit 0x04 of the log keeps the previous log "
                            "as NAME.bak")) +
      "\n";
  if (txt_save() != 1) return EXIT_FAILED;
  std::fprintf(stderr, "Saved %s (revision %u)\n", saved.c_str(),
               static_cast<unsigned>(root.revision));
  if (backup) std::fprintf(stderr, "Previous version kept as %s\n", kept.c_str());
  if (unkept > 0) std::fputs(unkept_line.c_str(), stderr);
  return EXIT_OK;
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
