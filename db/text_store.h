// Heap texts of records (descriptions). The reader cuts them from blocks of
// 2 MiB that the kernel is asked to back with huge pages (all but the first
// block), so the texts of a large log cost a few page faults instead of one
// every 4 KiB. A text is
// written straight into room at the end of the current block and then kept
// at its real size. HeapText's deleter gives a text back where it came from
// (plain new[] texts too); a block goes back once its last text is freed.
// Not thread-safe, as the rest of the database.
#pragma once

#include <cstddef>
#include <memory>

struct HeapTextFree {
  void operator()(char* text) const noexcept;
};
using HeapText = std::unique_ptr<char[], HeapTextFree>;

// At most this many bytes of room at a time.
inline constexpr size_t TEXT_ROOM_MAX = 64 * 1024;

// Room for a text of up to `size` bytes (at most TEXT_ROOM_MAX), valid until
// the next text_room or text_keep; null when no memory is left.
char* text_room(size_t size);

// The first `size` bytes of the room handed out last become a text.
HeapText text_keep(char* room, size_t size);

// For tests: the blocks the store holds now.
size_t text_store_blocks();
