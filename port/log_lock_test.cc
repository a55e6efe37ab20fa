// The lock on a log: a second holder waits up to its bound, a log that a
// save replaced meanwhile is locked under its new file, no file no lock.
#include "port/log_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/files.h"

namespace {

// Another run's hold on the file: its own open file, locked.
int hold(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

bool same_file(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
         a.st_dev == b.st_dev;
}

TEST(LogLock, SecondHolderWaitsUpToItsBoundThenTakesTheFreedLock) {
  TempDir dir;
  const std::string log = dir.file("MYLOG.zr1");
  write_file(log, "log\r\n");
  const int other = hold(log);
  LogLock lock;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(log_lock(lock, log, 80), ETIMEDOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
  EXPECT_EQ(lock.fd, -1);
  close(other);
  ASSERT_EQ(log_lock(lock, log, 80), 0);
  ASSERT_GE(lock.fd, 0);
  // Held: another cannot take it until it is let go.
  const int probe = open(log.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
  log_unlock(lock);
  EXPECT_EQ(lock.fd, -1);
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);
  close(probe);
}

// A save by the holder puts a new file in place and then ends: the waiting
// run ends up holding the file that the name now names, not the old one.
TEST(LogLock, LogReplacedWhileWaitingIsLockedUnderItsNewFile) {
  TempDir dir;
  const std::string log = dir.file("MYLOG.zr1");
  write_file(log, "old\r\n");
  const int other = hold(log);
  std::thread saver([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    write_file(dir.file(".MYLOG.zr1.0"), "new\r\n");
    std::rename(dir.file(".MYLOG.zr1.0").c_str(), log.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    close(other);
  });
  LogLock lock;
  EXPECT_EQ(log_lock(lock, log, 5000), 0);
  saver.join();
  ASSERT_GE(lock.fd, 0);
  EXPECT_TRUE(same_file(lock.fd, log));
}

TEST(LogLock, NoFileIsNoLockAndNoError) {
  TempDir dir;
  LogLock lock;
  EXPECT_EQ(log_lock(lock, dir.file("NONE.zr1"), 10), 0);
  EXPECT_EQ(lock.fd, -1);
}

}  // namespace
