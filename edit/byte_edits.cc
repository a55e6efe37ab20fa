// Applying byte edits, and printing them as a unified diff: each edit is
// widened to the whole lines it touches, edits that share a line become one
// change, and changes closer than twice the context share a hunk.
#include "edit/byte_edits.h"

#include <algorithm>

namespace {

constexpr size_t CONTEXT = 3;

void sort_edits(std::vector<ByteEdit>& edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const ByteEdit& a, const ByteEdit& b) { return a.offset < b.offset; });
}

struct Lines {
  std::vector<size_t> starts;  // where each line begins; one more entry: the end
  size_t count() const { return starts.size() - 1; }
  size_t line_of(size_t offset) const {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                               starts.begin()) - 1;
  }
};

Lines index_lines(std::string_view b) {
  Lines l;
  l.starts.push_back(0);
  for (size_t i = 0; i < b.size(); ++i) {
    if (b[i] == '\n' && i + 1 < b.size()) l.starts.push_back(i + 1);
  }
  if (!b.empty()) {
    l.starts.push_back(b.size());
  }
  return l;
}

// A change of whole lines: old lines [first, last) become the new text.
struct Change {
  size_t first;
  size_t last;
  std::vector<ByteEdit> edits;
  std::string newText;
};

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    const size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

void put_line(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

std::string range(size_t start, size_t count) {
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

}  // namespace

std::string edit_apply(std::string_view bytes, std::vector<ByteEdit> edits) {
  sort_edits(edits);
  std::string out;
  size_t at = 0;
  for (const ByteEdit& e : edits) {
    out.append(bytes.substr(at, e.offset - at));
    out += e.text;
    at = e.offset + e.length;
  }
  out.append(bytes.substr(at));
  return out;
}

std::string edit_unified_diff(std::string_view bytes, std::vector<ByteEdit> edits,
                              const std::string& name) {
  sort_edits(edits);
  const Lines lines = index_lines(bytes);
  const size_t n = lines.count();
  std::vector<Change> changes;
  for (const ByteEdit& e : edits) {
    if (e.length == 0 && e.text.empty()) continue;
    size_t first = e.offset >= bytes.size() ? n : lines.line_of(e.offset);
    size_t last = first;
    const bool at_line_start = first < n ? lines.starts[first] == e.offset : true;
    if (e.length > 0) {
      last = lines.line_of(e.offset + e.length - 1) + 1;
    } else if (!at_line_start || (!e.text.empty() && e.text.back() != '\n' && first < n)) {
      last = first + 1;
    }
    if (!changes.empty() && first <= changes.back().last) {
      changes.back().last = std::max(changes.back().last, last);
    } else {
      changes.push_back({first, last, {}, {}});
    }
    changes.back().edits.push_back(e);
  }
  for (Change& c : changes) {
    const size_t begin = lines.starts[std::min(c.first, n)];
    const size_t end = lines.starts[std::min(c.last, n)];
    for (ByteEdit& e : c.edits) e.offset -= begin;
    c.newText = edit_apply(bytes.substr(begin, end - begin), c.edits);
    // Lines a rewritten record keeps as they were are context, as diff shows them.
    const std::vector<std::string_view> old_lines = split(bytes.substr(begin, end - begin));
    const std::vector<std::string_view> new_lines = split(c.newText);
    size_t head = 0;
    while (head < old_lines.size() && head < new_lines.size() && old_lines[head] == new_lines[head]) ++head;
    size_t tail = 0;
    while (tail + head < old_lines.size() && tail + head < new_lines.size() &&
           old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail]) {
      ++tail;
    }
    std::string kept;
    for (size_t i = head; i + tail < new_lines.size(); ++i) kept += new_lines[i];
    c.first += head;
    c.last -= tail;
    c.newText = kept;
  }
  changes.erase(std::remove_if(changes.begin(), changes.end(),
                               [](const Change& c) { return c.first == c.last && c.newText.empty(); }),
                changes.end());
  if (changes.empty()) return "";
  std::string out = "--- " + name + "\n+++ " + name + "\n";
  long delta = 0;  // new lines less old lines before the hunk
  for (size_t i = 0; i < changes.size();) {
    size_t j = i;  // the hunk holds changes i to j
    while (j + 1 < changes.size() && changes[j + 1].first - changes[j].last <= 2 * CONTEXT) ++j;
    const size_t from = changes[i].first > CONTEXT ? changes[i].first - CONTEXT : 0;
    const size_t to = std::min(n, changes[j].last + CONTEXT);
    std::string body;
    size_t old_count = 0;
    size_t new_count = 0;
    size_t line = from;
    for (size_t k = i; k <= j; ++k) {
      for (; line < changes[k].first; ++line, ++old_count, ++new_count) {
        put_line(body, ' ', bytes.substr(lines.starts[line], lines.starts[line + 1] - lines.starts[line]));
      }
      for (; line < changes[k].last; ++line, ++old_count) {
        put_line(body, '-', bytes.substr(lines.starts[line], lines.starts[line + 1] - lines.starts[line]));
      }
      for (std::string_view l : split(changes[k].newText)) {
        put_line(body, '+', l);
        ++new_count;
      }
    }
    for (; line < to; ++line, ++old_count, ++new_count) {
      put_line(body, ' ', bytes.substr(lines.starts[line], lines.starts[line + 1] - lines.starts[line]));
    }
    out += "@@ -" + range(from, old_count) + " +" +
           range(static_cast<size_t>(static_cast<long>(from) + delta), new_count) + " @@\n";
    out += body;
    delta += static_cast<long>(new_count) - static_cast<long>(old_count);
    i = j + 1;
  }
  return out;
}
