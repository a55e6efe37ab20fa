#include "dump/json_out.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dump/float_chars.h"

namespace {

[[gnu::always_inline]] inline void put(JsonOut& out, const char* data, size_t n) {
  if (out.sink != nullptr) {
    dump_put(*out.sink, data, n);
  } else {
    out.text.append(data, n);
  }
}

[[gnu::always_inline]] inline void put(JsonOut& out, std::string_view s) {
  put(out, s.data(), s.size());
}

// Up to most bytes that fill writes at the place it is given and returns
// the end of: straight into the buffer, or through a local one.
template <typename Fill>
[[gnu::always_inline]] inline void put_filled(JsonOut& out, size_t most, Fill fill) {
  if (out.sink != nullptr) {
    DumpOut& d = *out.sink;
    if (DUMP_OUT_SIZE - d.used < most) dump_flush(d);
    d.used = static_cast<size_t>(fill(d.bytes + d.used) - d.bytes);
  } else {
    char buf[256];
    out.text.append(buf, static_cast<size_t>(fill(buf) - buf));
  }
}

[[gnu::always_inline]] inline void put(JsonOut& out, char c) {
  if (out.sink != nullptr) {
    dump_char(*out.sink, c);
  } else {
    out.text += c;
  }
}

void newline(JsonOut& out) {
  // A line break and up to 32 levels of indentation at once.
  static constexpr char spaces[] =
      "\n                                                                ";
  size_t n = 2 * out.levels.size();
  put(out, spaces, 1);
  while (n > 0) {
    const size_t k = n < sizeof spaces - 2 ? n : sizeof spaces - 2;
    put(out, spaces + 1, k);
    n -= k;
  }
}

// Separates a new member or element from the one before it.
void next_item(JsonOut& out) {
  if (out.levels.empty()) return;
  JsonOut::Level& level = out.levels.back();
  if (!level.empty) {
    if (level.oneLine) {
      put(out, ", ");
    } else {
      put(out, ',');
    }
  }
  if (!level.oneLine) newline(out);
  level.empty = false;
}

// In an array each value starts its own element; in an object json_key has
// already placed the member.
void start_value(JsonOut& out) {
  if (!out.levels.empty() && out.levels.back().close == ']') next_item(out);
}

void begin(JsonOut& out, char open, char close, bool inline_elements) {
  start_value(out);
  put(out, open);
  out.levels.push_back({close, inline_elements, true});
}

// Whether a character stands for itself inside a JSON string.
constexpr bool plain(unsigned char u) { return u >= 0x20 && u != '"' && u != '\\' && u != 0x7F; }

// The escape of a character that is not plain.
void put_escape(JsonOut& out, char c) {
  switch (c) {
    case '"':
      put(out, "\\\"");
      return;
    case '\\':
      put(out, "\\\\");
      return;
    case '\n':
      put(out, "\\n");
      return;
    case '\r':
      put(out, "\\r");
      return;
    case '\t':
      put(out, "\\t");
      return;
    default: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
      put(out, buf, 6);
    }
  }
}

// utf8 between the quotes: runs of plain characters at once.
void put_escaped(JsonOut& out, std::string_view utf8) {
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const char* run = p;
    while (p < end && plain(static_cast<unsigned char>(*p))) ++p;
    if (p > run) put(out, run, static_cast<size_t>(p - run));
    if (p < end) put_escape(out, *p++);
  }
}

bool all_plain(std::string_view s) {
  for (char c : s) {
    if (!plain(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

void json_key(JsonOut& out, std::string_view key) {
  // A member's separator, indentation and plain key are put in one piece.
  const size_t indent = 2 * out.levels.size();
  if (key.size() <= 64 && indent <= 80 && all_plain(key)) {
    put_filled(out, 160, [&](char* p) {
      if (!out.levels.empty()) {
        JsonOut::Level& level = out.levels.back();
        if (!level.empty) *p++ = ',';
        if (!level.empty && level.oneLine) *p++ = ' ';
        if (!level.oneLine) {
          *p++ = '\n';
          std::memset(p, ' ', indent);
          p += indent;
        }
        level.empty = false;
      }
      *p++ = '"';
      std::memcpy(p, key.data(), key.size());
      p += key.size();
      std::memcpy(p, "\": ", 3);
      return p + 3;
    });
    return;
  }
  next_item(out);
  put(out, '"');
  put_escaped(out, key);
  put(out, "\": ");
}

void json_begin_object(JsonOut& out) { begin(out, '{', '}', false); }

void json_begin_array(JsonOut& out, bool inline_elements) { begin(out, '[', ']', inline_elements); }

void json_end(JsonOut& out) {
  if (out.levels.empty()) return;
  JsonOut::Level level = out.levels.back();
  out.levels.pop_back();
  if (!level.empty && !level.oneLine) newline(out);
  put(out, level.close);
}

void json_string(JsonOut& out, std::string_view utf8) {
  start_value(out);
  put(out, '"');
  put_escaped(out, utf8);
  put(out, '"');
}

void json_cp865(JsonOut& out, std::string_view bytes, const Cp865Table& cp865) {
  start_value(out);
  put(out, '"');
  unsigned all = 0xFF;
  for (char c : bytes) all &= cp865.kind[static_cast<unsigned char>(c)];
  if (all & CP865_JSON_PLAIN) {
    put(out, bytes.data(), bytes.size());
    put(out, '"');
    return;
  }
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  while (p < end) {
    // A byte that is its own UTF-8 and plain goes out with its run.
    const char* run = p;
    while (p < end && (cp865.kind[static_cast<unsigned char>(*p)] & CP865_JSON_PLAIN)) ++p;
    if (p > run) put(out, run, static_cast<size_t>(p - run));
    if (p < end) put_escaped(out, cp865.utf8[static_cast<unsigned char>(*p++)]);
  }
  put(out, '"');
}

void json_int(JsonOut& out, int64_t v) {
  start_value(out);
  put_filled(out, 24, [v](char* p) { return std::to_chars(p, p + 24, v).ptr; });
}

void json_bool(JsonOut& out, bool v) {
  start_value(out);
  put(out, v ? std::string_view("true") : std::string_view("false"));
}

void json_null(JsonOut& out) {
  start_value(out);
  put(out, "null");
}

void json_float(JsonOut& out, float v) {
  if (std::isnan(v)) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "NaN(0x%08X)", std::bit_cast<uint32_t>(v));
    json_string(out, buf);
    return;
  }
  if (std::isinf(v)) {
    json_string(out, v > 0 ? "Infinity" : "-Infinity");
    return;
  }
  start_value(out);
  put_filled(out, FLOAT_CHARS, [v](char* p) { return float_chars(p, v); });
}

void json_raw(JsonOut& out, std::string_view bytes) { put(out, bytes); }

std::string json_quote(std::string_view utf8) {
  JsonOut out;
  json_string(out, utf8);
  return std::move(out.text);
}
