// The protocol's framing over a byte stream: each message is a header part
// of "Name: value" lines ending in CR LF, an empty line, and a body of the
// length the Content-Length header gives (JSON text in UTF-8).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

enum class FrameRead {
  MESSAGE,  // body holds the next message
  END,      // the stream ended between messages
  BROKEN,   // a header part without a usable length, or a stream that ends inside a message
};

// The largest body taken: a log of many megabytes still fits.
inline constexpr size_t FRAME_MAX_BODY = 256u << 20;

// Reads the next message from in into body. Header names are matched
// without regard to case; headers other than Content-Length are passed over;
// a line end of LF alone is taken as well as CR LF.
FrameRead lsp_read_frame(FILE* in, std::string& body);

// Writes body framed onto out and flushes it; false when writing fails.
bool lsp_write_frame(FILE* out, std::string_view body);
