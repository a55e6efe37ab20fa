#include "port/log_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

long now_ms() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void pause_ms(long ms) {
  struct timespec t {ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&t, nullptr);
}

// Whether the name still names the file open as fd.
bool still_named(int fd, const std::string& path) {
  struct stat by_fd, by_name;
  return fstat(fd, &by_fd) == 0 && stat(path.c_str(), &by_name) == 0 &&
         by_fd.st_ino == by_name.st_ino && by_fd.st_dev == by_name.st_dev;
}

}  // namespace

int log_lock(LogLock& lock, const std::string& path, long wait_ms) {
  log_unlock(lock);
  const long deadline = now_ms() + wait_ms;
  long pause = 1;
  for (;;) {
    constexpr int FLAGS = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path.c_str(), O_RDONLY | FLAGS);
    // The file may let its owner write only.
    if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | FLAGS);
    if (fd < 0) return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (still_named(fd, path)) {
        lock.fd = fd;
        return 0;
      }
      // A save put another file in place meanwhile: that one is locked.
      close(fd);
      continue;
    }
    const int error = errno;
    close(fd);
    if (error == ENOLCK || error == EINVAL || error == ENOSYS) return 0;  // no locks here
    if (error != EWOULDBLOCK && error != EINTR) return error;
    if (now_ms() >= deadline) return ETIMEDOUT;
    // Short pauses first: a save of a log takes a few milliseconds.
    pause_ms(pause);
    if (pause < 20) pause *= 2;
  }
}

void log_unlock(LogLock& lock) {
  if (lock.fd < 0) return;
  close(lock.fd);
  lock.fd = -1;
}

LogLock::~LogLock() { log_unlock(*this); }
