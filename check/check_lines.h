// The log's bytes as the check needs them beside the reader: one scan at
// the start tells how its bytes from 0x80 up fall (is it UTF-8?) and where
// its lines are (a line count at every chunk), and afterwards any line's
// stored bytes are read back for the findings' places and excerpts, in
// order of lines at the cost of one more read of the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct CheckScan {
  long size = 0;
  long firstUtf8 = -1;  // offset of the first UTF-8 sequence, or -1
  uint64_t high = 0;         // bytes from 0x80 up
  uint64_t inSequences = 0;  // of them, those that form UTF-8 sequences of 2-4 bytes
  // Where each chunk of the scan begins, and the line its first byte is on.
  std::vector<long> chunkOffset;
  std::vector<int> chunkLine;

  // A file is taken for UTF-8 when at least three in four of its high
  // bytes form sequences. Code page 865 text seldom forms one by chance
  // (its letters are single bytes that UTF-8 cannot begin with and
  // follow), and a file saved as UTF-8 holds nothing else, but for a byte
  // or two typed otherwise.
  bool utf8() const { return inSequences > 0 && inSequences * 4 >= high * 3; }
};

// Scans the stream f from its start.
CheckScan check_scan(FILE* f);

// The line of the byte at offset, by the scan.
int check_line_at(FILE* f, const CheckScan& scan, long offset);

// The stored lines of a scanned stream, read back. A line's bytes are
// those before its '\n', a '\r' before it excluded.
struct CheckLineReader {
  FILE* f;
  const CheckScan* scan;
  std::string buf;      // bytes of the file from bufStart
  long bufStart = 0;
  long lineStart = 0;   // offset of line `line`'s first byte, or -1 past the end
  int line = 1;
  bool valid = false;   // lineStart holds line's place

  // Line n (from 1); empty when the file has no such line (as an empty
  // line, which exists tells apart).
  std::string_view get(int n, bool* exists = nullptr);
  // The offset of line n's first byte, or -1 when the file has no such line.
  long start_of(int n);

 private:
  std::string_view window(long from, size_t want);
  long next_line_start(long from);
};
