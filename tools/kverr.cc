// kverr: writes the message catalogue kv.err from its readable source and
// prints a catalogue back in that source form, so its wording can be edited.
//   kverr compile SOURCE CATALOGUE
//   kverr list CATALOGUE
// Input is read in bounded pieces: a source line longer than any record
// needs, a source of more messages or a catalogue of more records than a
// catalogue holds is refused as soon as that much has been read. Exhausted
// memory ends the run with a message and status 1.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "cli/cli.h"
#include "msg/catalogue.h"
#include "port/replace.h"
#include "tools/kverr_status.h"

namespace {

constexpr int MAX_NUMBER = 0xFFF;
constexpr char SEPARATOR = '\n';
// The most records a catalogue holds.
constexpr long MAX_RECORDS = 1000;
// The longest source line: a number, a blank and the longest text with every
// byte written as \xHH take 4 + 1 + 4 * 92 = 373 bytes; the rest is room
// for leading zeros and trailing blanks.
constexpr size_t MAX_LINE = 512;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

int usage() {
  std::fputs("usage: kverr compile SOURCE CATALOGUE\n       kverr list CATALOGUE\n", stderr);
  return EXIT_USAGE;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes that the written text stands for; false on an unknown escape.
bool unescape(const std::string& written, std::string& text) {
  text.clear();
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '\\') {
      text += written[i];
      continue;
    }
    const char e = i + 1 < written.size() ? written[i + 1] : '\0';
    if (e == 'n' || e == '\\') {
      text += e == 'n' ? '\n' : '\\';
      i += 1;
    } else if (e == 'x' && i + 3 < written.size() && hex_value(written[i + 2]) >= 0 &&
               hex_value(written[i + 3]) >= 0) {
      text += static_cast<char>(hex_value(written[i + 2]) * 16 + hex_value(written[i + 3]));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// The text as the source writes it: the inverse of unescape.
std::string escape(const std::string& text) {
  std::string written;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      written += "\\n";
    } else if (c == '\\') {
      written += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(b));
      written += hex;
    } else {
      written += c;
    }
  }
  return written;
}

enum class Line { READ, END, TOO_LONG };

// Reads one line without its line end (LF, or CR LF), at most MAX_LINE bytes.
Line read_line(FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
    if (line.size() == MAX_LINE) return Line::TOO_LONG;
    line += static_cast<char>(c);
  }
  if (c == EOF && line.empty()) return Line::END;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Line::READ;
}

// Number and text of a source line; false (after saying why) when it is not
// one a catalogue can hold.
bool parse_line(const std::string& line, const std::string& where, int& number,
                std::string& text) {
  size_t i = 0;
  number = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9' && number <= MAX_NUMBER) {
    number = number * 10 + (line[i++] - '0');
  }
  if (i == 0 || i >= line.size() || line[i] != ' ' || number < 1 || number > MAX_NUMBER) {
    std::fprintf(stderr, "kverr: %s: expected a number from 1 to %d, a blank and a text\n",
                 where.c_str(), MAX_NUMBER);
    return false;
  }
  if (!unescape(line.substr(i + 1), text)) {
    std::fprintf(stderr, "kverr: %s: unknown escape (use \\n, \\\\ or \\xHH)\n", where.c_str());
    return false;
  }
  // The catalogue cuts trailing blanks, so they cannot be kept anyway.
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > static_cast<size_t>(MSG_TEXT_SIZE)) {
    std::fprintf(stderr, "kverr: %s: the text has %zu bytes; at most %d fit\n", where.c_str(),
                 text.size(), MSG_TEXT_SIZE);
    return false;
  }
  return true;
}

std::string record(int number, const std::string& text) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03X", static_cast<unsigned>(number));
  std::string r(digits, 3);
  r += text;
  r.append(static_cast<size_t>(MSG_TEXT_SIZE) - text.size(), ' ');
  r += SEPARATOR;
  return r;
}

// All records of the source, or false after reporting every bad line.
bool compile_source(const char* source, std::string& records) {
  File in(std::fopen(source, "rb"));
  if (!in) {
    std::fprintf(stderr, "kverr: cannot open %s: %s\n", source, std::strerror(errno));
    return false;
  }
  std::set<int> seen;
  bool ok = true;
  std::string line;
  for (int n = 1;; ++n) {
    const Line got = read_line(in.get(), line);
    if (got == Line::END) break;
    const std::string where = std::string(source) + ":" + std::to_string(n);
    if (got == Line::TOO_LONG) {
      std::fprintf(stderr,
                   "kverr: %s: the line is longer than %zu bytes; no message needs that much\n",
                   where.c_str(), MAX_LINE);
      return false;
    }
    if (line.empty() || line[0] == '#') continue;
    int number;
    std::string text;
    if (!parse_line(line, where, number, text)) {
      ok = false;
    } else if (!seen.insert(number).second) {
      std::fprintf(stderr, "kverr: %s: message %d is given twice\n", where.c_str(), number);
      ok = false;
    } else if (static_cast<long>(seen.size()) > MAX_RECORDS) {
      std::fprintf(stderr, "kverr: %s: more than %ld messages; a catalogue holds at most %ld\n",
                   where.c_str(), MAX_RECORDS, MAX_RECORDS);
      return false;
    } else {
      records += record(number, text);
    }
  }
  return ok;
}

