// Framing of the protocol's messages.
#include "lsp/framing.h"

#include <cctype>
#include <cstdlib>

namespace {

// One header line without its line end; false at the end of the stream
// before any byte of it.
bool header_line(FILE* in, std::string& line, bool& ended) {
  line.clear();
  ended = false;
  for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    // A header line is short; a stream of bytes without a line end is no header.
    if (line.size() > 4096) return false;
    line += static_cast<char>(c);
  }
  ended = line.empty();
  return false;
}

bool named(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) !=
        std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

// The length a Content-Length value gives, or false.
bool length_of(std::string_view value, size_t& length) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty() || value.size() > 12) return false;
  length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    length = length * 10 + static_cast<size_t>(c - '0');
  }
  return length <= FRAME_MAX_BODY;
}

}  // namespace

FrameRead lsp_read_frame(FILE* in, std::string& body) {
  constexpr std::string_view CONTENT_LENGTH = "Content-Length";
  bool have_length = false;
  size_t length = 0;
  std::string line;
  bool first = true;
  for (;;) {
    bool ended = false;
    if (!header_line(in, line, ended)) return first && ended ? FrameRead::END : FrameRead::BROKEN;
    if (line.empty()) {
      // Empty lines before a message's headers are passed over.
      if (first) continue;
      break;
    }
    first = false;
    if (named(line, CONTENT_LENGTH)) {
      if (!length_of(std::string_view(line).substr(CONTENT_LENGTH.size() + 1), length)) {
        return FrameRead::BROKEN;
      }
      have_length = true;
    }
  }
  if (!have_length) return FrameRead::BROKEN;
  body.resize(length);
  if (length > 0 && std::fread(body.data(), 1, length, in) != length) return FrameRead::BROKEN;
  return FrameRead::MESSAGE;
}

bool lsp_write_frame(FILE* out, std::string_view body) {
  std::fprintf(out, "Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), out);
  return std::fflush(out) == 0 && !std::ferror(out);
}
