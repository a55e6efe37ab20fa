// The description blocks of the text database: the lines between '{' and the
// first '}' that no backslash precedes, split at LINE_BREAK, each kept to its
// width and to the allowed characters (txt_char_allowed). Read by the
// scanner from its line pieces; see textdb/scanner.h.
#pragma once

#include <cstdio>
#include <memory>

#include "db/text_store.h"

// Modes of txt_read_block.
inline constexpr int BLOCK_LINES = 0;   // a table of lines, each padded to the width
inline constexpr int BLOCK_JOINED = 1;  // one text, lines joined by '\n'

// Separates the lines of a description block.
inline constexpr unsigned char LINE_BREAK = 0xAD;

// The letters a description block may hold besides printable ASCII.
inline constexpr unsigned char EXTRA_LETTERS[] = {0x91, 0x9B, 0x86, 0x92, 0x9D, 0x8F};

// The result of txt_read_block: in BLOCK_LINES mode `lines` holds n pointers
// into `block`; in BLOCK_JOINED mode `joined` holds the text.
struct BlockText {
  std::unique_ptr<char*[]> lines;
  std::unique_ptr<char[]> block;
  HeapText joined;
};

// Reads a description block of at most n lines of width w. Returns the
// number of lines read (at least 1). Ends through out_of_memory on failure.
int txt_read_block(FILE* f, BlockText& dest, int n, int w, int mode);
