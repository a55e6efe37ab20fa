/*
 * Steps one decoder cursor through a database, whether its bytes are held whole or a producer
 * gives them as pieces or finished records. zrb_feed_next first asks for a record, then refills a
 * window that was read to its end, then decodes. base counts the bytes gone before the window.
 */
#include "dump/zrb_feed.h"

ZrbFeed zrb_feed_whole(std::span<const uint8_t> bytes) {
  ZrbFeed feed;
  feed.whole = bytes;
  return feed;
}

BinCursor zrb_feed_cursor(ZrbFeed& feed) {
  return BinCursor(feed.more != nullptr ? std::span<const uint8_t>(feed.window) : feed.whole);
}

uint16_t zrb_feed_entries_taken(const ZrbFeed& feed, const EntryFilter& filter) {
  if (feed.producer != nullptr) return feed.taken(feed.producer, filter);
  uint16_t n = 0;
  BinCursor c(feed.whole);
  for (BinStep step = bin_next(c); step != BinStep::end && step != BinStep::fault;
       step = bin_next(c)) {
    if (c.section > BinSection::entries) break;
    if (step == BinStep::record && entry_filter_accepts(filter, c.entry)) ++n;
  }
  return n;
}

BinStep zrb_feed_next(ZrbFeed& feed, BinCursor& c) {
  if (feed.record != nullptr && c.left > 0 && !c.fault) {
    // With a count of 5 and 3 left, the next record has index 2.
    c.index = static_cast<size_t>(c.count - c.left);
    if (const size_t n = feed.record(feed.producer, c); n > 0) {
      feed.base += n;
      --c.left;
      return BinStep::record;
    }
  }
  if (feed.more != nullptr && !c.fault && c.reader.pos == c.reader.bytes.size()) {
    feed.base += c.reader.pos;
    feed.window.clear();
    while (feed.window.empty() && feed.more != nullptr) {
      if (!feed.more(feed.producer, feed.window)) feed.more = nullptr;
    }
    c.reader.bytes = feed.window;
    c.reader.pos = 0;
  }
  const bool had_fault = c.fault.has_value();
  const BinStep step = bin_next(c);
  // Moved once, when the fault is new; a repeated step would add base again. Offset 10 with base
  // 4096 becomes 4106.
  if (step == BinStep::fault && !had_fault) c.fault->offset += feed.base;
  return step;
}
