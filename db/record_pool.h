// Room for the list records of one type, cut from slabs that hold many
// records each: a section of 65,535 entries costs a few dozen allocations
// instead of one a record, and records made one after another lie side by
// side in memory. A released record's room is handed out again by a later
// make(); the slabs stay for the rest of the run. A pool is plain data whose
// slabs are never given back, so a record may be released at any time, at
// exit too. The slabs grow to one huge page (2 MiB), and those come in
// huge pages where the system gives them. Under AddressSanitizer the room
// that is not handed out is poisoned, so a use after release is still
// reported. Not thread-safe, as the rest of the database.
#pragma once

#include <sys/mman.h>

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

  static constexpr size_t FIRST_SLAB = 16;              // records
  static constexpr size_t HUGE_SLAB = size_t{2} << 20;  // bytes: one huge page
  // The records of a slab of one huge page, less the slot that links it.
  static constexpr size_t HUGE_RECORDS = HUGE_SLAB / sizeof(Slot) - 1;
  static_assert(HUGE_RECORDS >= FIRST_SLAB, "a record too large for this pool");
  static_assert((HUGE_RECORDS + 1) * sizeof(Slot) <= HUGE_SLAB);

  // Doubling up to a slab of one huge page, then that size on. Null when no
  // memory is left.
  Slot* new_slab(size_t& n) {
    n = slab_ == 0 ? FIRST_SLAB : slab_ * 2;
    if ((n + 1) * sizeof(Slot) < HUGE_SLAB) {
      return static_cast<Slot*>(::operator new((n + 1) * sizeof(Slot), std::nothrow));
    }
    n = HUGE_RECORDS;
    void* slab = ::operator new(HUGE_SLAB, std::align_val_t{HUGE_SLAB}, std::nothrow);
    // Only a hint: ordinary pages where the system has no huge one free.
    if (slab != nullptr) madvise(slab, HUGE_SLAB, MADV_HUGEPAGE);
    return static_cast<Slot*>(slab);
  }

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
      size_t n = 0;
      Slot* slab = new_slab(n);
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
