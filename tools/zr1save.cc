// zr1save NAME: loads NAME.zr1 as the converter does and saves it back in
// canonical form into the file it was loaded from (keeping NAME.bak beside
// it when the log's option bit 0x04 asks for it). Status 0 when saved, 1
// otherwise.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "db/database.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "textdb/loader.h"
#include "textdb/writer.h"

namespace {

int run(int argc, char** argv) {
  // A file size limit must make a write fail and be reported, not kill the run.
  signal(SIGXFSZ, SIG_IGN);
  msg_set_file("kv.err");
  home_init(program_path(argv[0]));
  if (argc != 2) {
    std::fputs("Usage: zr1save database-name\n", stderr);
    return 1;
  }

  static Database root;
  current_database = &root;
  init_database(current_database);
  const std::string text_name = std::string(argv[1]) + ".zr1";
  if (txt_load(text_name.c_str()) != 1) return 1;
  select_formats();
  apply_separators(root.setup->dateSeparator, root.setup->timeSeparator);
  select_units();

  // Made now: once the log is saved, nothing may fail for want of memory.
  const std::string saved = txt_log_path();
  const std::string kept = txt_backup_path();
  const bool backup =
      (root.setup->options & OPTION_BACKUP) != 0 && access(saved.c_str(), F_OK) == 0;
  if (txt_save() != 1) return 1;
  std::fprintf(stderr, "Saved %s (revision %u)\n", saved.c_str(),
               static_cast<unsigned>(root.revision));
  if (backup) std::fprintf(stderr, "Previous version kept as %s\n", kept.c_str());
  return 0;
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
