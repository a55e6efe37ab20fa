// The scanner shared by every reader of the text database: the file as a
// stream of characters in line pieces of at most 200 bytes, control bytes
// dropped, NUL as the end-of-line mark, a running line count and one
// character of push-back; on top of it the reading steps of the format
// (header line, record start, key, value in four forms, description block)
// and the readers' error report. One scanner serves one load at a time.
//
// Which scanner runs: the programs link this one, the sources pieces.cc,
// scanner.cc, blocks.cc, block_marks.cc and convert.cc, which only
// ri2vod_core holds (the other modules are ri2vod_modules). It reads the
// stream in chunks of 64 KiB, cuts them into the line pieces and takes
// values and the lines of description blocks a run at a time; a block's
// plain runs are found 64 bytes at a time in the widest form the processor
// runs (AVX2, else SSE2, else a table: block_marks.h), and the other byte
// loops take 16 bytes at a time through SSE2 where the compiler targets it
// (scan_kernels.h). A plain value or a tuple that lies whole in its piece
// is converted where it lies (txt_value_text), with no copy, unless it is a
// plain value ending at a '}' (copied, as the '}' stays to be read); one
// that runs over the piece's end or is longer than its field goes the
// general way into the reader's buffer. Numbers are converted by the exact
// fast conversions of convert.h, and by sscanf for anything unusual.
// Nothing else chooses a path, and nothing does at run time but the
// processor test of the block marks.
//
// Its straightforward twin (byte by byte from the stream, sscanf for every
// value) lives in tests/twin/ and is linked in its place only into the
// differential tests, which hold the two to the same results.
#pragma once

#include <cstdio>

#include "db/section_table.h"
#include "msg/format.h"
#include "textdb/blocks.h"

// Value forms of txt_read_value.
inline constexpr int VALUE_QUOTED = 1;
inline constexpr int VALUE_TUPLE = 2;
inline constexpr int VALUE_PLAIN = 3;
inline constexpr int VALUE_PLAIN_OR_TUPLE = 4;

// Section codes passed with message 311, from the table of the sections.
inline constexpr int SECTION_PERSONAL = section_code(Section::PERSONAL);
inline constexpr int SECTION_HRM = section_code(Section::HRM);
inline constexpr int SECTION_BIKE = section_code(Section::BIKE);
inline constexpr int SECTION_COMPUTER = COMPUTER_SECTION_CODE;
inline constexpr int SECTION_RATING = section_code(Section::RATING);
inline constexpr int SECTION_TYPE = section_code(Section::TYPE);
inline constexpr int SECTION_TRAIL = section_code(Section::TRAIL);
inline constexpr int SECTION_ENTRY = section_code(Section::ENTRY);
inline constexpr int SECTION_GOAL = section_code(Section::GOAL);
inline constexpr int SECTION_CALENDAR = section_code(Section::CALENDAR);

// Line ends consumed since the last txt_reset (see the format's line rules).
int txt_line_number();

// The line the characters being read stand on: txt_line_number(), or the
// line after it while the piece being read does not end its line (the first
// 200 bytes of a longer line, a last line without its line end).
int txt_line_of_piece();

// Forgets the buffered line and the bytes read ahead; the line count becomes 0.
void txt_reset();

// 1 with the next character in *ch (NUL for the end-of-line mark), or -1 at
// the end of the file (nothing stored).
int txt_getc(FILE* f, char* ch);

// Pushes back one character, only after a txt_getc that returned 1.
void txt_ungetc(char ch);

// The next non-empty line, at most size - 1 characters (a longer line is cut
// and its rest is the next line). At the end of the file: an empty text.
char* txt_read_line(FILE* f, char* buf, int size);

// 1 when a '{' was consumed; at the end of the file message 315 and 0.
int txt_find_record(FILE* f);

// 1 with the character before the next '=' in *key, or key 0 at a '}' (the
// end of the record); -1 with key 0 at the end of the file.
int txt_read_key(FILE* f, char* key);

// Reads a value of the given form into dest (size bytes; at most size - 1
// characters kept, the rest of the value skipped). 1, or -1 when the file
// ended. Another form: message 310 and fatal_exit(1).
int txt_read_value(FILE* f, char* dest, int size, int form);

// The text of a plain value (VALUE_PLAIN) or a tuple (VALUE_TUPLE), exactly
// as txt_read_value would store it into buf: where the value lies whole in
// the piece being read, fits and its terminator is consumed, the text where
// it lies, terminated in place (nothing copied); otherwise in buf. Either
// way it stays valid only until the scanner is called again.
const char* txt_value_text(FILE* f, char* buf, int size, int form);

// Pads text with blanks to width characters; a longer text is unchanged.
char* txt_pad(char* text, int width);

// Nonzero for printable ASCII and the six extra letters of code page 865.
int txt_char_allowed(char ch);

// Formats message number with args (safely) onto the standard error stream;
// the flags word is not used here.
void txt_report(int number, int flags, MsgArgs args = {});
