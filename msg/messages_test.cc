// The catalogue that the build makes from msg/messages.txt: every message the
// program uses is there and takes its arguments as the callers pass them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg/catalogue.h"
#include "msg/format.h"
#include "msg/numbers.h"
#include "tests/support/files.h"

namespace {

class ShippedCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    msg_close();
    msg_set_file(path_.c_str());
  }
  void TearDown() override { msg_close(); }

  std::string path_ = catalogue_path();
};

struct Use {
  int number;
  MsgArgs args;                    // as the callers pass them
  std::vector<std::string> shows;  // what the formatted text must hold
};

TEST_F(ShippedCatalogue, EveryMessageTakesItsArguments) {
  const Use uses[] = {
      {MSG_HEADER, {4, 61}, {"4", "61"}},
      {MSG_RATING_BLOCK, {62}, {"62"}},
      {MSG_RECORD_DROPPED, {"training", 63}, {"training", "63"}},
      {MSG_LOG_DROPPED, {"log entry", 64}, {"log entry", "64"}},
      {MSG_NOTE_DROPPED, {65}, {"65"}},
      {MSG_SAVE_FAILED, {"/kv/MYLOG.zr1", "No space left on device"},
       {"/kv/MYLOG.zr1", "No space left on device"}},
      {MSG_OUT_OF_MEMORY, {"1.06a"}, {"1.06a"}},
      {MSG_OPEN_FAILED, {"/kv/MYLOG.zr1"}, {"/kv/MYLOG.zr1"}},
      {MSG_DAMAGED, {8}, {"8"}},
      {MSG_VALUE_FORM, {66, 1}, {"66"}},
      {MSG_UNKNOWN_KEY, {67, 7, static_cast<int>('Q')}, {"67", "7", "Q"}},
      {MSG_RATING_INDEX, {41, 5012, 68}, {"41", "5012", "68"}},
      {MSG_NO_RECORD, {69}, {"69"}},
  };
  for (const Use& use : uses) {
    SCOPED_TRACE(use.number);
    const std::string text = msg_format(msg_get(static_cast<int16_t>(use.number)), use.args);
    EXPECT_EQ(text.find("unknown message"), std::string::npos);
    EXPECT_EQ(text.find("[args:"), std::string::npos) << text;
    for (const std::string& part : use.shows) {
      EXPECT_NE(text.find(part), std::string::npos) << part << " not in: " << text;
    }
    // Reports on stderr end their own line; the message line shows at most
    // 80 characters and no line end.
    if (use.number == MSG_OUT_OF_MEMORY || use.number == MSG_DAMAGED) {
      EXPECT_LE(text.size(), 80u) << text;
      EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    }
  }
}

// The built-in text of a number of our own is the shipped one, so a run
// reads the same with an older catalogue.
TEST_F(ShippedCatalogue, OwnNumbersKeepTheShippedTextBuiltIn) {
  EXPECT_STREQ(msg_get(MSG_SAVE_FAILED), msg_own_text(MSG_SAVE_FAILED));
}

TEST_F(ShippedCatalogue, NoHomeTextsArePlainLines) {
  std::string both;
  for (int number : {MSG_NO_HOME_1, MSG_NO_HOME_2}) {
    SCOPED_TRACE(number);
    const std::string text = msg_get(static_cast<int16_t>(number));
    EXPECT_EQ(text.find("unknown message"), std::string::npos);
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    both += text;
  }
  EXPECT_NE(both.find("KVDIR"), std::string::npos) << both;
}

}  // namespace
