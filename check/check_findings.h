// The findings of a pass, held compactly until they are printed. A finding
// is its line and its text; the text is kept in two parts: the part up to
// its last "; expected " in blocks of bytes shared by all the findings
// (a text equal to one of the last few added is kept once), and the rest,
// of which a log has only a few different ones, once in a table. A finding
// then costs 12 bytes and the few bytes of what is its own.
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

// Findings printed for one line at most; the rest are counted in one
// finding after them.
inline constexpr int FINDINGS_PER_LINE = 16;

struct CheckFinding {
  int line;
  uint32_t head;  // offset of its first part in the block (a count for MORE)
  uint32_t tail;  // its last part in the table, or MORE
};

// A record that stands for findings of its line left out, head of them;
// the record after it holds the last of them, for the repeats after it.
inline constexpr uint32_t MORE = UINT32_MAX;

// Receives each finding to print: its line and its text.
using FindingSink = std::function<void(int line, std::string_view text)>;

struct CheckFindings {
  // Adds the finding at line (0 before the first line is read).
  void add(int line, std::string_view text);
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
  size_t recentCount = 0;
  size_t recentNext = 0;
  size_t compactAt = 0;  // the size at which the bound is next applied

  uint32_t keep_head(std::string_view head);
  uint32_t keep_tail(std::string_view tail);
  uint32_t keep_new_tail(std::string_view tail);
  std::string_view head_at(uint32_t at) const;
  std::string text_of(const CheckFinding& f) const;
  void add_more(int line, uint32_t count, std::string_view last);
  void sweep(const FindingSink& sink,
             const std::function<void(int line, uint32_t count, const std::string& last)>& more);
  void compact();
};
