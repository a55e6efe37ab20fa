// The file layer of the fault-injection builds. RI2VOD_FAIL_IO=k makes the
// k-th file operation (a write, a close, a sync, a rename or exchange or
// a remove, counted together from the start of the process) fail, a write
// with ENOSPC and the others with EIO; RI2VOD_FAIL_IO_MODE=from makes every
// operation from the k-th on fail. The count is reported by fault_report()
// (port/faults.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tests/port/faults.h"
#include "port/file_io.h"
#include "port/file_io_stream.h"

namespace {

bool fail_now(int error) {
  if (!fault_io_should_fail()) return false;
  errno = error;
  return true;
}

ssize_t faulty_write(int fd, const char* buf, size_t size) {
  if (fail_now(ENOSPC)) return -1;
  return ::write(fd, buf, size);
}

int faulty_close(int fd) {
  bool fail = fail_now(EIO);
  int result = ::close(fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return result;
}

}  // namespace

FILE* io_open_write(int fd) { return io_stream(fd, faulty_write, faulty_close); }

int io_sync(int fd) {
  if (fail_now(EIO)) return -1;
  return ::fsync(fd);
}

int io_rename(int from_dir, const char* from, int to_dir, const char* to) {
  if (fail_now(EIO)) return -1;
  return ::renameat(from_dir, from, to_dir, to);
}

int io_exchange(int from_dir, const char* from, int to_dir, const char* to) {
  if (fail_now(EIO)) return -1;
  return ::renameat2(from_dir, from, to_dir, to, RENAME_EXCHANGE);
}

int io_remove(int dir, const char* name) {
  if (fail_now(EIO)) return -1;
  return ::unlinkat(dir, name, 0);
}
