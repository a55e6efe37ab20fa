/*
 * Edits blank-padded strings inside the caller's buffer, shifting with memmove because source and
 * target can overlap. Trimming shortens the string, justifying keeps its length, and both leave an
 * all-blank text alone; centring writes to a second buffer and searching only reads.
 */
#include "util/text.h"

#include <cstring>

namespace {

bool is_blank(char c) { return c == ' '; }

}  // namespace

char* text_trim(char* s, int16_t mode) {
  if (mode != TRIM_LEADING && mode != TRIM_TRAILING && mode != TRIM_BOTH) return s;
  if (mode & TRIM_LEADING) {
    size_t first = 0;
    while (is_blank(s[first])) ++first;
    if (s[first] != '\0' && first > 0) std::memmove(s, s + first, std::strlen(s + first) + 1);
  }
  if (mode & TRIM_TRAILING) {
    size_t n = std::strlen(s);
    while (n > 0 && is_blank(s[n - 1])) --n;
    if (n > 0) s[n] = '\0';
  }
  return s;
}

char* text_left_justify(char* s) {
  size_t lead = 0;
  while (is_blank(s[lead])) ++lead;
  if (lead == 0 || s[lead] == '\0') return s;
  size_t rest = std::strlen(s + lead);
  std::memmove(s, s + lead, rest);
  // The terminator never moves: "  ab" has lead 2 and rest 2, and becomes "ab  ".
  std::memset(s + rest, ' ', lead);
  return s;
}

char* text_right_justify(char* s) {
  size_t n = std::strlen(s);
  size_t end = n;
  while (end > 0 && is_blank(s[end - 1])) --end;
  if (end == n || end == 0) return s;
  size_t trail = n - end;
  std::memmove(s + trail, s, end);
  std::memset(s, ' ', trail);
  return s;
}

const char* text_center(const char* text, char* buf, int16_t width) {
  size_t n = std::strlen(text);
  // The sign is tested before the cast, which would turn a negative width into a huge one.
  if (width < 0 || n >= static_cast<size_t>(width)) return text;
  size_t pad = static_cast<size_t>(width) - n;
  std::memset(buf, ' ', pad / 2);
  std::memcpy(buf + pad / 2, text, n);
  std::memset(buf + pad / 2 + n, ' ', pad - pad / 2);
  buf[width] = '\0';
  return buf;
}

int16_t text_find(const char* s, const char* text, int16_t start) {
  if (start < 0) return -1;
  size_t len = std::strlen(s);
  size_t tlen = std::strlen(text);
  for (size_t k = static_cast<size_t>(start); k < len; ++k) {
    // An empty text matches at once, as zero characters compare equal, but only while start is
    // below the length of s.
    if (std::strncmp(s + k, text, tlen) == 0) return static_cast<int16_t>(k);
  }
  return -1;
}
