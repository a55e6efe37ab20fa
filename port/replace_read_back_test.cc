// What a replacement wrote is read back before it goes in place: the same
// bytes pass, any other (one changed, one short, one more) do not, and a
// refused file never takes the target's place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "port/replace.h"

namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReplaceReadBack, TheBytesWrittenAreComparedBeforeTheFileIsPlaced) {
  char dir_template[] = "/tmp/ri2vod-readback-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string target = std::string(dir_template) + "/LOG.zr1";
  std::ofstream(target, std::ios::binary) << "old\r\n";
  const std::string written(100000, 'x');
  {
    Replacement r;
    ASSERT_EQ(replace_begin(r, target), 0);
    FILE* f = replace_stream(r);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(written.data(), 1, written.size(), f), written.size());
    ASSERT_EQ(replace_finish(r, f, 0), 0);
    std::string changed = written;
    changed[70000] = 'y';
    EXPECT_EQ(replace_read_back(r, changed), EIO);
    EXPECT_EQ(replace_read_back(r, written.substr(1)), EIO);
    EXPECT_EQ(replace_read_back(r, written + "x"), EIO);
    EXPECT_EQ(replace_read_back(r, written), 0);
    // Not placed: the temporary file goes with r, the target stays.
  }
  EXPECT_EQ(contents(target), "old\r\n");
  std::remove(target.c_str());
  rmdir(dir_template);
}

}  // namespace
