// The passes of a check and the findings that need the whole log: the
// reader runs until no header count needs correcting; then the identifiers,
// the references of the training entries, the bytes dropped, the header
// counts and the character set are judged.
#include "check/check_run.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "check/check_state.h"
#include "db/database.h"
#include "db/section_table.h"
#include "msg/numbers.h"
#include "textdb/loader.h"
#include "textdb/read_hooks.h"
#include "textdb/record_loop.h"
#include "textdb/scanner.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Each pass corrects one count or more; a log that still needs correcting
// after these is reported as its last pass read it.
constexpr int MAX_PASSES = 24;
constexpr size_t SCAN_CHUNK = 64 * 1024;

// The sections an entry's R=(bike,trail,training type,rating) refers to, in
// its order.
constexpr Section REFERENCED[3] = {Section::BIKE, Section::TRAIL, Section::TYPE};
static_assert(section_info(REFERENCED[0]).idKind == IdKind::REFERENCED &&
              section_info(REFERENCED[1]).idKind == IdKind::REFERENCED &&
              section_info(REFERENCED[2]).idKind == IdKind::REFERENCED);

std::string hex_list(const std::string& bytes) {
  const char* digits = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (!out.empty()) out += ", ";
    out += std::string("0x") + digits[c >> 4] + digits[c & 15];
  }
  return out;
}

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The bytes from 0x80 up in a file, and how many of them form UTF-8
// sequences of two to four bytes.
struct HighBytes {
  long first = -1;  // offset of the first such sequence, or -1
  uint64_t high = 0;
  uint64_t inSequences = 0;

  // A file is taken for UTF-8 when at least three in four of its high
  // bytes form sequences. Code page 865 text seldom forms one by chance
  // (its letters are single bytes that UTF-8 cannot begin with and
  // follow), and a file saved as UTF-8 holds nothing else, but for a byte
  // or two typed otherwise.
  bool utf8() const { return inSequences > 0 && inSequences * 4 >= high * 3; }
};

HighBytes high_bytes(FILE* f) {
  HighBytes out;
  std::rewind(f);
  std::vector<unsigned char> buf(SCAN_CHUNK + 4);
  size_t carry = 0;
  long base = 0;  // offset of buf[0]
  while (true) {
    const size_t n = std::fread(buf.data() + carry, 1, SCAN_CHUNK, f);
    const size_t total = carry + n;
    const bool end = n == 0;
    const size_t limit = end ? total : total - std::min<size_t>(total, 3);
    size_t i = 0;
    while (i < limit) {
      // ASCII a word at a time.
      uint64_t word = 0;
      if (i + 8 <= limit) {
        std::memcpy(&word, buf.data() + i, 8);
        if ((word & 0x8080808080808080ull) == 0) {
          i += 8;
          continue;
        }
      }
      const unsigned char c = buf[i];
      if (c < 0x80) {
        ++i;
        continue;
      }
      if (c >= 0xC2 && c <= 0xF4) {
        const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        bool ok = i + len <= total;
        for (size_t k = 1; ok && k < len; ++k) ok = continuation(buf[i + k]);
        if (ok) {
          if (out.first < 0) out.first = base + static_cast<long>(i);
          out.high += len;
          out.inSequences += len;
          i += len;
          continue;
        }
      }
      ++out.high;
      ++i;
    }
    if (end) return out;
    carry = total - i;
    base += static_cast<long>(i);
    std::copy(buf.begin() + static_cast<long>(i), buf.begin() + static_cast<long>(total),
              buf.begin());
  }
}

// The line of the byte at offset.
int line_at(FILE* f, long offset) {
  std::rewind(f);
  int line = 1;
  for (long k = 0; k < offset; ++k) {
    const int c = std::getc(f);
    if (c == EOF) break;
    if (c == '\n') ++line;
  }
  return line;
}

// A record after the last section the header announces: the reader never
// reads it. Its keys may tell which section is longer than announced.
bool leftover_record(FILE* f, CheckState& state) {
  CheckPass& s = state.pass;
  if (!check_gap_to_record(f)) return s.newSwallow;
  const int line = txt_line_of_piece();
  s.inRecord = true;
  s.slot = -1;
  s.recordKeys.reset();
  char key = 0;
  while (txt_next_key(f, &key)) check_skip_value(f);
  s.inRecord = false;
  if (check_reclassify(state, -1, s.recordKeys)) return true;
  s.add(line,
        "this record comes after the last section the header announces and is never "
        "read; expected header counts that include it");
  return false;
}

