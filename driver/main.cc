// The converter's entry: loads NAME.zr1, checks it and writes NAME.zrb.
#include <signal.h>

#include <cstdio>
#include <new>
#include <string>

#include "bindb/binary_file.h"
#include "bindb/framing.h"
#include "db/database.h"
#include "db/integrity.h"
#include "driver/exit_status.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "textdb/loader.h"

namespace {

int run(int argc, char** argv) {
  // A file size limit must make a write fail and be reported, not kill the run.
  signal(SIGXFSZ, SIG_IGN);
  msg_set_file("kv.err");
  home_init(program_path(argv[0]));
  if (argc != 2) {
    std::fputs("Usage: ri2vod database-name\n", stderr);
    return EXIT_USAGE;
  }
  std::fprintf(stderr, "RI2VOD converter program version %s, revision %u\n", program_version,
               static_cast<unsigned>(binary_revision));
  std::fputs("Converts a training log from its text form (.zr1) to its binary form (.zrb).\n",
             stderr);

  static Database root;  // lives for the whole run, as every record does
  current_database = &root;
  init_database(current_database);

  std::string text_name = std::string(argv[1]) + ".zr1";
  std::fputs("Reading database file...", stderr);
  if (txt_load(text_name.c_str()) != 1) {
    std::fputs(" Error during read.\n", stderr);
    return EXIT_READ_ERROR;
  }
  select_formats();
  apply_separators(root.setup->dateSeparator, root.setup->timeSeparator);
  select_units();
  check_integrity();
  std::fputs(" Done.\n", stderr);

  return write_binary_database(argv[1]) == 0 ? EXIT_OK : EXIT_WRITE_FAILED;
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
