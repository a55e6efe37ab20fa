// The dump's reading of a binary database: a file, the same file on the
// standard input and a pipe give the same bytes, whatever their size against
// the reader's pieces; a header of another revision stops the read after it.
#include "dump/zrb_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A database-like input of n bytes: revision 2, then bytes that vary.
std::string input_of(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) % 251);
  if (n > 0) s[0] = 2;
  if (n > 1) s[1] = 0;
  return s;
}

// Reads "-" with fd as the standard input.
ZrbRead read_stdin(int fd, Bytes& bytes) {
  const int saved = dup(STDIN_FILENO);
  dup2(fd, STDIN_FILENO);
  const ZrbRead r = zrb_read_binary("-", bytes);
  dup2(saved, STDIN_FILENO);
  close(saved);
  return r;
}

TEST(ZrbInput, FileStandardInputAndPipeGiveTheSameBytes) {
  TempDir dir;
  for (size_t n :
       {size_t{2}, size_t{3}, size_t{4095}, size_t{65536}, size_t{65537}, size_t{300000}}) {
    SCOPED_TRACE(n);
    const std::string text = input_of(n);
    const Bytes expected(text.begin(), text.end());
    const std::string path = dir.file("IN.zrb");
    write_file(path, text);

    Bytes from_file;
    ASSERT_EQ(zrb_read_binary(path, from_file), ZrbRead::ok);
    EXPECT_EQ(from_file, expected);

    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Bytes from_stdin;
    EXPECT_EQ(read_stdin(fd, from_stdin), ZrbRead::ok);
    close(fd);
    EXPECT_EQ(from_stdin, expected);

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    std::thread writer([&] {
      size_t done = 0;
      while (done < text.size()) {
        const ssize_t w = write(pipe_fds[1], text.data() + done, text.size() - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
      }
      close(pipe_fds[1]);
    });
    Bytes from_pipe;
    EXPECT_EQ(read_stdin(pipe_fds[0], from_pipe), ZrbRead::ok);
    writer.join();
    close(pipe_fds[0]);
    EXPECT_EQ(from_pipe, expected);
  }
}

TEST(ZrbInput, AnotherRevisionIsReadNoFurtherThanItsHeader) {
  TempDir dir;
  const std::string path = dir.file("OLD.zrb");
  write_file(path, std::string("\x01\x00", 2) + std::string(100000, 'x'));
  Bytes bytes;
  ASSERT_EQ(zrb_read_binary(path, bytes), ZrbRead::ok);
  EXPECT_EQ(bytes, (Bytes{1, 0}));
  bytes.clear();
  EXPECT_EQ(zrb_read_binary(dir.file("MISSING.zrb"), bytes), ZrbRead::failed);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
