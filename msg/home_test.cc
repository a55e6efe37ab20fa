/*
 * Checks where the home directory comes from: KVDIR, else the directory part of the program's
 * path, else a stop with two texts. The HomeTest cases set or clear KVDIR before calling
 * home_init, which reads it afresh on each call, and look up texts in a small catalogue of their
 * own. The last test covers program_path alone.
 */
#include "msg/home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "msg/catalogue.h"
#include "port/process.h"
#include "tests/support/files.h"

namespace {

// A record is 96 bytes: three hex digits, 92 of blank-filled text, a line end. The number is hex,
// so 186 is message 390.
std::string rec(const std::string& number, const std::string& text) {
  std::string r = number + text;
  r.resize(95, ' ');
  return r + '\n';
}

// A catalogue with the two texts of a missing home directory (one holds a
// conversion, which must come out as it stands), and KVDIR restored after.
class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // saved_ stays empty when KVDIR was unset, so that TearDown can tell unset from an empty
    // value.
    if (const char* v = std::getenv("KVDIR")) saved_ = v;
    write_file(path_, rec("186", "no home 100%d\n") + rec("187", "set KVDIR\n"));
    msg_close();
    msg_set_file(path_.c_str());
  }
  void TearDown() override {
    msg_close();
    if (saved_) setenv("KVDIR", saved_->c_str(), 1);
    else unsetenv("KVDIR");
  }

  TempDir dir_;
  std::string path_ = dir_.file("kv.err");
  std::optional<std::string> saved_;
};

TEST_F(HomeTest, KvdirIsUsedExactlyAsItStands) {
  // An empty KVDIR still counts as set: home_init then gives an empty home_dir and does not fall
  // back to the program's path.
  const char* values[] = {"/data/kv", "/data/kv/", "", "relative dir"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    setenv("KVDIR", value, 1);
    home_init("/usr/bin/ri2vod");
    ASSERT_NE(home_dir, nullptr);
    EXPECT_STREQ(home_dir, value);
  }
}

TEST_F(HomeTest, WithoutKvdirTheProgramsDirectoryIsUsed) {
  unsetenv("KVDIR");
  struct Case {
    const char* path;
    const char* home;
  } cases[] = {{"/opt/tools/kv/ri2vod", "/opt/tools/kv"},
               {"bin/ri2vod", "bin"},
               {"a//ri2vod", "a/"},
               {"/opt/kv/", "/opt/kv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    home_init(c.path);
    ASSERT_NE(home_dir, nullptr);
    EXPECT_STREQ(home_dir, c.home);
  }
}

// 390 then 391 as plain text on stderr, status 1, nothing on stdout.
TEST_F(HomeTest, NoDirectoryPrintsBothTextsAndEndsWithStatus1) {
  unsetenv("KVDIR");
  // With no '/' or only a leading one, last_separator returns 0; a null path is read as an empty
  // one.
  const char* paths[] = {"ri2vod", "/ri2vod", "", nullptr};
  for (const char* path : paths) {
    SCOPED_TRACE(path ? path : "(null)");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = -1;
    try {
      home_init(path);
    } catch (const ProcessExit& e) {
      status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no home 100%d\nset KVDIR\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(status, 1);
  }
}

TEST(ProgramPath, IsTheRunningExecutable) {
  // The argument has no '/', so a leading '/' in the result shows that the link was read.
  const std::string path = program_path("argv0");
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "msg_test");
  EXPECT_TRUE(file_exists(path));
}

}  // namespace
