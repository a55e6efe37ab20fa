// The compact list of a pass's findings and the bound on each line's.
#include "check/check_findings.h"

#include <algorithm>

#include "msg/message_line.h"

namespace {

constexpr std::string_view EXPECTED = "; expected ";
constexpr size_t COMPACT_MIN = 64 * 1024;  // records before the bound is first applied
constexpr size_t HEAD_BLOCK = 64 * 1024;   // bytes of a block of heads; offsets in it are 16 bits

int printed_line(int line) { return std::max(line, 1); }

bool by_line(const CheckFinding& a, const CheckFinding& b) { return a.line < b.line; }

std::string more_text(uint32_t count) {
  return "... and " + std::to_string(count) +
         " more findings on this line, not shown; expected fewer faults on one line (at most " +
         std::to_string(FINDINGS_PER_LINE) + " are shown)";
}

}  // namespace

uint32_t CheckFindings::keep_head(std::string_view head) {
  for (size_t i = 0; i < recentCount; ++i) {
    if (recentSize[i] == head.size() && head_at(recent[i]) == head) return recent[i];
  }
  char size[8];
  size_t sizeBytes = 0;
  for (size_t n = head.size(); true; n >>= 7) {
    size[sizeBytes++] = static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
    if (n < 0x80) break;
  }
  // Blocks of a fixed size, not one that doubles: what a block holds never
  // moves, and no more than one block is room to spare. A head longer than
  // a block has one of its own.
  const size_t need = sizeBytes + head.size();
  if (heads.empty() || heads.back().size() + need > HEAD_BLOCK) {
    // Offsets are 32 bits: more blocks would be a log of many gigabytes
    // of faults.
    if (heads.size() >= (size_t{1} << 16)) out_of_memory();
    heads.emplace_back().reserve(std::max(HEAD_BLOCK, need));
  }
  std::string& block = heads.back();
  const auto at = static_cast<uint32_t>((heads.size() - 1) << 16 | block.size());
  block.append(size, sizeBytes);
  block += head;
  recent[recentNext] = at;
  recentSize[recentNext] = head.size();
  recentNext = (recentNext + 1) % 4;
  recentCount = std::max(recentCount, recentNext == 0 ? size_t{4} : recentNext);
  return at;
}

std::string_view CheckFindings::head_at(uint32_t at) const {
  const std::string& block = heads[at >> 16];
  size_t n = 0;
  size_t p = at & 0xFFFF;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(block[p++]);
    n |= static_cast<size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  return std::string_view(block).substr(p, n);
}

uint32_t CheckFindings::keep_tail(std::string_view tail) {
  // Findings in a row mostly share their last part.
  if (lastTail < tails.size() && tails[lastTail] == tail) return lastTail;
  lastTail = keep_new_tail(tail);
  return lastTail;
}

uint32_t CheckFindings::keep_new_tail(std::string_view tail) {
  const std::string key(tail);
  const auto found = tailIds.find(key);
  if (found != tailIds.end()) return found->second;
  const auto id = static_cast<uint32_t>(tails.size());
  tails.push_back(key);
  tailIds.emplace(key, id);
  return id;
}

std::string CheckFindings::text_of(const CheckFinding& f) const {
  std::string text;
  put_text(text, f);
  return text;
}

void CheckFindings::put_text(std::string& out, const CheckFinding& f) const {
  out.assign(head_at(f.head));
  out += tails[f.tail];
}

void CheckFindings::add(int line, const FindingPlace& place, std::string_view text) {
  const size_t cut = text.rfind(EXPECTED);
  const size_t split = cut == std::string_view::npos ? text.size() : cut;
  const CheckFinding f{line, keep_head(text.substr(0, split)), keep_tail(text.substr(split)),
                       place};
  if (!list.empty() && line < list.back().line) sorted = false;
  list.push_back(f);
  if (list.size() >= std::max(compactAt, COMPACT_MIN)) compact();
}

void CheckFindings::add_more(int line, uint32_t count, const FindingPlace& place,
                             std::string_view last) {
  if (!list.empty() && line < list.back().line) sorted = false;
  list.push_back({line, count, MORE, {}});
  add(line, place, last);
}

void CheckFindings::append(const CheckFindings& other) {
  for (size_t i = 0; i < other.list.size(); ++i) {
    const CheckFinding& f = other.list[i];
    if (f.tail == MORE) {
      const CheckFinding& last = other.list[++i];
      add_more(f.line, f.head, last.place, other.text_of(last));
    } else {
      add(f.line, f.place, other.text_of(f));
    }
  }
}

void CheckFindings::clear() {
  if (!list.empty() || !heads.empty()) *this = CheckFindings{};
}

// Per printed line, in order: repeats in a row dropped, the first
// FINDINGS_PER_LINE to sink, the number of the others and the last of
// them to more.
void CheckFindings::sweep(
    const FindingSink& sink,
    const std::function<void(int line, uint32_t count, const FindingPlace& place,
                             const std::string& last)>& more) {
  if (!sorted) std::stable_sort(list.begin(), list.end(), by_line);
  sorted = true;
  size_t i = 0;
  std::string last;
  std::string text;
  while (i < list.size()) {
    const int line = printed_line(list[i].line);
    int shown = 0;
    uint64_t left = 0;
    last.clear();
    const CheckFinding* lastFinding = nullptr;
    for (; i < list.size() && printed_line(list[i].line) == line; ++i) {
      const CheckFinding& f = list[i];
      if (f.tail == MORE) {
        left += f.head;
        lastFinding = &list[++i];
        put_text(last, *lastFinding);
        continue;
      }
      // The same parts make the same text.
      if (lastFinding != nullptr && f.head == lastFinding->head && f.tail == lastFinding->tail) {
        continue;
      }
      put_text(text, f);
      lastFinding = &f;
      if (text == last) continue;
      last.swap(text);  // both keep their room for the next findings
      if (shown < FINDINGS_PER_LINE) {
        ++shown;
        sink(f.line, f.place, last);
      } else {
        ++left;
      }
    }
    if (left > 0) {
      more(line, static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX - 1)),
           lastFinding->place, last);
    }
  }
}

// Applies the bound when a line holds more findings than it prints, so
// that the list holds at most the printed ones and a count per line.
void CheckFindings::compact() {
  if (!sorted) std::stable_sort(list.begin(), list.end(), by_line);
  sorted = true;
  size_t run = 0;
  bool over = false;
  for (size_t i = 0; i < list.size() && !over; ++i) {
    run = i > 0 && printed_line(list[i].line) == printed_line(list[i - 1].line) ? run + 1 : 1;
    over = run > FINDINGS_PER_LINE + 2;
  }
  if (over) {
    CheckFindings kept;
    kept.compactAt = SIZE_MAX;  // this sweep's result is final
    sweep([&](int line, const FindingPlace& place, std::string_view text) {
            kept.add(line, place, text);
          },
          [&](int line, uint32_t count, const FindingPlace& place, const std::string& last) {
            kept.add_more(line, count, place, last);
          });
    kept.compactAt = 0;
    *this = std::move(kept);
  }
  compactAt = 2 * list.size();
}

void CheckFindings::each(const FindingSink& sink) {
  sweep(sink, [&](int line, uint32_t count, const FindingPlace& /*place*/,
                  const std::string& /*last*/) {
    sink(line, FindingPlace{CheckCode::MORE_FINDINGS, PlaceKind::LINE, 0, 0, 0}, more_text(count));
  });
}
