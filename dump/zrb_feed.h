// The bytes of a binary database as the dump's walks read them: held whole,
// or made a piece at a time by a producer whenever the walk has read all it
// was given, so that the whole database need never be held at once. Every
// piece holds whole steps of the walking decoder (the header or a section
// that is no list, a list's count, whole records), so no step waits for the
// next piece. A producer may also hand out a list's records as the decoder
// would read them from their bytes, which then are never made. Faults give
// their offsets in the whole database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bindb/decoder.h"
#include "dump/entry_filter.h"

struct ZrbFeed {
  std::span<const uint8_t> whole;  // the input, when there is no producer
  // Appends the next piece to window and returns true, or returns false once
  // there is none. Null: no producer (or none left).
  bool (*more)(void* producer, std::vector<uint8_t>& window) = nullptr;
  // Puts the next record of the list the cursor reads (c.section, record
  // c.index) where bin_next would, and returns the size of its bytes; or
  // returns 0, with the record untouched, when it comes as bytes. Null: all
  // bytes.
  size_t (*record)(void* producer, BinCursor& c) = nullptr;
  // The number of the database's entries that filter takes, told before
  // any is read. Null: not told, which a producer walked with a filter must.
  uint16_t (*taken)(void* producer, const EntryFilter& filter) = nullptr;
  // The entries not yet handed out, by their place among them, for walks
  // that print runs of them on threads of their own (dump/entry_runs.h).
  // entriesOpen readies them and returns how many there are; entryAt puts
  // the k-th of them (from 0) where bin_next would and returns the size of
  // its bytes, or 0 when it comes as bytes only, and may run for different
  // k on several threads at once; entriesClose(producer, k) goes on with
  // the k-th as the next record. Null: entries one at a time only.
  size_t (*entriesOpen)(void* producer) = nullptr;
  size_t (*entryAt)(void* producer, size_t k, DecodedEntry& e) = nullptr;
  void (*entriesClose)(void* producer, size_t k) = nullptr;
  unsigned threads = 0;  // for those runs: 0 as many as the machine has (at most 8)
  void* producer = nullptr;
  std::vector<uint8_t> window;  // the piece being read
  size_t base = 0;              // offset of window[0] in the database (or of
                                // what follows the records handed out since)
};

// A feed of bytes held whole (which must outlive it).
ZrbFeed zrb_feed_whole(std::span<const uint8_t> bytes);

// A cursor at the feed's start. A feed with a producer is read once.
BinCursor zrb_feed_cursor(ZrbFeed& feed);

// The number of the entries filter takes: counted over the bytes held whole,
// else as the producer tells it.
uint16_t zrb_feed_entries_taken(const ZrbFeed& feed, const EntryFilter& filter);

// bin_next on the feed: a record from the producer, else the next piece
// first when the cursor has read all of the last one.
BinStep zrb_feed_next(ZrbFeed& feed, BinCursor& c);
