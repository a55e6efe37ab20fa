// The lock of a log being edited: flock on the file, then a check that the
// path still names the file locked (an edit that ended meanwhile replaced it).
#include "edit/log_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

LogLock::~LogLock() {
  if (fd >= 0) close(fd);  // closing releases the lock
}

bool edit_lock_log(const std::string& path, LogLock& lock, std::string& reason) {
  for (;;) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      reason = std::strerror(errno);
      return false;
    }
    int locked;
    do {
      locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat held;
    struct stat named;
    if (locked == 0 && fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      lock.fd = fd;
      return true;
    }
    const int error = errno;
    close(fd);
    if (locked != 0) {
      reason = std::strerror(error);
      return false;
    }
    // The path names another file now (or none): try again with what it names.
  }
}
