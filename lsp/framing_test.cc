// The protocol's framing: reading messages out of a byte stream, and
// writing them so they read back.
#include "lsp/framing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Closes the stream when read_all returns, whichever read ended the loop.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// One call of lsp_read_frame as the tests compare it; body is filled only for MESSAGE.
struct Read {
  FrameRead result;
  std::string body;
};

// Every read of input until one that is not a message.
std::vector<Read> read_all(const std::string& input) {
  // fmemopen may refuse a size of zero, so an empty input is read from an empty temporary file.
  // The const_cast does no harm because mode "r" never writes to the buffer, which has to outlive
  // the stream.
  std::unique_ptr<FILE, FileCloser> in(
      input.empty() ? std::tmpfile()
                    : fmemopen(const_cast<char*>(input.data()), input.size(), "r"));
  std::vector<Read> reads;
  for (;;) {
    std::string body;
    const FrameRead r = lsp_read_frame(in.get(), body);
    // A body cut short leaves the string already resized and partly filled, so it is recorded as
    // empty for any result but MESSAGE.
    reads.push_back({r, r == FrameRead::MESSAGE ? body : ""});
    // Stops at END or BROKEN, so each list of reads closes with exactly one of them.
    if (r != FrameRead::MESSAGE) return reads;
  }
}

// reads holds the expected results in order, the closing END or BROKEN included.
struct Case {
  const char* name;
  std::string input;
  std::vector<Read> reads;
};

// One past the limit is 268435457, nine digits, so it passes the check on the number's width and
// is refused by the size limit itself.
const std::string BIG = std::to_string(FRAME_MAX_BODY + 1);

// In the byte-count case, two quotes, r, x and y take five bytes and Æ and ø two each, making 9.
// The body of 22 is CR LF, 18 characters of header text and CR LF; the CR LF left over is passed
// over as an empty line, so the next read is END. A stream that stops after a complete header line
// is BROKEN, not END, because a message had begun.
TEST(LspFraming, ReadsMessagesAsTheirHeadersFrameThem) {
  const std::vector<Case> cases = {
      // Messages.
      {"one message",
       "Content-Length: 2\r\n\r\n{}",
       {{FrameRead::MESSAGE, "{}"}, {FrameRead::END, ""}}},
      {"two in a row",
       "Content-Length: 1\r\n\r\n1Content-Length: 3\r\n\r\n[2]",
       {{FrameRead::MESSAGE, "1"}, {FrameRead::MESSAGE, "[2]"}, {FrameRead::END, ""}}},
      {"the length counts bytes, not characters",
       "Content-Length: 9\r\n\r\n\"\xC3\x86r\xC3\xB8\"xy",
       {{FrameRead::MESSAGE, "\"\xC3\x86r\xC3\xB8\"xy"}, {FrameRead::END, ""}}},
      {"a body holding a line end and a header's text",
       "Content-Length: 22\r\n\r\n\r\nContent-Length: 99\r\n\r\n",
       {{FrameRead::MESSAGE, "\r\nContent-Length: 99\r\n"}, {FrameRead::END, ""}}},
      {"an empty body",
       "Content-Length: 0\r\n\r\n",
       {{FrameRead::MESSAGE, ""}, {FrameRead::END, ""}}},
      // Headers.
      {"other headers passed over",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\nok",
       {{FrameRead::MESSAGE, "ok"}, {FrameRead::END, ""}}},
      {"the name in any case",
       "content-length: 2\r\n\r\nok",
       {{FrameRead::MESSAGE, "ok"}, {FrameRead::END, ""}}},
      {"blanks around the number",
       "Content-Length:   2 \r\n\r\nok",
       {{FrameRead::MESSAGE, "ok"}, {FrameRead::END, ""}}},
      {"LF alone ends a header line",
       "Content-Length: 2\n\nok",
       {{FrameRead::MESSAGE, "ok"}, {FrameRead::END, ""}}},
      {"empty lines before a message",
       "\r\n\r\nContent-Length: 2\r\n\r\nok",
       {{FrameRead::MESSAGE, "ok"}, {FrameRead::END, ""}}},
      // The end, and broken frames.
      {"an empty stream", "", {{FrameRead::END, ""}}},
      {"no Content-Length", "Content-Type: x\r\n\r\n{}", {{FrameRead::BROKEN, ""}}},
      {"a length that is no number", "Content-Length: two\r\n\r\n{}", {{FrameRead::BROKEN, ""}}},
      {"a negative length", "Content-Length: -2\r\n\r\n{}", {{FrameRead::BROKEN, ""}}},
      {"a length beyond the largest body",
       "Content-Length: " + BIG + "\r\n\r\n{}",
       {{FrameRead::BROKEN, ""}}},
      {"a body shorter than its length", "Content-Length: 5\r\n\r\n{}", {{FrameRead::BROKEN, ""}}},
      {"the stream ends in the headers", "Content-Length: 2\r\n", {{FrameRead::BROKEN, ""}}},
      {"the stream ends in a header line", "Content-Len", {{FrameRead::BROKEN, ""}}},
      {"a header name without its colon", "Content-Length 2\r\n\r\nok", {{FrameRead::BROKEN, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Read> reads = read_all(c.input);
    // ASSERT leaves the test on a mismatch, so the loop below never indexes past the shorter list.
    ASSERT_EQ(reads.size(), c.reads.size());
    for (size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].result, c.reads[i].result) << "read " << i;
      EXPECT_EQ(reads[i].body, c.reads[i].body) << "read " << i;
    }
  }
}

// Ø takes two bytes in UTF-8, so the first body counts 10 though it shows nine characters. The
// second frame follows with nothing between, and an empty body still gets its header.
TEST(LspFraming, WritesAHeaderOfTheBodysByteLength) {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(lsp_write_frame(out, "{\"a\":\"\xC3\x98\"}"));
  EXPECT_TRUE(lsp_write_frame(out, ""));
  // open_memstream sets data and size only on a flush or close, so the stream is closed before
  // they are read. The buffer then belongs to the test, which copies it and frees it.
  std::fclose(out);
  const std::string written(data, size);
  std::free(data);
  EXPECT_EQ(written, "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\x98\"}Content-Length: 0\r\n\r\n");
}

}  // namespace
