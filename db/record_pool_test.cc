// The record pool: fresh records whatever the room held before, rooms that
// never overlap across slabs, released rooms handed out again.
#include "db/record_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

struct Sample {
  uint32_t value;
  char text[13];
  std::unique_ptr<int> owned;
};

TEST(RecordPool, RecordsAreFreshAndReleasedRoomsComeBack) {
  static RecordPool<Sample> pool;  // its slabs stay reachable, as in the program
  Sample* a = pool.make();
  ASSERT_NE(a, nullptr);
  a->value = 0xDEADBEEF;
  std::memset(a->text, 'x', sizeof a->text);
  a->owned = std::make_unique<int>(7);  // freed by release (the leak check would tell)
  pool.release(a);
  pool.release(nullptr);
  Sample* b = pool.make();
  EXPECT_EQ(b, a);  // the room released last comes first
  EXPECT_EQ(b->value, 0u);
  EXPECT_EQ(b->text[0], '\0');
  EXPECT_EQ(b->owned, nullptr);
  pool.release(b);
}

TEST(RecordPool, RoomsOfManySlabsNeverOverlap) {
  static RecordPool<Sample> pool;  // its slabs stay reachable, as in the program
  std::vector<Sample*> made;
  std::set<uintptr_t> starts;
  for (uint32_t k = 0; k < 20000; ++k) {
    Sample* s = pool.make();
    ASSERT_NE(s, nullptr);
    s->value = k;
    made.push_back(s);
    starts.insert(reinterpret_cast<uintptr_t>(s));
  }
  ASSERT_EQ(starts.size(), made.size());
  for (auto it = starts.begin(); std::next(it) != starts.end(); ++it) {
    ASSERT_GE(*std::next(it) - *it, sizeof(Sample));
  }
  for (uint32_t k = 0; k < made.size(); ++k) ASSERT_EQ(made[k]->value, k);
  for (Sample* s : made) pool.release(s);
}

// A record large enough that some thousands of them fill slabs of a huge
// page.
struct Wide {
  uint64_t value;
  char text[1016];
};

// Past the slabs of ordinary size: every record fresh, whole and apart from
// the others; released, all their rooms come back, fresh again.
TEST(RecordPool, RecordsOfHugePageSlabsAreFreshWholeAndComeBack) {
  static RecordPool<Wide> pool;      // its slabs stay reachable, as in the program
  constexpr uint64_t COUNT = 12000;  // about 12 MB of records
  std::vector<Wide*> made;
  std::set<uintptr_t> starts;
  for (uint64_t k = 0; k < COUNT; ++k) {
    Wide* w = pool.make();
    ASSERT_NE(w, nullptr);
    made.push_back(w);
    starts.insert(reinterpret_cast<uintptr_t>(w));
    w->value = k;
    std::memset(w->text, static_cast<int>(k % 251) + 1, sizeof w->text);
  }
  ASSERT_EQ(starts.size(), made.size());
  for (auto it = starts.begin(); std::next(it) != starts.end(); ++it) {
    ASSERT_GE(*std::next(it) - *it, sizeof(Wide));
  }
  for (uint64_t k = 0; k < COUNT; ++k) {
    ASSERT_EQ(made[k]->value, k);
    ASSERT_EQ(made[k]->text[0], static_cast<char>(k % 251 + 1));
    ASSERT_EQ(made[k]->text[sizeof made[k]->text - 1], static_cast<char>(k % 251 + 1));
  }
  for (Wide* w : made) pool.release(w);
  const char zeros[sizeof(Wide::text)] = {};
  std::set<uintptr_t> again;
  for (uint64_t k = 0; k < COUNT; ++k) {
    Wide* w = pool.make();
    ASSERT_NE(w, nullptr);
    again.insert(reinterpret_cast<uintptr_t>(w));
    ASSERT_EQ(w->value, 0u);
    ASSERT_EQ(std::memcmp(w->text, zeros, sizeof zeros), 0);
  }
  EXPECT_EQ(again, starts);
}

}  // namespace
