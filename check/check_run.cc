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

#include "check/check_lines.h"
#include "check/check_place.h"
#include "check/check_print.h"
#include "check/check_state.h"
#include "db/database.h"
#include "db/section_table.h"
#include "msg/numbers.h"
#include "textdb/loader.h"
#include "textdb/read_hooks.h"
#include "textdb/record_loop.h"
#include "textdb/scanner.h"
#include "util/code_page.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// Each pass corrects one count or more; a log that still needs correcting
// after these is reported as its last pass read it.
constexpr int MAX_PASSES = 24;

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
  s.add(line, place_at(CheckCode::RECORD_AFTER_SECTIONS, PlaceKind::BRACE, '{', 0),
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
      s.add(r.line, place_at(CheckCode::ID_AGAIN, PlaceKind::VALUE, 'I', 0),
            std::string(info.noun) + " identifier " + std::to_string(r.id) +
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
      s.add(e.refLine,
            place_at(CheckCode::REFERENCE_MISSING, PlaceKind::REFERENCE, 'R', 0,
                     static_cast<uint32_t>(k)),
            "training entry " + std::to_string(e.id) + " refers to " + noun + " " +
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
    s.add(dropped.line,
          place_at(CheckCode::BYTE_DROPPED, PlaceKind::BYTE, 0, 0,
                   static_cast<unsigned char>(shown[0])),
          std::string(shown.size() > 1 ? "bytes " : "byte ") + hex_list(shown) +
                    " dropped from the description; expected ASCII or the letters "
                    "\u00e6 \u00f8 \u00e5 \u00c6 \u00d8 \u00c5 of code page 865");
  }
  for (const LineCut& cut : s.blockCuts) {
    const std::string limit = std::to_string(cut.limit);
    s.add(cut.line,
          cut.lines ? place_line(CheckCode::BLOCK_LINES)
                    : place_at(CheckCode::BLOCK_WIDTH, PlaceKind::BLOCK_WIDTH, 0, 0,
                               static_cast<uint32_t>(cut.limit)),
          cut.lines ? "the block holds more than " + limit +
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
    const FindingPlace place =
        place_at(info.list ? CheckCode::HEADER_COUNT : CheckCode::HEADER_PRESENCE,
                 PlaceKind::HEADER_VALUE, static_cast<char>(info.headerPlace), 0,
                 static_cast<uint32_t>(found));
    if (info.list) {
      s.add(s.headerLine[info.headerLine], place, where + std::to_string(s.headerCount[t]) + " " + noun +
                                               (s.headerCount[t] == 1 ? " record" : " records") +
                                               " announced, " + std::to_string(found) +
                                               " found" + expected);
    } else {
      s.add(s.headerLine[info.headerLine], place,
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
  s.add(line, place_at(CheckCode::FILE_UTF8, PlaceKind::FIRST_UTF8, 0, 0),
        "the file looks like UTF-8 (first here); expected the PC character set, code page "
        "865: convert it with iconv -f UTF-8 -t CP865 " +
            name + " >" + name + ".new && mv " + name + ".new " + name);
}

// The next free identifiers of header line 4 against the highest in use:
// a program that adds a record gives it the next one, which must be free.
void next_ids(CheckPass& s) {
  if (s.idFlagged) return;  // that finding comes first
  const Database& db = *current_database;
  struct Next {
    Section section;
    uint16_t next;
  };
  const Next nexts[4] = {{Section::BIKE, db.nextBikeId},
                         {Section::TRAIL, db.nextTrailId},
                         {Section::TYPE, db.nextTypeId},
                         {Section::ENTRY, db.nextEntryId}};
  for (int k = 0; k < 4; ++k) {
    uint16_t highest = 0;
    if (nexts[k].section == Section::ENTRY) {
      for (const EntryRefs& e : s.entries) highest = std::max(highest, e.id);
    } else {
      for (const IdLine& r : s.ids[section_index(nexts[k].section)]) highest = std::max(highest, r.id);
    }
    // With 65535 in use there is no free identifier above it to give.
    if (highest == 0 || nexts[k].next > highest || highest == UINT16_MAX) continue;
    const std::string noun = section_info(nexts[k].section).noun;
    const std::string wanted = std::to_string(highest + 1);
    s.add(s.headerLine[4],
          place_at(CheckCode::HEADER_NEXT_ID, PlaceKind::HEADER_VALUE, static_cast<char>(k + 1), 0,
                   static_cast<uint32_t>(highest) + 1),
          "header line 4, value " + std::to_string(k + 1) + ": the next free " + noun +
              " identifier " + std::to_string(nexts[k].next) + " is not above the highest in use, " +
              std::to_string(highest) + "; expected " + wanted + " or more");
  }
}

// The edits that turn a file saved as UTF-8 into code page 865: every
// sequence becomes its character's byte there, or '?' when the code page
// has no such character.
std::vector<CheckEdit> utf8_edits(FILE* f, const CheckScan& scan) {
  std::vector<CheckEdit> edits;
  CheckLineReader lines{f, &scan, {}};
  bool exists = true;
  for (int n = 1; exists; ++n) {
    const std::string_view line = lines.get(n, &exists);
    for (size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (c < 0xC2 || c > 0xF4) continue;
      const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (i + len > line.size()) continue;
      uint32_t code = c & (0x7F >> len);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(line[i + k]);
        ok = ok && b >= 0x80 && b <= 0xBF;
        code = code << 6 | (b & 0x3F);
      }
      if (!ok) continue;
      const int byte = code_page_byte(code);
      const int column = static_cast<int>(i) + 1;
      edits.push_back({n, column, column + static_cast<int>(len),
                       std::string(1, byte < 0 ? '?' : static_cast<char>(byte))});
      i += len - 1;
    }
  }
  return edits;
}

}  // namespace

int txt_check_items(FILE* f, const char* file_name, bool places, const CheckItemSink& sink) {
  CheckState state;
  check_current = &state;
  txt_read_hooks = &CHECK_HOOKS;
  struct Off {
    ~Off() {
      txt_read_hooks = nullptr;
      check_current = nullptr;
    }
  } off;
  const CheckScan scan = check_scan(f);
  state.across.utf8 = scan.utf8();
  const int utf8_first = state.across.utf8 ? check_line_at(f, scan, scan.firstUtf8) : 0;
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
    next_ids(last);
  }
  dropped_bytes(last, state.across.utf8);
  header_counts(state.across, last);
  character_set(last, utf8_first, file_name);

  int told = 0;
  CheckLineReader lines{f, &scan, {}};
  std::vector<CheckEdit> fix;
  last.findings.each([&](int at, const FindingPlace& place, std::string_view text) {
    CheckItem item;
    // An empty file has read no line yet: its findings are on the first.
    item.line = std::max(at, 1);
    item.code = place.code;
    item.text = text;
    fix.clear();
    if (places) {
      item.stored = lines.get(item.line, &item.lineExists);
      const CheckSpan span = check_place_span(place, item.stored, text);
      item.column = span.column;
      item.endColumn = span.endColumn;
      if (place.code == CheckCode::FILE_UTF8) {
        fix = utf8_edits(f, scan);
      } else {
        check_place_fix(place, item.stored, span, item.line, fix);
      }
    }
    item.fix = &fix;
    sink(item);
    ++told;
  });
  return told;
}

int txt_check_lines(FILE* f, const char* file_name, const CheckLineSink& sink) {
  std::string line;
  return txt_check_items(f, file_name, false, [&](const CheckItem& item) {
    check_brief_line(line, file_name, item);
    sink(line);
  });
}

std::vector<std::string> txt_check_stream(FILE* f, const char* file_name) {
  std::vector<std::string> lines;
  txt_check_lines(f, file_name, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}
