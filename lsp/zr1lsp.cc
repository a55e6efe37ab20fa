// zr1lsp: the language server of text logs, for editors. It speaks the
// protocol over its standard input and output, checks each log an editor
// opens or changes as ri2vod --check does, and answers hovers, jumps and
// quick fixes. Its exit statuses are in lsp/exit_status.h.
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "db/database.h"
#include "lsp/exit_status.h"
#include "lsp/framing.h"
#include "lsp/server.h"
#include "msg/catalogue.h"
#include "msg/home.h"
#include "msg/message_line.h"
#include "msg/numbers.h"

namespace {

const char USAGE[] = "Usage: zr1lsp [--stdio]\n";

const CliHelp HELP = {
    USAGE,
    "The language server of training logs (NAME.zr1) for editors: started by the\n"
    "editor, it speaks the Language Server Protocol over its standard input and\n"
    "output. It checks a log as it is opened and edited, with the findings of\n"
    "ri2vod --check --check-all, shows the bike, trail and training type an entry's\n"
    "R=(...) names, jumps to the record a reference names, and offers the checker's\n"
    "fixes.\n"
    "Logs are taken in their own code page (865), or as UTF-8 when the file on disk\n"
    "is UTF-8. kv.err, the message catalogue, is looked for as ri2vod looks for it.\n",
    "Exit status: 0 after shutdown and exit; 1 wrong arguments, exit without\n"
    "shutdown, or the input ended first; 2 the message catalogue cannot be opened;\n"
    "3 a message that is not framed as the protocol frames it, or output lost.\n",
};

// Serves until exit, the end of the input or a broken frame.
int serve(FILE* in, FILE* out) {
  static Database root;  // each check loads it anew
  current_database = &root;
  init_database(current_database);
  LspServer server;
  std::string body;
  for (;;) {
    const FrameRead read = lsp_read_frame(in, body);
    if (read == FrameRead::END) return EXIT_NO_SHUTDOWN;
    if (read == FrameRead::BROKEN) {
      std::fputs("zr1lsp: a message without a usable Content-Length frame; stopping\n", stderr);
      return EXIT_PROTOCOL;
    }
    for (const Json& reply : lsp_handle(server, body)) {
      if (!lsp_write_frame(out, lsp_dump(reply))) return EXIT_PROTOCOL;
    }
    if (server.exited) return lsp_exit_status(server);
  }
}

int run(int argc, char** argv) {
  msg_set_file("kv.err");
  bool help = false;
  bool version = false;
  bool stdio = false;
  const CliOption options[] = {
      {"-h", "--help", &help, "print this help and exit"},
      {nullptr, "--stdio", &stdio, "speak over stdin and stdout, as it always does"},
      {nullptr, "--version", &version, "print the version and exit"},
  };
  std::vector<const char*> names;
  if (!cli_parse("zr1lsp", argc, argv, options, names)) return EXIT_USAGE;
  if (cli_print_asked("zr1lsp", help, version, HELP, options)) return EXIT_OK;
  if (!names.empty()) {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  home_init_with_catalogue(program_path(argv[0]));
  // The editor owns the terminal: messages go to stderr, its log.
  msg_line_use_terminal(false);
  // A missing catalogue ends the run now, with its line, and not in the
  // middle of a session.
  msg_get(MSG_OUT_OF_MEMORY);
  // The protocol has the standard output to itself: whatever else prints
  // there (the exit lines of a fatal stop) goes to stderr instead.
  const int channel = dup(STDOUT_FILENO);
  if (channel < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return EXIT_PROTOCOL;
  FILE* out = fdopen(channel, "wb");
  if (out == nullptr) return EXIT_PROTOCOL;
  const int status = serve(stdin, out);
  std::fclose(out);
  return status;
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
