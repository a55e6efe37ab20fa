#include "db/text_store.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t BLOCK_SIZE = size_t{2} << 20;  // one huge page
constexpr std::align_val_t BLOCK_ALIGN{BLOCK_SIZE};

struct Block {
  char* base;
  size_t live;  // texts kept from it and not yet freed
};

// Plain data without a destructor, so that the blocks stay reachable up to
// the very end of the process (a database need not be freed at exit).
struct Store {
  Block* blocks;  // sorted by base
  size_t count;
  size_t capacity;
  char* current;  // the block texts are cut from, or null
  size_t used;    // bytes of it taken
  size_t made;    // blocks made so far
};
Store store;

Block* find_block(const char* text) {
  const auto base = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(text) & ~(BLOCK_SIZE - 1));
  size_t lo = 0;
  size_t hi = store.count;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (store.blocks[mid].base < base) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < store.count && store.blocks[lo].base == base ? &store.blocks[lo] : nullptr;
}

void release(Block* b) {
  ::operator delete(b->base, BLOCK_ALIGN);
  const size_t at = static_cast<size_t>(b - store.blocks);
  for (size_t k = at + 1; k < store.count; ++k) store.blocks[k - 1] = store.blocks[k];
  --store.count;
}

// A new current block; false when no memory is left.
bool new_block() {
  if (store.count == store.capacity) {
    const size_t capacity = store.capacity == 0 ? 16 : store.capacity * 2;
    void* grown = std::realloc(store.blocks, capacity * sizeof(Block));
    if (grown == nullptr) return false;
    store.blocks = static_cast<Block*>(grown);
    store.capacity = capacity;
  }
  auto* base = static_cast<char*>(::operator new(BLOCK_SIZE, BLOCK_ALIGN, std::nothrow));
  if (base == nullptr) return false;
  // The first block keeps ordinary pages, so that a small log's few texts
  // touch only the pages they need; huge pages are only a hint.
  if (store.made++ > 0) madvise(base, BLOCK_SIZE, MADV_HUGEPAGE);
  // The block that stops being current goes if nothing was kept from it.
  if (store.current != nullptr) {
    Block* old = find_block(store.current);
    if (old != nullptr && old->live == 0) release(old);
  }
  size_t at = store.count;
  while (at > 0 && store.blocks[at - 1].base > base) {
    store.blocks[at] = store.blocks[at - 1];
    --at;
  }
  store.blocks[at] = {base, 0};
  ++store.count;
  store.current = base;
  store.used = 0;
  return true;
}

}  // namespace

void HeapTextFree::operator()(char* text) const noexcept {
  Block* b = find_block(text);
  if (b == nullptr) {
    delete[] text;
    return;
  }
  if (--b->live == 0 && b->base != store.current) release(b);
}

char* text_room(size_t size) {
  if (size > TEXT_ROOM_MAX) return nullptr;
  if (store.current == nullptr || BLOCK_SIZE - store.used < size) {
    if (!new_block()) return nullptr;
  }
  return store.current + store.used;
}

HeapText text_keep(char* room, size_t size) {
  Block* b = find_block(room);
  ++b->live;
  store.used = static_cast<size_t>(room - store.current) + size;
  return HeapText(room);
}

size_t text_store_blocks() { return store.count; }
