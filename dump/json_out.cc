#include "dump/json_out.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

void newline(JsonOut& out) {
  out.text += '\n';
  out.text.append(2 * out.levels.size(), ' ');
}

// Separates a new member or element from the one before it.
void next_item(JsonOut& out) {
  if (out.levels.empty()) return;
  JsonOut::Level& level = out.levels.back();
  if (!level.empty) out.text += level.oneLine ? ", " : ",";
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
  out.text += open;
  out.levels.push_back({close, inline_elements, true});
}

}  // namespace

void json_key(JsonOut& out, std::string_view key) {
  next_item(out);
  out.text += json_quote(key);
  out.text += ": ";
}

void json_begin_object(JsonOut& out) { begin(out, '{', '}', false); }

void json_begin_array(JsonOut& out, bool inline_elements) { begin(out, '[', ']', inline_elements); }

void json_end(JsonOut& out) {
  if (out.levels.empty()) return;
  JsonOut::Level level = out.levels.back();
  out.levels.pop_back();
  if (!level.empty && !level.oneLine) newline(out);
  out.text += level.close;
}

void json_string(JsonOut& out, std::string_view utf8) {
  start_value(out);
  out.text += json_quote(utf8);
}

void json_int(JsonOut& out, int64_t v) {
  start_value(out);
  out.text += std::to_string(v);
}

void json_bool(JsonOut& out, bool v) {
  start_value(out);
  out.text += v ? "true" : "false";
}

void json_null(JsonOut& out) {
  start_value(out);
  out.text += "null";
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
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // 32 characters hold every shortest float text ("-1.17549435e-38" is 15).
  out.text.append(buf, ec == std::errc() ? end : buf);
}

std::string json_quote(std::string_view utf8) {
  std::string q = "\"";
  for (char c : utf8) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        q += "\\\"";
        break;
      case '\\':
        q += "\\\\";
        break;
      case '\n':
        q += "\\n";
        break;
      case '\r':
        q += "\\r";
        break;
      case '\t':
        q += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          q += buf;
        } else {
          q += c;
        }
    }
  }
  q += '"';
  return q;
}
