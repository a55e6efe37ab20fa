// Room for the list records of one type, cut from slabs that hold many
// records each: a section of 65,535 entries costs a few dozen allocations
// instead of one a record, and records made one after another lie side by
// side in memory. A released record's room is handed out again by a later
// make(); the slabs stay for the rest of the run. A pool is plain data whose
// slabs are never given back, so a record may be released at any time, at
// exit too. Under AddressSanitizer the room that is not handed out is
// poisoned, so a use after release is still reported. Not thread-safe, as
// the rest of the database.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define RECORD_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RECORD_POOL_ASAN 1
#endif
#endif
#ifdef RECORD_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

template <typename Record>
class RecordPool {
 public:
  // A value-initialised record; null when no memory is left.
  Record* make() {
    Slot* s = take();
    if (s == nullptr) return nullptr;
    return new (s->room) Record{};
  }

  // Destroys the record and keeps its room for a later make(). Null is
  // ignored.
  void release(Record* record) {
    if (record == nullptr) return;
    record->~Record();
    auto* s = reinterpret_cast<Slot*>(record);
    s->next = free_;
    free_ = s;
    poison(s);
  }

 private:
  union Slot {
    Slot* next;  // while free
    alignas(Record) unsigned char room[sizeof(Record)];
  };

  static constexpr size_t FIRST_SLAB = 16;    // records
  static constexpr size_t LARGEST_SLAB = 4096;

  Slot* take() {
    if (free_ != nullptr) {
      Slot* s = free_;
      unpoison(s);
      free_ = s->next;
      return s;
    }
    if (left_ == 0) {
      // The slab's first slot links it to the slab before, so that every
      // slab stays reachable from the pool.
      const size_t n = slab_ == 0 ? FIRST_SLAB : slab_ < LARGEST_SLAB ? slab_ * 2 : slab_;
      auto* slab = static_cast<Slot*>(::operator new((n + 1) * sizeof(Slot), std::nothrow));
      if (slab == nullptr) return nullptr;
      slab->next = slabs_;
      slabs_ = slab;
      slab_ = n;
      cursor_ = slab + 1;
      left_ = n;
      poison(cursor_, n);
    }
    --left_;
    Slot* s = cursor_++;
    unpoison(s);
    return s;
  }

  static void poison(Slot* s, size_t n = 1) {
#ifdef RECORD_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(s, n * sizeof(Slot));
#else
    (void)s;
    (void)n;
#endif
  }

  static void unpoison(Slot* s) {
#ifdef RECORD_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(s, sizeof(Slot));
#else
    (void)s;
#endif
  }

  Slot* slabs_ = nullptr;   // the newest slab
  Slot* free_ = nullptr;    // released rooms, last released first
  Slot* cursor_ = nullptr;  // the next unused room of the newest slab
  size_t left_ = 0;         // unused rooms of the newest slab
  size_t slab_ = 0;         // records in the newest slab
};