// Writes under a temporary name and puts the file in place only when it is
// complete and synced, so a failed run leaves no half-written catalogue.
int compile(const char* source, const char* catalogue) {
  std::string records;
  if (!compile_source(source, records)) return EXIT_FAILED;
  Replacement r;
  int error = replace_begin(r, catalogue);
  if (error != 0) {
    std::fprintf(stderr, "kverr: cannot write %s: %s: %s\n", catalogue, r.refused.c_str(),
                 replace_reason(error));
    return EXIT_FAILED;
  }
  FILE* out = replace_stream(r);
  if (out == nullptr && errno == ENOMEM) throw std::bad_alloc();
  if (out == nullptr) error = errno;
  if (out != nullptr) {
    if (std::fwrite(records.data(), 1, records.size(), out) != records.size()) error = errno;
    error = replace_finish(r, out, error);
  }
  if (error == 0) error = replace_place(r);
  if (error != 0) {
    std::fprintf(stderr, "kverr: cannot write %s: %s\n", catalogue, std::strerror(error));
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

// Prints the records as source lines, up to the one that ends the index.
int list(const char* catalogue) {
  File in(std::fopen(catalogue, "rb"));
  if (!in) {
    std::fprintf(stderr, "kverr: cannot open %s: %s\n", catalogue, std::strerror(errno));
    return EXIT_FAILED;
  }
  // The whole catalogue, and one byte more to see whether it is larger.
  std::string bytes(MAX_RECORDS * MSG_RECORD_SIZE + 1, '\0');
  const size_t size = std::fread(bytes.data(), 1, bytes.size(), in.get());
  if (size == bytes.size()) {
    std::fprintf(stderr, "kverr: %s: larger than %ld records; a catalogue holds at most %ld\n",
                 catalogue, MAX_RECORDS, MAX_RECORDS);
    return EXIT_FAILED;
  }
  const size_t whole = size / MSG_RECORD_SIZE;
  for (size_t i = 0; i < whole; ++i) {
    const char* r = bytes.data() + i * MSG_RECORD_SIZE;
    const int number = msg_record_number(r, MSG_RECORD_SIZE);
    if (number == 0) {
      std::fprintf(stderr, "kverr: %s: record %zu has no number; it and the rest are never read\n",
                   catalogue, i + 1);
      return EXIT_OK;
    }
    std::string text(r + 3, static_cast<size_t>(MSG_TEXT_SIZE));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::printf("%d %s\n", number, escape(text).c_str());
  }
  if (const size_t got = size % MSG_RECORD_SIZE; got > 0) {
    std::fprintf(stderr, "kverr: %s: the last %zu bytes are not a whole record and are never read\n",
                 catalogue, got);
  }
  return EXIT_OK;
}

const CliHelp HELP = {
    "Usage: kverr compile SOURCE CATALOGUE\n"
    "       kverr list CATALOGUE\n",
    "Writes the message catalogue kv.err of ri2vod and zr1save from its readable\n"
    "source (compile), or prints a catalogue back in that form (list).\n"
    "\n"
    "A source line is a message number (1-4095), one blank and the text (at most\n"
    "92 bytes; \\n a line end, \\\\ a backslash, \\xHH any byte). Lines starting\n"
    "with '#' and empty lines are skipped.\n",
    "Exit status: 0 done; 1 a file cannot be read or written, the source holds a\n"
    "line or more messages than a catalogue can hold, the catalogue has more\n"
    "records than one can have, or memory ran out; 2 wrong arguments.\n",
};

}  // namespace

int main(int argc, char** argv) {
  // Only as the one argument: "list" and "compile" take file names freely.
  bool help = false;
  bool version = false;
  const CliOption options[] = {
      {"-h", "--help", &help, "print this help and exit"},
      {nullptr, "--version", &version, "print the version and exit"},
  };
  if (const CliOption* o = argc == 2 ? cli_find(options, argv[1]) : nullptr) {
    *o->flag = true;
    if (help) cli_print_help(HELP, options, stdout);
    if (version) cli_print_version("kverr", stdout);
    return EXIT_OK;
  }
  try {
    if (argc == 4 && std::strcmp(argv[1], "compile") == 0) return compile(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "list") == 0) return list(argv[2]);
    return usage();
  } catch (const std::bad_alloc&) {
    std::fputs("kverr: out of memory\n", stderr);
    return EXIT_FAILED;
  }
}
