// The findings of a pass, held compactly until they are printed. A finding
// is its line, its code and where on the line it stands, and its text; the text is kept in two parts: the part up to
// its last "; expected " in blocks of bytes shared by all the findings
// (a text equal to one of the last few added is kept once), and the rest,
// of which a log has only a few different ones, once in a table. A finding
// then costs 24 bytes and the few bytes of what is its own.
//
// The findings print in the order of lines, and those of one line in the
// order they were added, repeats in a row removed; a line prints at most
// FINDINGS_PER_LINE of them, then one finding that counts the rest. The
// list applies that bound itself whenever it has doubled, so that what it
// holds is bounded by the lines that have findings, whatever the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/check_codes.h"

// Findings printed for one line at most; the rest are counted in one
// finding after them.
inline constexpr int FINDINGS_PER_LINE = 16;

// How a finding's span is found on its stored line once the findings
// print: the reader sees lines through pieces that drop control bytes and
// cut long lines, so the column it had is a hint that the line confirms.
enum class PlaceKind : uint8_t {
  LINE,          // the whole line
  KEY,           // the key and its '='
  VALUE,         // the key and its value
  DECIMAL,       // a plain number, its ',' and the digits after it
  BRACE,         // a '{'
  EQUALS,        // the line's first '='
  HEADER_VALUE,  // value `key` (from 1) of a header line
  REFERENCE,     // value `extra` (from 0) of the tuple of `key`
  BYTE,          // the first byte `extra`
  BLOCK_WIDTH,   // a description line from its character `extra` + 1
  GAP,           // the text a finding quotes first, between two fields
  FIRST_UTF8,    // the line's first UTF-8 sequence
};

struct FindingPlace {
  CheckCode code = CheckCode::MORE_FINDINGS;
  PlaceKind kind = PlaceKind::LINE;
  char key = 0;
  uint32_t hint = 0;   // the column the reader had (from 1), or 0 when unknown
  uint32_t extra = 0;  // by kind; and a value the fix writes (a count)
};

struct CheckFinding {
  int line;
  uint32_t head;  // offset of its first part in the block (a count for MORE)
  uint32_t tail;  // its last part in the table, or MORE
  FindingPlace place;
};

// A record that stands for findings of its line left out, head of them;
// the record after it holds the last of them, for the repeats after it.
inline constexpr uint32_t MORE = UINT32_MAX;

// Receives each finding to print: its line, its place and its text.
using FindingSink = std::function<void(int line, const FindingPlace& place, std::string_view text)>;

struct CheckFindings {
  // Adds the finding at line (0 before the first line is read).
  void add(int line, const FindingPlace& place, std::string_view text);
  // Adds the findings of other after these, in their order.
  void append(const CheckFindings& other);
  void clear();
  bool empty() const { return list.empty(); }

  // Gives sink the findings to print in their order, the bound applied
  // (line 0 printed as line 1, as one line with it).
  void each(const FindingSink& sink);

 private:
  std::deque<CheckFinding> list;
  bool sorted = true;  // the list is in the order of lines
  // Each first part: its size (7 bits a byte), then its bytes; an offset
  // is the block's number, then 16 bits of place in it.
  std::vector<std::string> heads;
  std::vector<std::string> tails;
  std::unordered_map<std::string, uint32_t> tailIds;
  uint32_t lastTail = 0;  // the tail given last
  uint32_t recent[4] = {};  // the heads added last, to keep a repeat once
  size_t recentSize[4] = {};  // and their sizes
  size_t recentCount = 0;
  size_t recentNext = 0;
  size_t compactAt = 0;  // the size at which the bound is next applied

  uint32_t keep_head(std::string_view head);
  uint32_t keep_tail(std::string_view tail);
  uint32_t keep_new_tail(std::string_view tail);
  std::string_view head_at(uint32_t at) const;
  std::string text_of(const CheckFinding& f) const;
  void put_text(std::string& out, const CheckFinding& f) const;
  void add_more(int line, uint32_t count, const FindingPlace& place, std::string_view last);
  void sweep(const FindingSink& sink,
             const std::function<void(int line, uint32_t count, const FindingPlace& place,
                                      const std::string& last)>& more);
  void compact();
};
