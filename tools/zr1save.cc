// zr1save NAME: loads NAME.zr1 as the converter does and saves it back in
// canonical form into the home directory (keeping NAME.bak when the log's
// option bit 0x04 asks for it). Status 0 when saved, 1 otherwise.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "db/database.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "textdb/loader.h"
#include "textdb/writer.h"
#include "util/text.h"

namespace {

std::string trimmed_name(const Database& db) {
  std::string name(db.name, strnlen(db.name, sizeof db.name));
  text_trim(name.data(), TRIM_BOTH);
  name.resize(std::strlen(name.c_str()));
  return name;
}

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

  const std::string name = trimmed_name(root);
  const std::string saved = std::string(home_dir) + "/" + name + ".zr1";
  const bool backup =
      (root.setup->options & OPTION_BACKUP) != 0 && access(saved.c_str(), F_OK) == 0;
  if (txt_save() != 1) return 1;
  std::fprintf(stderr, "Saved %s.zr1 (revision %u)\n", name.c_str(),
               static_cast<unsigned>(root.revision));
  if (backup) std::fprintf(stderr, "Previous version kept as %s.bak\n", name.c_str());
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
