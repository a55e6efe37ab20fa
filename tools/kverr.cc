// kverr: writes the message catalogue kv.err from its readable source and
// prints a catalogue back in that source form, so its wording can be edited.
//   kverr compile SOURCE CATALOGUE
//   kverr list CATALOGUE
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "msg/catalogue.h"

namespace {

constexpr int MAX_NUMBER = 0xFFF;
constexpr char SEPARATOR = '\n';

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

int usage() {
  std::fputs("usage: kverr compile SOURCE CATALOGUE\n       kverr list CATALOGUE\n", stderr);
  return 2;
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

// Reads one line without its line end (LF, or CR LF); false at the end.
bool read_line(FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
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
  for (int n = 1; read_line(in.get(), line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    const std::string where = std::string(source) + ":" + std::to_string(n);
    int number;
    std::string text;
    if (!parse_line(line, where, number, text)) {
      ok = false;
    } else if (!seen.insert(number).second) {
      std::fprintf(stderr, "kverr: %s: message %d is given twice\n", where.c_str(), number);
      ok = false;
    } else {
      records += record(number, text);
    }
  }
  return ok;
}

// Writes under a temporary name and renames, so a failed run leaves no
// half-written catalogue behind.
int compile(const char* source, const char* catalogue) {
  std::string records;
  if (!compile_source(source, records)) return 1;
  const std::string temp = std::string(catalogue) + ".tmp";
  FILE* out = std::fopen(temp.c_str(), "wb");
  bool ok = out != nullptr;
  if (ok) {
    ok = std::fwrite(records.data(), 1, records.size(), out) == records.size();
    ok = std::fclose(out) == 0 && ok;
  }
  if (!ok || std::rename(temp.c_str(), catalogue) != 0) {
    std::fprintf(stderr, "kverr: cannot write %s: %s\n", catalogue, std::strerror(errno));
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}

// Prints the records as source lines, up to the one that ends the index.
int list(const char* catalogue) {
  File in(std::fopen(catalogue, "rb"));
  if (!in) {
    std::fprintf(stderr, "kverr: cannot open %s: %s\n", catalogue, std::strerror(errno));
    return 1;
  }
  char r[MSG_RECORD_SIZE];
  size_t got;
  for (long i = 0; (got = std::fread(r, 1, sizeof r, in.get())) == sizeof r; ++i) {
    const int number = msg_record_number(r, sizeof r);
    if (number == 0) {
      std::fprintf(stderr, "kverr: %s: record %ld has no number; it and the rest are never read\n",
                   catalogue, i + 1);
      return 0;
    }
    std::string text(r + 3, static_cast<size_t>(MSG_TEXT_SIZE));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::printf("%d %s\n", number, escape(text).c_str());
  }
  if (got > 0) {
    std::fprintf(stderr, "kverr: %s: the last %zu bytes are not a whole record and are never read\n",
                 catalogue, got);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "compile") == 0) return compile(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return list(argv[2]);
  return usage();
}
