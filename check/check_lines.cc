// The scan of a log's bytes before a check, and its lines read back.
#include "check/check_lines.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t SCAN_CHUNK = 64 * 1024;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
constexpr uint64_t LOW_BITS = 0x0101010101010101ull;

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The high bits set in a word of them (0x80 in each byte or 0), by a
// multiply: the bytes' sum lands in the top byte.
uint64_t high_count(uint64_t bits) { return ((bits >> 7) * LOW_BITS) >> 56; }

// The '\n' bytes in p[0, n), a word at a time.
uint64_t newlines(const unsigned char* p, size_t n) {
  uint64_t count = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, p + i, 8);
    const uint64_t x = w ^ (LOW_BITS * '\n');
    // The high bit of each byte of x that is not zero.
    const uint64_t nonzero = (((x & ~HIGH_BITS) + ~HIGH_BITS) | x) & HIGH_BITS;
    count += 8 - high_count(nonzero);
  }
  for (; i < n; ++i) count += p[i] == '\n' ? 1 : 0;
  return count;
}

}  // namespace

CheckScan check_scan(FILE* f) {
  CheckScan out;
  std::rewind(f);
  std::vector<unsigned char> buf(SCAN_CHUNK + 4);
  size_t carry = 0;
  long base = 0;  // offset of buf[0]
  uint64_t lines = 0;
  while (true) {
    const size_t n = std::fread(buf.data() + carry, 1, SCAN_CHUNK, f);
    out.chunkOffset.push_back(base + static_cast<long>(carry));
    out.chunkLine.push_back(static_cast<int>(std::min<uint64_t>(lines + 1, INT32_MAX)));
    lines += newlines(buf.data() + carry, n);
    const size_t total = carry + n;
    const bool end = n == 0;
    const size_t limit = end ? total : total - std::min<size_t>(total, 3);
    size_t i = 0;
    while (i < limit) {
      // Eight bytes at a time while none can begin a sequence: ASCII, and
      // the letters of code page 865 (all below 0xC0).
      if (i + 8 <= limit) {
        uint64_t word = 0;
        std::memcpy(&word, buf.data() + i, 8);
        if ((word & (word << 1) & HIGH_BITS) == 0) {
          out.high += high_count(word & HIGH_BITS);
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
          if (out.firstUtf8 < 0) out.firstUtf8 = base + static_cast<long>(i);
          out.high += len;
          out.inSequences += len;
          i += len;
          continue;
        }
      }
      ++out.high;
      ++i;
    }
    if (end) {
      out.size = base + static_cast<long>(total);
      return out;
    }
    carry = total - i;
    base += static_cast<long>(i);
    std::copy(buf.begin() + static_cast<long>(i), buf.begin() + static_cast<long>(total),
              buf.begin());
  }
}

int check_line_at(FILE* f, const CheckScan& scan, long offset) {
  const auto k = static_cast<size_t>(
      std::upper_bound(scan.chunkOffset.begin(), scan.chunkOffset.end(), offset) -
      scan.chunkOffset.begin());
  const size_t chunk = k == 0 ? 0 : k - 1;
  long from = scan.chunkOffset.empty() ? 0 : scan.chunkOffset[chunk];
  int line = scan.chunkOffset.empty() ? 1 : scan.chunkLine[chunk];
  std::fseek(f, from, SEEK_SET);
  for (; from < offset; ++from) {
    const int c = std::getc(f);
    if (c == EOF) break;
    if (c == '\n') ++line;
  }
  return line;
}

std::string_view CheckLineReader::window(long from, size_t want) {
  const long end = bufStart + static_cast<long>(buf.size());
  if (from < bufStart || from > end) {
    buf.clear();
    bufStart = from;
  }
  if (from + static_cast<long>(want) > bufStart + static_cast<long>(buf.size()) &&
      bufStart + static_cast<long>(buf.size()) < scan->size) {
    // Bytes before `from` are not needed again: lines are read forward.
    buf.erase(0, static_cast<size_t>(from - bufStart));
    bufStart = from;
    const size_t target = std::max(want, SCAN_CHUNK);
    // Another reader of the same stream may have moved it.
    std::fseek(f, bufStart + static_cast<long>(buf.size()), SEEK_SET);
    while (buf.size() < target) {
      const size_t had = buf.size();
      buf.resize(had + SCAN_CHUNK);
      const size_t n = std::fread(buf.data() + had, 1, SCAN_CHUNK, f);
      buf.resize(had + n);
      if (n == 0) break;
    }
  }
  const auto at = static_cast<size_t>(from - bufStart);
  return at <= buf.size() ? std::string_view(buf).substr(at) : std::string_view();
}

long CheckLineReader::next_line_start(long from) {
  // The bytes held already, before any more are read.
  const long end = bufStart + static_cast<long>(buf.size());
  if (from >= bufStart && from < end) {
    const char* p = buf.data() + (from - bufStart);
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - from));
    if (nl != nullptr) return from + (static_cast<const char*>(nl) - p) + 1;
    from = end;
  }
  while (from < scan->size) {
    const std::string_view w = window(from, SCAN_CHUNK);
    if (w.empty()) return -1;
    const void* nl = std::memchr(w.data(), '\n', w.size());
    if (nl != nullptr) return from + (static_cast<const char*>(nl) - w.data()) + 1;
    from += static_cast<long>(w.size());
  }
  return -1;
}

long CheckLineReader::start_of(int n) {
  if (n < 1) return -1;
  // From the chunk that holds the line's start, unless reading on from
  // the line before is nearer.
  const auto k = static_cast<size_t>(
      std::lower_bound(scan->chunkLine.begin(), scan->chunkLine.end(), n) -
      scan->chunkLine.begin());
  const bool jump = !valid || n < line || (k > 0 && scan->chunkLine[k - 1] > line);
  if (jump) {
    valid = true;
    if (k == 0) {
      lineStart = 0;
      line = 1;
    } else {
      lineStart = scan->chunkOffset[k - 1];
      line = scan->chunkLine[k - 1];
      // The chunk may begin inside its first line: its start is before.
      if (lineStart > 0) {
        lineStart = next_line_start(lineStart);
        // A chunk that begins right after a '\n' begins its line.
        const std::string_view prev = window(scan->chunkOffset[k - 1] - 1, 1);
        if (!prev.empty() && prev[0] == '\n') {
          lineStart = scan->chunkOffset[k - 1];
        } else {
          ++line;
        }
      }
    }
  }
  while (line < n && lineStart >= 0) {
    lineStart = next_line_start(lineStart);
    ++line;
  }
  return lineStart >= 0 && (lineStart < scan->size || (n == 1 && scan->size > 0)) ? lineStart : -1;
}

std::string_view CheckLineReader::get(int n, bool* exists) {
  const long start = start_of(n);
  if (exists != nullptr) *exists = start >= 0;
  if (start < 0) return {};
  size_t want = 256;
  while (true) {
    const std::string_view w = window(start, want);
    const size_t nl = w.find('\n');
    const bool whole = nl != std::string_view::npos ||
                       start + static_cast<long>(w.size()) >= scan->size;
    if (whole) {
      std::string_view text = w.substr(0, nl == std::string_view::npos ? w.size() : nl);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      return text;
    }
    want = w.size() * 2;
  }
}
