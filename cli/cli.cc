// Option tables of the programs' command lines.
#include "cli/cli.h"

#include <cstring>
#include <string>

#include "bindb/framing.h"
#include "msg/message_line.h"

// Matches command-line arguments against a caller's option table and prints the help and version
// texts. cli_parse looks up dash arguments here and sets the flag the found row points to;
// cli_print_asked later turns the help and version flags into output. Flags are only set to true,
// so their starting values are the caller's. Spellings are compared whole, so "-qv" does not match
// a row for "-q".
const CliOption* cli_find(std::span<const CliOption> options, const char* arg) {
  for (const CliOption& o : options) {
    if ((o.shortName != nullptr && std::strcmp(arg, o.shortName) == 0) ||
        (o.longName != nullptr && std::strcmp(arg, o.longName) == 0)) {
      return &o;
    }
  }
  return nullptr;
}

bool cli_parse(const char* program, int argc, char** argv, std::span<const CliOption> options,
               std::vector<const char*>& names) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // An empty argument is also a name, since its first character is not '-'. Once options_end is
    // set, even a second "--" lands in names.
    if (options_end || arg[0] != '-' || arg[1] == '\0') {
      names.push_back(arg);
    } else if (std::strcmp(arg, "--") == 0) {
      options_end = true;
    } else if (const CliOption* o = cli_find(options, arg)) {
      *o->flag = true;
    } else {
      std::fprintf(stderr,
                   "%s: unknown option '%s' (a name that starts with '-' goes after --)\n"
                   "Try '%s --help' for more information.\n",
                   program, arg, program);
      // Flags set and names added by earlier arguments stay as they are.
      return false;
    }
  }
  return true;
}

void cli_print_help(const CliHelp& help, std::span<const CliOption> options, FILE* out) {
  std::fputs(help.usage, out);
  std::fputs(help.about, out);
  std::fputs("\nOptions:\n", out);
  for (const CliOption& o : options) {
    std::string spellings;
    if (o.shortName != nullptr)
      spellings = std::string(o.shortName) + ", ";
    else
      spellings = "    ";
    if (o.longName != nullptr) spellings += o.longName;
    std::fprintf(out, "  %-16s %s\n", spellings.c_str(), o.help);
  }
  std::fputs("\n", out);
  std::fputs(help.statuses, out);
}

void cli_print_version(const char* program, FILE* out) {
  std::fprintf(out, "%s (RI2VOD) %s\nbinary database revision %u\n", program, program_version,
               static_cast<unsigned>(binary_revision));
}

bool cli_print_asked(const char* program, bool help, bool version, const CliHelp& text,
                     std::span<const CliOption> options) {
  if (help) {
    cli_print_help(text, options, stdout);
  } else if (version) {
    cli_print_version(program, stdout);
  }
  return help || version;
}