// Found in the order of the file against the first line of each
// identifier, told in the order of identifiers (then lines).
void duplicate_ids(CheckPass& s) {
  std::vector<int> first(65536);  // -1: not met yet
  for (const SectionInfo& info : SECTIONS) {
    if (info.idKind == IdKind::NONE) continue;
    std::fill(first.begin(), first.end(), -1);
    std::vector<IdLine> again;
    const auto note = [&](uint16_t id, int line) {
      if (first[id] < 0) {
        first[id] = line;
      } else {
        again.push_back({id, line});
      }
    };
    // The entries' identifiers are noted with their references.
    if (info.section == Section::ENTRY) {
      for (const EntryRefs& e : s.entries) note(e.id, e.line);
    } else {
      for (const IdLine& r : s.ids[section_index(info.section)]) note(r.id, r.line);
    }
    std::stable_sort(again.begin(), again.end(),
                     [](const IdLine& a, const IdLine& b) { return a.id < b.id; });
    for (const IdLine& r : again) {
      s.add(r.line, std::string(info.noun) + " identifier " + std::to_string(r.id) +
                        " is used again (first at line " + std::to_string(first[r.id]) +
                        "); expected each " + info.noun + " to have an I= of its own");
    }
  }
}

void references(CheckPass& s) {
  std::vector<bool> exists[3];
  for (int k = 0; k < 3; ++k) {
    exists[k].assign(65536, false);
    for (const IdLine& r : s.ids[section_index(REFERENCED[k])]) exists[k][r.id] = true;
  }
  for (const EntryRefs& e : s.entries) {
    for (int k = 0; k < 3; ++k) {
      const uint16_t ref = e.refs[k];
      if (ref == 0 || exists[k][ref]) continue;
      const char* noun = section_info(REFERENCED[k]).noun;
      s.add(e.refLine, "training entry " + std::to_string(e.id) + " refers to " + noun + " " +
                        std::to_string(ref) + ", which does not exist; expected 0 or the I= of a " +
                        noun);
    }
  }
}

void dropped_bytes(CheckPass& s, bool utf8) {
  for (const LineBytes& dropped : s.blockBytes) {
    std::string shown;
    for (char c : std::string_view(dropped.bytes, dropped.n)) {
      // In a UTF-8 file every letter beyond ASCII is such a byte: that
      // finding says it once.
      if (!(utf8 && static_cast<unsigned char>(c) >= 0x80)) shown += c;
    }
    if (shown.empty()) continue;
    s.add(dropped.line, std::string(shown.size() > 1 ? "bytes " : "byte ") + hex_list(shown) +
                    " dropped from the description; expected ASCII or the letters "
                    "\u00e6 \u00f8 \u00e5 \u00c6 \u00d8 \u00c5 of code page 865");
  }
  for (const LineCut& cut : s.blockCuts) {
    const std::string limit = std::to_string(cut.limit);
    s.add(cut.line, cut.lines ? "the block holds more than " + limit +
                                " lines, the rest is dropped; expected at most " + limit + " lines"
                          : "a line of the block is longer than " + limit +
                                " characters, the rest is dropped; expected at most " + limit +
                                " characters a line");
  }
}

