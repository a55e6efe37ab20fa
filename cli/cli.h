// Command lines of the programs: a table of options, each a flag with its
// spellings and its line of --help, sorted apart from the names given.
// Adding an option to a program is one row in its table.
#pragma once

#include <cstdio>
#include <span>
#include <vector>

struct CliOption {
  const char* shortName;  // "-q", or null
  const char* longName;   // "--quiet"
  bool* flag;             // set when the option is given
  const char* help;       // its line in --help
};

// Sorts the arguments after argv[0]: an option of the table sets its flag;
// "--" makes every later argument a name; "-" and anything not starting
// with '-' is a name. Returns false after telling the user on stderr of an
// unknown option (and how to give a name that starts with '-').
bool cli_parse(const char* program, int argc, char** argv, std::span<const CliOption> options,
               std::vector<const char*>& names);

// The option of the table spelt arg, or null.
const CliOption* cli_find(std::span<const CliOption> options, const char* arg);

// The texts of a program's --help around its options.
struct CliHelp {
  const char* usage;     // the usage line(s)
  const char* about;     // what the program does, where its files are
  const char* statuses;  // its exit statuses
};

// The whole --help: usage, about, "Options:" with one line per option of the
// table, then the exit statuses, onto out.
void cli_print_help(const CliHelp& help, std::span<const CliOption> options, FILE* out);

// The text of --version: program, program_version and binary_revision, as
// every program of the package prints it.
void cli_print_version(const char* program, FILE* out);

// What --help or --version asks for, when given (--help first): the text on
// the standard output and true, after which the program ends with status 0.
bool cli_print_asked(const char* program, bool help, bool version, const CliHelp& text,
                     std::span<const CliOption> options);
