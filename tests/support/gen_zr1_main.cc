// gen_zr1: writes a generated text database (see tests/support/gen_zr1.h) into a
// file. Status 0 when written, 1 when the file cannot be written, 2 for a
// wrong command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/gen_zr1.h"

namespace {

constexpr int EXIT_WRITE = 1;
constexpr int EXIT_ARGS = 2;

const char USAGE[] =
    "Usage: gen_zr1 [options] OUTPUT.zr1\n"
    "Writes a generated training database in text form.\n"
    "  --seed N             seed of the generator (default 1)\n"
    "  --entries N          training entries, 0-65535 (default 100)\n"
    "  --bikes N            bikes, 0-300 (default 3)\n"
    "  --trails N           trails, 0-300 (default 5)\n"
    "  --types N            training types, 0-300 (default 4)\n"
    "  --goals N            goals, 0-65535 (default 3)\n"
    "  --calendar N         calendar notes, 0-65535 (default 5)\n"
    "  --no-personal        no personal data\n"
    "  --no-hrm             no heart-rate monitor\n"
    "  --no-rating          no rating scale\n"
    "  --descriptions KIND  none, typical (default) or full (20 lines of 60)\n"
    "  --order ORDER        sorted (default), reversed or shuffled\n"
    "  --odd                freer formatting that reads the same\n"
    "  --help               this text\n";

// Prints the reason and then the whole usage text to stderr and ends the program with status 2. It
// never returns, so callers such as descriptions_arg can finish on it without returning a value.
[[noreturn]] void usage_error(const std::string& why) {
  std::fprintf(stderr, "gen_zr1: %s\n%s", why.c_str(), USAGE);
  std::exit(EXIT_ARGS);
}

// Takes text only when all of it is a decimal number from lo to hi. errno is cleared first because
// strtol sets it on overflow but never resets it. end == text catches text without digits, and
// *end catches a tail, as in "12x". strtol accepts a sign, so "-1" parses and is then turned down
// by the range check when lo is 0.
long number_arg(const char* option, const char* text, long lo, long hi) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
    usage_error(std::string(option) + " wants a number from " + std::to_string(lo) + " to " +
                std::to_string(hi));
  }
  return v;
}

GenDescriptions descriptions_arg(const std::string& s) {
  if (s == "none") return GenDescriptions::NONE;
  if (s == "typical") return GenDescriptions::TYPICAL;
  if (s == "full") return GenDescriptions::FULL;
  usage_error("--descriptions wants none, typical or full");
}

GenOrder order_arg(const std::string& s) {
  if (s == "sorted") return GenOrder::SORTED;
  if (s == "reversed") return GenOrder::REVERSED;
  if (s == "shuffled") return GenOrder::SHUFFLED;
  usage_error("--order wants sorted, reversed or shuffled");
}

// An option with a value; false when name is not one of them.
bool value_option(GenOptions& o, const std::string& name, const char* value) {
  // One numeric option: its name, the field of the caller's options that it fills, and its upper
  // limit. The lower limit is 0 for each of them.
  struct Count {
    const char* name;
    int* field;
    long most;
  };
  const Count counts[] = {
      {"--entries", &o.entries, GEN_MAX_ENTRIES}, {"--bikes", &o.bikes, GEN_MAX_REFS},
      {"--trails", &o.trails, GEN_MAX_REFS},      {"--types", &o.types, GEN_MAX_REFS},
      {"--goals", &o.goals, GEN_MAX_NOTES},       {"--calendar", &o.calendar, GEN_MAX_NOTES},
  };
  for (const Count& c : counts) {
    if (name == c.name) {
      *c.field = static_cast<int>(number_arg(c.name, value, 0, c.most));
      return true;
    }
  }
  if (name == "--seed") {
    // 4294967295 is the largest uint32_t, so a seed that passes the check goes through the cast
    // unchanged.
    o.seed = static_cast<uint32_t>(number_arg("--seed", value, 0, 4294967295L));
  } else if (name == "--descriptions") {
    o.descriptions = descriptions_arg(value);
  } else if (name == "--order") {
    o.order = order_arg(value);
  } else {
    // The value has not been looked at here, so the caller reports an unknown name rather than a
    // bad value.
    return false;
  }
  return true;
}

// An option without a value; false when name is not one of them.
bool flag_option(GenOptions& o, const std::string& name) {
  struct Flag {
    const char* name;
    bool* field;
    bool value;
  };
  // Each flag stores the opposite of the field's default in GenOptions, so giving it twice changes
  // nothing more.
  const Flag flags[] = {{"--no-personal", &o.personal, false},
                        {"--no-hrm", &o.hrm, false},
                        {"--no-rating", &o.rating, false},
                        {"--odd", &o.odd, true}};
  for (const Flag& f : flags) {
    if (name == f.name) {
      *f.field = f.value;
      return true;
    }
  }
  return false;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

int write_output(const char* path, const std::string& bytes) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path, "wb"));
  if (!f) {
    std::fprintf(stderr, "gen_zr1: cannot create %s: %s\n", path, std::strerror(errno));
    return EXIT_WRITE;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  // Buffered bytes may reach the disk only in fclose, so a full disk can show up here and not in
  // fwrite. release() gives up ownership first, or FileCloser would close the file a second time.
  // The close also runs after a short write.
  const bool closed = std::fclose(f.release()) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "gen_zr1: cannot write %s: %s\n", path, std::strerror(errno));
    return EXIT_WRITE;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  GenOptions options;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    // Flags are tried first because whatever else starts with "--" consumes the next argument as
    // its value. When an option is repeated, the last one counts.
    if (flag_option(options, arg)) continue;
    if (arg.rfind("--", 0) == 0) {
      // The next argument is taken as the value whatever it looks like: in "--seed --odd", "--odd"
      // is the seed and fails as a number.
      if (i + 1 >= argc) usage_error(arg + " wants a value");
      if (!value_option(options, arg, argv[i + 1])) usage_error("unknown option " + arg);
      ++i;
      continue;
    }
    if (output != nullptr) usage_error("more than one output file");
    output = argv[i];
  }
  if (output == nullptr) usage_error("no output file");
  // The command line has been checked to its end before the output is opened, so a usage error
  // leaves an existing file as it was.
  return write_output(output, gen_zr1(options));
}