// Counts that a pass had to correct, at the header line that holds them;
// not after a record ran into the next one that no pass could allow for,
// which shifts the later counts.
void header_counts(const CheckAcrossPasses& across, CheckPass& s) {
  int first_lost = SECTION_TOTAL;
  for (int t = SECTION_TOTAL - 1; t >= 0; --t) {
    if (s.lostBrace[t]) first_lost = t;
  }
  for (int t = 0; t < first_lost; ++t) {
    // The records found: those the reader read as the section's and those
    // swallowed by the record before them.
    const int found = s.effective[t] + across.swallowed[t];
    if (across.override[t] < 0 || found == s.headerCount[t] || s.effective[t] == COUNT_OPEN) {
      continue;
    }
    const SectionInfo& info = SECTIONS[t];
    const std::string where = "header line " + std::to_string(info.headerLine) + ", value " +
                              std::to_string(info.headerPlace) + ": ";
    const std::string noun = info.noun;
    const std::string expected = "; expected " + std::to_string(found);
    if (info.list) {
      s.add(s.headerLine[info.headerLine], where + std::to_string(s.headerCount[t]) + " " + noun +
                                               (s.headerCount[t] == 1 ? " record" : " records") +
                                               " announced, " + std::to_string(found) +
                                               " found" + expected);
    } else {
      s.add(s.headerLine[info.headerLine],
            where + noun +
                (s.headerCount[t] ? " record announced, none found"
                                  : " record not announced, one found") +
                expected);
    }
  }
}

void character_set(CheckPass& s, int line, const char* file_name) {
  if (line == 0) return;
  const std::string name = file_name;
  s.add(line,
        "the file looks like UTF-8 (first here); expected the PC character set, code page "
        "865: convert it with iconv -f UTF-8 -t CP865 " +
            name + " >" + name + ".new && mv " + name + ".new " + name);
}

// Lines to the standard error stream through one buffer, a write a
// buffer full. A write that fails is let go, as a print that fails always
// was here: the status tells the findings, not the printing.
struct LineWriter {
  static constexpr size_t SIZE = 64 * 1024;
  std::string buf;

  LineWriter() { buf.reserve(SIZE); }
  void put(std::string_view line) {
    if (buf.size() + line.size() + 1 > SIZE) flush();
    if (line.size() + 1 > SIZE) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fputc('\n', stderr);
      return;
    }
    buf += line;
    buf += '\n';
  }
  void flush() {
    if (!buf.empty()) std::fwrite(buf.data(), 1, buf.size(), stderr);
    buf.clear();
  }
};

}  // namespace

int txt_check_lines(FILE* f, const char* file_name, const CheckLineSink& sink) {
  CheckState state;
  check_current = &state;
  txt_read_hooks = &CHECK_HOOKS;
  struct Off {
    ~Off() {
      txt_read_hooks = nullptr;
      check_current = nullptr;
    }
  } off;
  const HighBytes high = high_bytes(f);
  state.across.utf8 = high.utf8();
  const int utf8_first = state.across.utf8 ? line_at(f, high.first) : 0;
  int loaded = 0;
  for (int pass = 0;; ++pass) {
    state.pass = CheckPass{};
    state.pass.restartAllowed = pass < MAX_PASSES;
    std::rewind(f);
    release_database(current_database);
    init_database(current_database);
    try {
      loaded = txt_load_stream(f, file_name);
      if (state.pass.newSwallow) continue;  // read again with the swallowed records allowed for
      if (loaded == 1 && leftover_record(f, state)) continue;
    } catch (const CheckRestart&) {
      continue;
    }
    break;
  }
  CheckPass& last = state.pass;
  // Unknown keys of a record the reader never finished (a failed load).
  last.findings.append(last.unknownKeys);
  last.unknownKeys.clear();
  if (loaded == 1) {
    duplicate_ids(last);
    references(last);
  }
  dropped_bytes(last, state.across.utf8);
  header_counts(state.across, last);
  character_set(last, utf8_first, file_name);

  int printed = 0;
  std::string line;
  last.findings.each([&](int at, std::string_view text) {
    // An empty file has read no line yet: its findings are on the first.
    line.assign(file_name);
    line += ':';
    line += std::to_string(std::max(at, 1));
    line += ": ";
    line += text;
    sink(line);
    ++printed;
  });
  return printed;
}

std::vector<std::string> txt_check_stream(FILE* f, const char* file_name) {
  std::vector<std::string> lines;
  txt_check_lines(f, file_name, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

int txt_check_file(const char* file_name) {
  std::string path;
  std::unique_ptr<FILE, FileCloser> f(txt_open(file_name, path));
  if (!f) return -1;
  LineWriter out;
  const int printed = txt_check_lines(f.get(), file_name, [&](std::string_view line) { out.put(line); });
  out.flush();
  return printed;
}
