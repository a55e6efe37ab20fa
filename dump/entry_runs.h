// The text of a list of entries made on several threads and written in its
// order: the entries a feed hands out by their place (ZrbFeed::entryAt) are
// cut into runs, each thread prints a run at a time into a buffer of its
// own, and the caller's thread writes the buffers in order as they are
// done. About two runs a thread are held at once, so the memory stays
// fixed however long the list. A list of fewer than two whole runs, too
// short to pay for threads, or a feed that hands out no entries so, is left
// to the walk's own loop.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "bindb/decoder.h"
#include "dump/zrb_feed.h"

// Entries a run holds.
inline constexpr size_t ENTRY_RUN = 128;

// Prints one entry by appending its text to text; one is made for each
// thread, so that it may keep state of its own.
using EntryPrinter = std::function<void(const DecodedEntry& e, std::string& text)>;

struct EntryRuns {
  std::function<EntryPrinter()> printer;
  // Writes the text of the next run, on the caller's thread; false stops
  // the runs (a write failed).
  std::function<bool(std::string_view text)> write;
};

// For the list of entries whose count the cursor has just read: prints as
// many of its entries as the feed hands out by their place, in runs, and
// moves the feed and the cursor past them, so that the walk goes on with
// the first entry not printed (none when all were). Returns how many were
// printed: 0 when the feed cannot, or the list is too short.
size_t entry_runs(ZrbFeed& feed, BinCursor& c, const EntryRuns& runs);
