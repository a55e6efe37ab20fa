#include "db/text_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A text of its own for every number, of varying length.
std::string text_for(int k) {
  return std::string(1 + k % 1200, static_cast<char>('a' + k % 26)) + std::to_string(k);
}

HeapText keep(const std::string& s) {
  char* room = text_room(1300);
  EXPECT_NE(room, nullptr);
  std::memcpy(room, s.c_str(), s.size() + 1);
  return text_keep(room, s.size() + 1);
}

TEST(TextStore, TextsKeepTheirBytesAcrossBlocksAndBlocksGoBackWithTheirLastText) {
  const size_t before = text_store_blocks();
  std::vector<HeapText> texts;
  for (int k = 0; k < 6000; ++k) texts.push_back(keep(text_for(k)));  // several blocks
  const size_t grown = text_store_blocks();
  EXPECT_GE(grown, before + 2);
  for (int k = 0; k < 6000; ++k) ASSERT_STREQ(texts[k].get(), text_for(k).c_str()) << k;

  // One text keeps its block; freeing the others of it gives nothing back.
  const auto block_of = [](const HeapText& t) {
    return reinterpret_cast<uintptr_t>(t.get()) >> 21;
  };
  const uintptr_t first = block_of(texts[0]);
  std::vector<int> others;
  for (int k = 1; k < 6000; ++k) {
    if (block_of(texts[k]) == first) {
      texts[k].reset();
    } else {
      others.push_back(k);
    }
  }
  EXPECT_EQ(text_store_blocks(), grown);
  EXPECT_STREQ(texts[0].get(), text_for(0).c_str());
  texts[0].reset();
  EXPECT_EQ(text_store_blocks(), grown - 1);
  for (int k : others) ASSERT_STREQ(texts[k].get(), text_for(k).c_str()) << k;
  texts.clear();
  // At most the block texts are still cut from stays.
  EXPECT_LE(text_store_blocks(), before + 1);
}

TEST(TextStore, RoomNotKeptIsHandedOutAgainAndPlainTextsAreFreedAsSuch) {
  char* room = text_room(100);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(text_room(100), room);
  HeapText kept = text_keep(room, 10);
  EXPECT_EQ(text_room(100), room + 10);

  HeapText plain(new char[5]{'p', 'l', 'a', 'i', 0});
  plain.reset();  // through delete[]: a wrong free shows under the sanitizers
  EXPECT_EQ(text_room(TEXT_ROOM_MAX + 1), nullptr);
}

}  // namespace
